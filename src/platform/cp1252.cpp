// Windows-1252 to UTF-16 and back.
#include "platform/cp1252.h"

namespace {
// 0x80..0x9F; the rest of the code page is Latin-1.
const char16_t cp1252High[32]
    = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
          0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
          0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
} // namespace

char16_t Cp1252ToUnicode(unsigned char c)
{
    // Only 0x80 to 0x9F go through the table: 0x80 becomes 0x20AC, while 0xB5 keeps its number.
    if (c >= 0x80 && c < 0xA0)
        return cp1252High[c - 0x80];
    return char16_t(c);
}

char UnicodeToCp1252(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    // A unit found in neither range nor the table stays '?'. This includes each half of a
    // surrogate pair, so one character beyond 16 bits turns into two question marks.
    char mapped = '?';
    for (int i = 0; i < 32; ++i)
        if (cp1252High[i] == u)
            mapped = char(0x80 + i);
    return mapped;
}

std::u16string Cp1252ToUtf16(const std::string &text)
{
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        out.push_back(Cp1252ToUnicode(c));
    return out;
}

std::string Utf16ToCp1252(const std::u16string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text)
        out.push_back(UnicodeToCp1252(u));
    return out;
}

std::string Cp1252ToUtf8(const std::string &text)
{
    // The result can be longer than the input: 0xB5 becomes the two bytes C2 B5, and 0x80 (U+20AC)
    // the three bytes E2 82 AC. Four-byte forms are not needed, as the table's values all fit in
    // 16 bits and contain no surrogates.
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const char16_t u = Cp1252ToUnicode(c);
        if (u < 0x80) {
            out.push_back(char(u));
        } else if (u < 0x800) {
            out.push_back(char(0xC0 | (u >> 6)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}
