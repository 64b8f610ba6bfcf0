// Renders the program icon's SVG master into the PNG sizes of an icon theme:
//     tvex-render-icon MASTER.svg THEME-DIR NAME SIZE...
// writes THEME-DIR/SIZExSIZE/apps/NAME.png for every SIZE. A build tool, not part of the program.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: tvex-render-icon MASTER.svg THEME-DIR NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "tvex-render-icon: %s is not a valid SVG file\n", argv[1]);
        return 1;
    }
    const QDir theme(QString::fromLocal8Bit(argv[2]));
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "tvex-render-icon: bad size %s\n", argv[i]);
            return 2;
        }
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString dir = QString("%1x%1/apps").arg(size);
        const QString file = theme.filePath(dir + "/" + QString::fromLocal8Bit(argv[3]) + ".png");
        if (!theme.mkpath(dir) || !img.save(file, "PNG")) {
            std::fprintf(stderr, "tvex-render-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
