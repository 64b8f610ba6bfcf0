// The repaint of a read-only line edit that shows values, from a kept picture of its look;
// ctrlvalues.cpp only.
#pragma once

#include "platform/panelstate.h"

#include <QEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <map>
#include <memory>

namespace panelsvc::paint {

// Bumped by every change of a control's look or place: what lies under a display may have
// changed.
inline unsigned lookGeneration = 0;

// QLineEdit's own style option for its frame, which it keeps for its subclasses.
struct LineEditAccess : QLineEdit
{
    static void styleOption(const QLineEdit *le, QStyleOptionFrame *opt)
    {
        (le->*(&LineEditAccess::initStyleOption))(opt);
    }
};

} // namespace panelsvc::paint

// A read-only line edit that shows values: a numeric display takes a new value at every frame
// of a live view while its frame and what lies under it stay. It is opaque to the repaints and
// paints a kept picture of its look (the panel and group boxes under it, its frame and
// background) and the text over it, laid out and placed as the line edit itself does. A new
// value is laid out only there, when it is painted: the line edit takes the text when the user
// reaches for it. Anything the picture does not cover (a text too long for the box, a
// selection, the keyboard focus) is left to the line edit, over the picture of what lies under.
class panelsvc::DisplayPainter : public QObject
{
public:
    explicit DisplayPainter(QLineEdit *le)
        : QObject(le)
        , le_(le)
    {
        le->setAttribute(Qt::WA_OpaquePaintEvent);
        le->installEventFilter(this);
    }

    QString text() const { return pending_ ? text_ : le_->text(); }

    void setText(const QString &text)
    {
        if (text == this->text())
            return;
        text_ = text;
        pending_ = true;
        le_->update();
    }

    // The line edit takes the text shown, before anything of its own uses it.
    void handOver()
    {
        if (!pending_)
            return;
        pending_ = false;
        QSignalBlocker block(le_);
        le_->setText(text_);
        le_->setCursorPosition(0);
    }

    void textSetElsewhere() { pending_ = false; }

protected:
    bool eventFilter(QObject *, QEvent *ev) override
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
            look_ = QImage();
            return false;
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::EnabledChange:
        case QEvent::ActivationChange:
        case QEvent::LayoutDirectionChange:
            look_ = QImage();
            return false;
        default:
            return false;
        }
    }

private:
    bool paint()
    {
        const qreal dpr = le_->devicePixelRatioF();
        if (under_.isNull() || generation_ != paint::lookGeneration
            || under_.devicePixelRatio() != dpr || under_.size() != le_->size() * dpr) {
            takeUnderlay(dpr);
            look_ = QImage();
        }
        if (look_.isNull())
            takeLook();
        const QString text = this->text();
        const QTextLine line = layoutOf(text).lineAt(0);
        // Plain text lies within the font's height; other text is measured as the line edit does.
        const bool plain = std::all_of(text.begin(), text.end(),
            [](QChar ch) { return ch.unicode() >= 0x20 && ch.unicode() < 0x7F; });
        const int fmHeight = plain
            ? fontHeight_
            : std::max(le_->fontMetrics().boundingRect(text).height(), fontHeight_);
        int top = contents_.y() + (contents_.height() - fmHeight + 1) / 2;
        if (align_ & Qt::AlignBottom)
            top = contents_.y() + contents_.height() - fmHeight - 1;
        else if (align_ & Qt::AlignTop)
            top = contents_.y() + 1;
        const QRect lineRect(contents_.x() + 2, top, contents_.width() - 4, fmHeight);
        const int widthUsed = qRound(line.naturalTextWidth()) + 1;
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
        p.drawImage(QPoint(0, 0), look_);
        int hscroll = 0;
        if (align_ & Qt::AlignRight)
            hscroll = widthUsed - lineRect.width() + 1;
        else if (align_ & Qt::AlignHCenter)
            hscroll = (widthUsed - lineRect.width()) / 2;
        const QPoint topLeft
            = lineRect.topLeft() - QPoint(hscroll, qRound(line.ascent()) - fontAscent_);
        p.setClipRect(contents_);
        p.setPen(le_->palette().text().color());
        layoutOf(text).draw(&p, topLeft, {}, contents_);
        return true;
    }

    // The frame and background over what lies under, and where the text goes in them.
    void takeLook()
    {
        QStyleOptionFrame panel;
        paint::LineEditAccess::styleOption(le_, &panel);
        look_ = under_.copy();
        QPainter lp(&look_);
        le_->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &lp, le_);
        contents_ = le_->style()->subElementRect(QStyle::SE_LineEditContents, &panel, le_);
        contents_ = contents_.marginsRemoved(le_->textMargins());
        const QFontMetrics fm = le_->fontMetrics();
        fontHeight_ = fm.height();
        fontAscent_ = fm.ascent();
        align_ = QStyle::visualAlignment(le_->layoutDirection(), le_->alignment());
        laid_.clear(); // the font may have changed with the look
    }

    // The text laid out as the line edit lays it out. The last few are kept: a measurement that
    // moves to and fro shows the same values again and again.
    QTextLayout &layoutOf(const QString &text)
    {
        auto it = laid_.find(text);
        if (it == laid_.end()) {
            if (laid_.size() >= 32)
                laid_.erase(std::min_element(laid_.begin(), laid_.end(),
                    [](const auto &a, const auto &b) { return a.second.used < b.second.used; }));
            auto layout = std::make_unique<QTextLayout>(text, le_->font());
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

    void takeUnderlay(qreal dpr)
    {
        generation_ = paint::lookGeneration;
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

    struct Laid
    {
        std::unique_ptr<QTextLayout> layout;
        unsigned used;
    };

    QPointer<QLineEdit> le_;
    QString text_;
    bool pending_ = false;
    QImage under_, look_;
    unsigned generation_ = 0;
    QRect contents_;
    int fontHeight_ = 0, fontAscent_ = 0;
    Qt::Alignment align_;
    std::map<QString, Laid> laid_;
    unsigned uses_ = 0;
};
