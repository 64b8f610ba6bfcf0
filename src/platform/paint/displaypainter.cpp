#include "platform/paint/displaypainter.h"

#include "platform/paint/access.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <array>
#include <bitset>

namespace panelsvc::paint {

namespace {

// Bumped by every change of a control's look or place: what lies under a display may have
// changed.
unsigned lookGeneration = 0;

} // namespace

void BumpLookGeneration() { ++lookGeneration; }

// How a font sets the characters of a number, so that a value is laid out by adding up
// advances instead of being shaped: each character's glyph and advance as the text layout
// gives them, and which two of them stand side by side unchanged (no kerning or other shaping
// between them). Found once per font from the layout of a text in which every pair occurs.
class NumberGlyphs
{
public:
    static constexpr char16_t kChars[] = u"0123456789+-.";
    static constexpr int kCount = int(std::size(kChars)) - 1;

    // The glyphs of the font, or nullptr when its text cannot be set this way.
    static std::shared_ptr<const NumberGlyphs> of(const QFont &font)
    {
        static std::vector<std::pair<QFont, std::shared_ptr<const NumberGlyphs>>> known;
        for (const auto &[f, g] : known)
            if (f == font && f.resolveMask() == font.resolveMask())
                return g;
        std::shared_ptr<const NumberGlyphs> g = make(font);
        if (known.size() >= 16)
            known.erase(known.begin());
        known.emplace_back(font, g);
        return g;
    }

    // The text's glyphs and its width, when all of it can be set without shaping.
    bool lay(const QString &text, QGlyphRun *run, qreal *width) const
    {
        if (text.isEmpty())
            return false;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        glyphs.reserve(text.size());
        positions.reserve(text.size());
        qreal x = 0;
        int prev = -1;
        for (QChar ch : text) {
            const int k = ch.unicode() < 128 ? slot_[ch.unicode()] : -1;
            if (k < 0 || (prev >= 0 && !plainPair_[std::size_t(prev * kCount + k)]))
                return false;
            glyphs.append(glyph_[std::size_t(k)]);
            positions.append(QPointF(x, baseline_));
            x += advance_[std::size_t(k)];
            prev = k;
        }
        run->setRawFont(font_);
        run->setGlyphIndexes(glyphs);
        run->setPositions(positions);
        *width = x;
        return true;
    }

    qreal ascent() const { return ascent_; }

    // Where the ink of a text laid out by lay() may lie, from where it is drawn.
    QRectF inkOf(const QPointF &at, qreal width) const
    {
        return QRectF(at.x() + ink_.left(), at.y() + baseline_ + ink_.top(), width + ink_.width(),
            ink_.height());
    }

private:
    // The text laid out as a display lays it out: where each glyph stands and which it is,
    // left to right. False unless the text is set in one font and one glyph per character.
    static bool layOut(const QFont &font, const QString &text, QRawFont *raw,
        std::vector<std::pair<QPointF, quint32>> *glyphs, qreal *width, qreal *ascent)
    {
        QTextLayout layout(text, font);
        QTextOption option = layout.textOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QTextLine line = layout.lineAt(0);
        *width = line.naturalTextWidth();
        *ascent = line.ascent();
        glyphs->clear();
        for (const QGlyphRun &r : layout.glyphRuns()) {
            if (raw->isValid() && !(r.rawFont() == *raw))
                return false;
            *raw = r.rawFont();
            if (r.overline() || r.underline() || r.strikeOut() || r.isRightToLeft())
                return false;
            const QList<quint32> g = r.glyphIndexes();
            const QList<QPointF> p = r.positions();
            for (qsizetype i = 0; i < g.size(); ++i)
                glyphs->emplace_back(p[i], g[i]);
        }
        std::stable_sort(glyphs->begin(), glyphs->end(),
            [](const auto &a, const auto &b) { return a.first.x() < b.first.x(); });
        return qsizetype(glyphs->size()) == text.size();
    }

