// A graph as a picture to take away: the plot as it is drawn on the screen, with a title strip
// above it, the axis names beside and below it and a legend of its traces under them. A bare
// plot tells nothing of the sensor, the time or what its lines are once it leaves the program.
#include "platform/graphpicture.h"
#include "platform/cp1252.h"
#include "platform/panelstate.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

using namespace panelsvc;

namespace {

QString text(const std::string &cp1252)
{
    const std::u16string u = Cp1252ToUtf16(cp1252);
    return QString::fromUtf16(u.data(), qsizetype(u.size()));
}

QColor rgb(int c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

} // namespace

int GetGraphPicturePNG(int panel, int control, const GraphCaption &caption, std::string *bytes)
{
    GraphState *g = findGraph(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    applyGraph(*g);
    const QPixmap plot = g->plot->toPixmap(); // at its size on the screen
    if (plot.isNull())
        return UIE_WRITE_FAILED;
    const qreal ratio = plot.devicePixelRatio();
    const QSize plotSize = (QSizeF(plot.size()) / ratio).toSize();

    QFont titleFont = g->plot->font(), labelFont = g->plot->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(labelFont.pointSizeF() * 1.2);
    const QFontMetrics titleMetrics(titleFont), labelMetrics(labelFont);
    const int pad = 6;
    const int titleH = titleMetrics.height() + 2 * pad;
    const int yLabelW = labelMetrics.height() + 2 * pad;
    const int xLabelH = labelMetrics.height() + pad;
    // The legend's entries flow over as many rows as the width needs.
    const int swatch = 18, gap = 14;
    const int width = yLabelW + plotSize.width() + pad;
    std::vector<int> rowOf;
    int rows = caption.legend.empty() ? 0 : 1, x = pad;
    for (const GraphCaption::Entry &e : caption.legend) {
        const int w = swatch + 4 + labelMetrics.horizontalAdvance(text(e.name)) + gap;
        if (x + w > width && x > pad) {
            ++rows;
            x = pad;
        }
        rowOf.push_back(rows - 1);
        x += w;
    }
    const int legendH = rows * (labelMetrics.height() + 4) + (rows ? pad : 0);
    const int height = titleH + plotSize.height() + xLabelH + legendH + pad;

    QImage image(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRect(pad, 0, width - 2 * pad, titleH), Qt::AlignLeft | Qt::AlignVCenter,
        text(caption.title));
    p.drawPixmap(QPoint(yLabelW, titleH), plot);
    p.setFont(labelFont);
    p.drawText(QRect(yLabelW, titleH + plotSize.height(), plotSize.width(), xLabelH),
        Qt::AlignHCenter | Qt::AlignVCenter, text(caption.xLabel));
    p.save();
    p.translate(pad, titleH + plotSize.height() / 2);
    p.rotate(-90);
    p.drawText(QRect(-plotSize.height() / 2, 0, plotSize.height(), labelMetrics.height()),
        Qt::AlignHCenter | Qt::AlignTop, text(caption.yLabel));
    p.restore();
    x = pad;
    int row = 0;
    const int legendTop = titleH + plotSize.height() + xLabelH + pad;
    for (std::size_t i = 0; i < caption.legend.size(); ++i) {
        const GraphCaption::Entry &e = caption.legend[i];
        if (rowOf[i] != row) {
            row = rowOf[i];
            x = pad;
        }
        const int y = legendTop + row * (labelMetrics.height() + 4);
        const int mid = y + labelMetrics.height() / 2;
        p.setPen(QPen(rgb(e.colour), 3));
        p.drawLine(x, mid, x + swatch, mid);
        p.setPen(Qt::black);
        const QString name = text(e.name);
        p.drawText(QPoint(x + swatch + 4, y + labelMetrics.ascent()), name);
        x += swatch + 4 + labelMetrics.horizontalAdvance(name) + gap;
    }
    p.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return UIE_WRITE_FAILED;
    bytes->assign(png.constData(), std::size_t(png.size()));
    return 0;
}
