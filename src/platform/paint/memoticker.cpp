/*
 * Looks each tick's text up in a hash and has QCustomPlot write it only on a miss.
 */
#include "platform/paint/memoticker.h"

#include "platform/paint/access.h"

#include <bit>

namespace panelsvc::paint {

QString MemoTicker::getTickLabel(
    double tick, const QLocale &locale, QChar formatChar, int precision)
{
    // The key is the tick alone, so another locale, format or precision must empty the hash; the
    // limit of 1024 entries bounds it while the range wanders.
    if (locale != locale_ || formatChar != formatChar_ || precision != precision_
        || labels_.size() >= 1024) {
        labels_.clear();
        locale_ = locale;
        formatChar_ = formatChar;
        precision_ = precision;
    }
    // By the bits: -0 is written with its sign.
    const auto key = std::bit_cast<std::uint64_t>(tick);
    auto known = labels_.constFind(key);
    if (known == labels_.constEnd())
        known
            = labels_.insert(key, QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision));
    return *known;
}

} // namespace panelsvc::paint