    static std::shared_ptr<const NumberGlyphs> make(const QFont &font)
    {
        if (font.underline() || font.overline() || font.strikeOut())
            return nullptr;
        auto g = std::make_shared<NumberGlyphs>();
        g->slot_.fill(-1);
        std::vector<std::pair<QPointF, quint32>> laid;
        qreal width = 0, ascent = 0;
        // Each character alone: its glyph, where it stands and how far it takes the line.
        for (int k = 0; k < kCount; ++k) {
            if (!layOut(font, QString(QChar(kChars[k])), &g->font_, &laid, &width, &ascent)
                || laid[0].first.x() != 0)
                return nullptr;
            if (k == 0) {
                g->baseline_ = laid[0].first.y();
                g->ascent_ = ascent;
            } else if (laid[0].first.y() != g->baseline_ || ascent != g->ascent_) {
                return nullptr;
            }
            g->slot_[kChars[k]] = std::int8_t(k);
            g->glyph_[std::size_t(k)] = laid[0].second;
            g->advance_[std::size_t(k)] = width;
            // The ink beyond the advance, all glyphs together, with a pixel of antialiasing.
            const QRectF box = g->font_.boundingRect(laid[0].second);
            const QRectF beyond(
                box.left() - 1, box.top() - 1, box.width() + 2 - width, box.height() + 2);
            g->ink_ = k == 0 ? beyond : g->ink_.united(beyond);
        }
        // Every ordered pair once (a walk along all the edges of the complete graph of the
        // characters, loops included), to see which pairs stand as their characters alone do.
        std::vector<int> next(kCount, 0), stack { 0 }, walk;
        while (!stack.empty()) {
            const int v = stack.back();
            if (next[std::size_t(v)] < kCount) {
                stack.push_back(next[std::size_t(v)]++);
            } else {
                walk.push_back(v);
                stack.pop_back();
            }
        }
        std::reverse(walk.begin(), walk.end());
        QString text;
        for (int k : walk)
            text += QChar(kChars[k]);
        if (!layOut(font, text, &g->font_, &laid, &width, &ascent) || ascent != g->ascent_
            || laid[0].first.x() != 0)
            return nullptr;
        auto asAlone = [&](std::size_t i) {
            return laid[i].second == g->glyph_[std::size_t(walk[i])]
                && laid[i].first.y() == g->baseline_;
        };
        for (std::size_t i = 0; i + 1 < walk.size(); ++i) {
            const std::size_t a = std::size_t(walk[i]), b = std::size_t(walk[i + 1]);
            g->plainPair_[a * kCount + b] = asAlone(i) && asAlone(i + 1)
                && laid[i + 1].first.x() - laid[i].first.x() == g->advance_[a];
        }
        // The line is as wide as its advances add up to.
        if (width != laid.back().first.x() + g->advance_[std::size_t(walk.back())])
            return nullptr;
        return g;
    }

