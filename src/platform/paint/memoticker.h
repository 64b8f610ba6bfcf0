// Tick labels written once per tick value.
#pragma once

#include <qcustomplot.h>

#include <QHash>
#include <QLocale>

#include <cstdint>

namespace panelsvc::paint {

// A zoom that follows the measurement moves the range at every frame, but its ticks fall on the
// same few round numbers, and the locale's writing of a number costs more than the rest of the
// ticks together.
class MemoTicker : public QCPAxisTicker
{
protected:
    QString getTickLabel(
        double tick, const QLocale &locale, QChar formatChar, int precision) override;

private:
    QHash<std::uint64_t, QString> labels_;
    QLocale locale_;
    QChar formatChar_;
    int precision_ = -1;
};

} // namespace panelsvc::paint
