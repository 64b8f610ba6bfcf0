// The repaint of a read-only line edit that shows values, from a kept picture of its look.
#pragma once

#include "platform/paint/shortcuts.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTextLayout>

#include <map>
#include <memory>
#include <vector>

namespace panelsvc::paint {

class NumberGlyphs;

// A numeric display takes a new value at every frame of a live view while its frame and what
// lies under it stay. It is opaque to the repaints and paints a kept picture of its look (the
// panel and group boxes under it, its frame and background) and the text over it, laid out and
// placed as the line edit itself does. A new value is laid out only there, when it is painted:
// the line edit takes the text when the user reaches for it. Anything the picture does not
// cover (a text too long for the box, a selection, the keyboard focus) is left to the line
// edit, over the picture of what lies under. The looks of the last few style sheets are kept as
// well: a display whose colour flips to and fro with the measurement paints the look kept for
// its colour, and the line edit takes the style sheet only when it paints itself or the user
// reaches for it.
class DisplayPainter : public QObject, public DisplayRepaint
{
public:
    explicit DisplayPainter(QLineEdit *le);
    ~DisplayPainter() override;

    QString text() const override { return pending_ ? text_ : le_->text(); }
    bool showsNumber(double v, int precision) const override;
    void setNumber(double v, int precision, const QString &text) override;
    void textSetElsewhere() override;
    void setStyleSheet(const QString &sheet) override;

protected:
    bool eventFilter(QObject *, QEvent *ev) override;

private:
    // The picture of the frame and background over what lies under, where the text goes in it,
    // and how it is drawn, for one style sheet.
    struct Look
    {
        QString sheet;
        QImage picture;
        QRect contents;
        int fontHeight = 0, fontAscent = 0;
        Qt::Alignment align;
        QFont font;
        QColor pen;
        std::shared_ptr<const NumberGlyphs> glyphs;
    };
    struct Laid
    {
        std::unique_ptr<QTextLayout> layout;
        unsigned used;
    };

    void setText(const QString &text);
    void handOver();
    void takeSheet();
    bool paint();
    int lookFor(const QString &sheet) const;
    void dropLooks();
    int takeLook();
    QTextLayout &layoutOf(const QString &text);
    void takeUnderlay(qreal dpr);

    QPointer<QLineEdit> le_;
    QString text_;
    bool pending_ = false;
    bool number_ = false; // the text is that of the number below
    double numberValue_ = 0;
    int numberPrecision_ = 0;
    QString sheet_; // shown; the line edit may still have the one before
    bool restyling_ = false;
    QImage under_;
    unsigned generation_ = 0;
    std::vector<Look> looks_;
    int current_ = -1; // the look shown, -1 until it is taken
    QFont laidFont_;
    std::map<QString, Laid> laid_;
    unsigned uses_ = 0;
};

// Bumps what every display compares its picture of what lies under with.
void BumpLookGeneration();

} // namespace panelsvc::paint