    QRawFont font_;
    qreal baseline_ = 0, ascent_ = 0;
    QRectF ink_; // of any text: left of its start, above and below the baseline, past its width
    std::array<std::int8_t, 128> slot_ {};
    std::array<quint32, kCount> glyph_ {};
    std::array<qreal, kCount> advance_ {};
    std::bitset<std::size_t(kCount) * kCount> plainPair_;
};

DisplayPainter::DisplayPainter(QLineEdit *le)
    : QObject(le)
    , le_(le)
    , sheet_(le->styleSheet())
{
    le->setAttribute(Qt::WA_OpaquePaintEvent);
    le->installEventFilter(this);
}

DisplayPainter::~DisplayPainter() = default;

void DisplayPainter::setText(const QString &text)
{
    if (text == this->text())
        return;
    text_ = text;
    pending_ = true;
    le_->update();
}

// The line edit takes the text and the style sheet shown, before anything of its own uses
// them.
void DisplayPainter::handOver()
{
    takeSheet();
    if (!pending_)
        return;
    pending_ = false;
    QSignalBlocker block(le_);
    le_->setText(text_);
    le_->setCursorPosition(0);
}

// A number with the digits it is shown with; false for a text set elsewhere.
bool DisplayPainter::showsNumber(double v, int precision) const
{
    return number_ && v == numberValue_ && precision == numberPrecision_;
}

void DisplayPainter::setNumber(double v, int precision, const QString &text)
{
    setText(text);
    number_ = true;
    numberValue_ = v;
    numberPrecision_ = precision;
}

void DisplayPainter::textSetElsewhere()
{
    pending_ = false;
    number_ = false;
}

void DisplayPainter::setStyleSheet(const QString &sheet)
{
    if (sheet == sheet_)
        return;
    sheet_ = sheet;
    current_ = lookFor(sheet);
    if (current_ >= 0)
        le_->update();
    else
        takeSheet();
}

// The line edit has the style sheet shown.
void DisplayPainter::takeSheet()
{
    if (le_->styleSheet() == sheet_)
        return;
    restyling_ = true;
    le_->setStyleSheet(sheet_);
    restyling_ = false;
}

bool DisplayPainter::eventFilter(QObject *, QEvent *ev)
{
    switch (ev->type()) {
    case QEvent::Paint:
        return paint();
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::FocusIn:
    case QEvent::ContextMenu:
        handOver();
        return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        under_ = QImage();
        dropLooks();
        return false;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        // A style sheet taken changes only the look of that sheet, which was not kept.
        if (!restyling_)
            dropLooks();
        return false;
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::LayoutDirectionChange:
        dropLooks();
        return false;
    default:
        return false;
    }
}

bool DisplayPainter::paint()
{
    const qreal dpr = le_->devicePixelRatioF();
    if (under_.isNull() || generation_ != lookGeneration || under_.devicePixelRatio() != dpr
        || under_.size() != le_->size() * dpr) {
        takeUnderlay(dpr);
        dropLooks();
    }
    if (current_ < 0) {
        takeSheet();
        current_ = takeLook();
    }
    const Look &look = looks_[std::size_t(current_)];
    if (!(look.font == laidFont_)) {
        laid_.clear();
        laidFont_ = look.font;
    }
    const QString text = this->text();
    // A number is set from the glyphs of its characters; other text is shaped.
    QGlyphRun run;
    QTextLayout *layout = nullptr;
    qreal width = 0, ascent = 0;
    if (look.glyphs && look.glyphs->lay(text, &run, &width)) {
        ascent = look.glyphs->ascent();
    } else {
        layout = &layoutOf(text);
        const QTextLine line = layout->lineAt(0);
        width = line.naturalTextWidth();
        ascent = line.ascent();
    }
    // Plain text lies within the font's height; other text is measured as the line edit does.
    const bool plain = std::all_of(text.begin(), text.end(),
        [](QChar ch) { return ch.unicode() >= 0x20 && ch.unicode() < 0x7F; });
    const int fmHeight = plain
        ? look.fontHeight
        : std::max(QFontMetrics(look.font, le_).boundingRect(text).height(), look.fontHeight);
    const QRect &contents = look.contents;
    int top = contents.y() + (contents.height() - fmHeight + 1) / 2;
    if (look.align & Qt::AlignBottom)
        top = contents.y() + contents.height() - fmHeight - kLineEditVerticalMargin;
    else if (look.align & Qt::AlignTop)
        top = contents.y() + kLineEditVerticalMargin;
    const QRect lineRect(contents.x() + kLineEditHorizontalMargin, top,
        contents.width() - 2 * kLineEditHorizontalMargin, fmHeight);
    const int widthUsed = qRound(width) + kLineEditCursorWidth;
    const bool ours = le_->isReadOnly() && le_->echoMode() == QLineEdit::Normal
        && !le_->hasSelectedText() && !le_->hasFocus() && !text.isEmpty()
        && widthUsed <= lineRect.width();

    QPainter p(le_);
    if (!ours) {
        p.drawImage(QPoint(0, 0), under_);
        p.end();
        handOver();
        return false; // the line edit paints itself over what lies under it
    }
    p.drawImage(QPoint(0, 0), look.picture);
    int hscroll = 0;
    if (look.align & Qt::AlignRight)
        hscroll = widthUsed - lineRect.width() + 1;
    else if (look.align & Qt::AlignHCenter)
        hscroll = (widthUsed - lineRect.width()) / 2;
    const QPoint topLeft = lineRect.topLeft() - QPoint(hscroll, qRound(ascent) - look.fontAscent);
    p.setPen(look.pen);
    if (layout) {
        p.setClipRect(contents);
        layout->draw(&p, topLeft, {}, contents);
    } else {
        // A number whose ink lies within the contents needs no clip.
        if (!QRectF(contents).contains(look.glyphs->inkOf(topLeft, width)))
            p.setClipRect(contents);
        p.drawGlyphRun(topLeft, run);
    }
    return true;
}

int DisplayPainter::lookFor(const QString &sheet) const
{
    for (std::size_t i = 0; i < looks_.size(); ++i)
        if (looks_[i].sheet == sheet)
            return int(i);
    return -1;
}

void DisplayPainter::dropLooks()
{
    looks_.clear();
    current_ = -1;
}

// The look of the line edit as it is now, kept with the last few; returns its index.
int DisplayPainter::takeLook()
{
    Look look;
    look.sheet = le_->styleSheet();
    QStyleOptionFrame panel;
    LineEditAccess::styleOption(le_, &panel);
    look.picture = under_.copy();
    QPainter lp(&look.picture);
    le_->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &lp, le_);
    lp.end();
    // An opaque picture in a format without alpha is copied, not blended, at each paint.
    const QImage &pic = look.picture;
    bool opaque = true;
    for (int y = 0; opaque && y < pic.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pic.constScanLine(y));
        opaque = std::all_of(line, line + pic.width(), [](QRgb c) { return qAlpha(c) == 255; });
    }
    if (opaque)
        look.picture.convertTo(QImage::Format_RGB32);
    look.contents = le_->style()->subElementRect(QStyle::SE_LineEditContents, &panel, le_);
    look.contents = look.contents.marginsRemoved(le_->textMargins());
    const QFontMetrics fm = le_->fontMetrics();
    look.fontHeight = fm.height();
    look.fontAscent = fm.ascent();
    look.align = QStyle::visualAlignment(le_->layoutDirection(), le_->alignment());
    look.font = le_->font();
    look.pen = le_->palette().text().color();
    if (le_->layoutDirection() == Qt::LeftToRight)
        look.glyphs = NumberGlyphs::of(look.font);
    if (const int kept = lookFor(look.sheet); kept >= 0)
        looks_.erase(looks_.begin() + kept);
    if (looks_.size() >= 4)
        looks_.erase(looks_.begin());
    looks_.push_back(std::move(look));
    return int(looks_.size()) - 1;
}

