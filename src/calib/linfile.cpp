// The linearisation file: the table as text numbers, read into linArray in the offset-binary
// form the X-FLASH takes (zero at 32767, like the sensor's offset word).
#include "calib/calib.h"
#include "link/com232.h"
#include "platform/panels.h"
#include "platform/progpanels.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '\v' || c == '\f';
}

// A token as the status line shows it: short, control bytes as '?'.
std::string shown(const std::string &head, std::size_t length)
{
    constexpr std::size_t MAX = 10;
    std::string s;
    for (std::size_t i = 0; i < head.size() && i < MAX; ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        s.push_back(c < 0x20 || c == 0x7F ? '?' : char(c));
    }
    if (length > MAX)
        s += "...";
    return s;
}

std::string valueCount(int n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

// One pass over the characters of a table. Only the first few characters of a token are kept,
// so a file of any size (a wrong file chosen by mistake) costs no more than its reading.
template <class It> int parseLin(It it, It end, int n, std::uint16_t *values, std::string *why)
{
    std::vector<std::uint16_t> table(std::size_t(n > 0 ? n : 0));
    int count = 0;
    long line = 1;

    std::string head;       // first characters of the token
    std::size_t length = 0; // its length
    bool negative = false, digits = false, integer = true;
    long long magnitude = 0; // saturates far above the range

    const auto endToken = [&]() -> int {
        if (length == 0)
            return 0;
        const std::string tok = shown(head, length);
        if (!integer || !digits) {
            *why = "line " + std::to_string(line) + ": '" + tok + "' is not an integer";
            return LIN_BAD_TOKEN;
        }
        const long long v = negative ? -magnitude : magnitude;
        if (v < -32768 || v > 65535) {
            *why = "line " + std::to_string(line) + ": " + tok + " is outside -32768..65535";
            return LIN_OUT_OF_RANGE;
        }
        if (count < n)
            table[std::size_t(count)] = std::uint16_t(v); // two's complement for -32768..-1
        ++count;
        head.clear();
        length = 0;
        negative = digits = false;
        integer = true;
        magnitude = 0;
        return 0;
    };

    for (; it != end; ++it) {
        const char c = *it;
        if (isSeparator(c)) {
            if (const int rc = endToken())
                return rc;
            if (c == '\n')
                ++line;
            continue;
        }
        if (head.size() < 16)
            head.push_back(c);
        ++length;
        if (c >= '0' && c <= '9') {
            digits = true;
            if (magnitude < 1000000)
                magnitude = magnitude * 10 + (c - '0');
        } else if ((c == '-' || c == '+') && length == 1) {
            negative = c == '-';
        } else {
            integer = false;
        }
    }
    if (const int rc = endToken())
        return rc;

    if (count != n) {
        *why = valueCount(count) + ", the sensor takes " + std::to_string(n);
        return count < n ? LIN_TOO_FEW : LIN_TOO_MANY;
    }
    std::copy(table.begin(), table.end(), values);
    return 0;
}

// A UTF-8 byte-order mark, as some editors write it, is not part of the first number.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

} // namespace

int ParseLinTable(std::string_view text, int n, std::uint16_t *values, std::string *why)
{
    if (text.starts_with(BOM))
        text.remove_prefix(BOM.size());
    return parseLin(text.begin(), text.end(), n, values, why);
}

int ReadLinTable(const std::string &path, int n, std::uint16_t *values, std::string *why)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *why = "cannot be opened";
        return LIN_NO_FILE;
    }
    char start[3] = {};
    if (!f.read(start, 3) || std::string_view(start, 3) != BOM) {
        f.clear();
        f.seekg(0);
    }
    const int rc = parseLin(
        std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>(), n, values, why);
    if (f.bad()) {
        *why = "cannot be read";
        return LIN_NO_FILE;
    }
    return rc;
}

std::string LinFileStatus(const std::string &path, const std::string &why)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t room
        = szStatus.capacity > why.size() + 2 ? szStatus.capacity - why.size() - 2 : 0;
    if (name.size() > room)
        name = room > 3 ? name.substr(0, room - 3) + "..." : name.substr(0, room);
    return (name + ": " + why).substr(0, szStatus.capacity);
}

int ReadLinDataFromFile()
{
    const FileSelectRequest req = UserFileRequest(
        "XF-LINEAR.DAT", "*.dat", "T-VEX-KS-Series-Linearisation-File", VAL_LOAD_BUTTON);
    std::string path;
    if (FileSelectPopup(req, &path) <= 0)
        return 1;
    file_name = path;

    const int n = hwtype == 400 ? 1024 : 2048;
    std::uint16_t table[2048];
    std::string why;
    const int rc = ReadLinTable(path, n, table, &why);
    if (rc != 0) {
        ShowStatus(LinFileStatus(path, why));
        return rc;
    }
    for (int i = 0; i < n; ++i)
        linArray[i] = std::uint16_t(table[i] + 32767);
    return 0;
}