// The text laid out as the line edit lays it out. The last few are kept: a measurement that
// moves to and fro shows the same values again and again.
QTextLayout &DisplayPainter::layoutOf(const QString &text)
{
    auto it = laid_.find(text);
    if (it == laid_.end()) {
        if (laid_.size() >= 32)
            laid_.erase(std::min_element(laid_.begin(), laid_.end(),
                [](const auto &a, const auto &b) { return a.second.used < b.second.used; }));
        auto layout = std::make_unique<QTextLayout>(text, laidFont_);
        QTextOption option = layout->textOption();
        option.setTextDirection(le_->layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        layout->createLine();
        layout->endLayout();
        it = laid_.emplace(text, Laid { std::move(layout), 0 }).first;
    }
    it->second.used = ++uses_;
    return *it->second.layout;
}

void DisplayPainter::takeUnderlay(qreal dpr)
{
    generation_ = lookGeneration;
    under_ = QImage(le_->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    under_.setDevicePixelRatio(dpr);
    under_.fill(Qt::transparent);
    QWidget *parent = le_->parentWidget();
    if (!parent)
        return;
    const QRect at = le_->geometry();
    QPainter p(&under_);
    parent->render(&p, QPoint(), QRegion(at), QWidget::DrawWindowBackground);
    // The controls below the display, in the order they are painted.
    for (QObject *o : parent->children()) {
        if (o == le_)
            break;
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || w->isHidden())
            continue;
        const QRect part = w->geometry() & at;
        if (!part.isEmpty())
            w->render(&p, part.topLeft() - at.topLeft(), QRegion(part.translated(-w->pos())),
                QWidget::DrawChildren);
    }
}

} // namespace panelsvc::paint
