// The linearisation file: the table as text numbers, read into linArray in the offset-binary
// form the X-FLASH takes (zero at 32767, like the sensor's offset word).
#include "link/com232.h"
#include "link/xflash.h"
#include "params/params.h"
#include "platform/textfile.h"

#include <algorithm>
#include <string_view>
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

// A UTF-8 byte-order mark, as some editors write it, is not part of the first number.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string valueCount(int n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

// One pass over the characters of a table, fed piece by piece as the file is read. Only the
// first few characters of a token are kept, so a file of any size (a wrong file chosen by
// mistake) costs no more than its reading.
class LinParser
{
public:
    explicit LinParser(int n)
        : n_(n)
        , table_(std::size_t(n > 0 ? n : 0))
    {
    }

    // false once the table is found wrong: nothing more needs reading.
    bool feed(const char *bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count && rc_ == 0; ++i) {
            // A UTF-8 byte-order mark, as some editors write it, is not part of the first number.
            if (bomAt_ < BOM.size()) {
                if (bytes[i] == BOM[bomAt_]) {
                    ++bomAt_;
                    continue;
                }
                const std::size_t taken = bomAt_;
                bomAt_ = BOM.size();
                for (std::size_t k = 0; k < taken && rc_ == 0; ++k)
                    take(BOM[k]);
                if (rc_ != 0)
                    break;
            }
            take(bytes[i]);
        }
        return rc_ == 0;
    }

    int finish(std::uint16_t *values, std::string *why)
    {
        if (rc_ == 0 && bomAt_ < BOM.size()) {
            const std::size_t taken = bomAt_;
            bomAt_ = BOM.size();
            for (std::size_t k = 0; k < taken && rc_ == 0; ++k)
                take(BOM[k]);
        }
        if (rc_ == 0)
            endToken();
        if (rc_ == 0 && count_ != n_) {
            why_ = valueCount(count_) + ", the sensor takes " + std::to_string(n_);
            rc_ = count_ < n_ ? LIN_TOO_FEW : LIN_TOO_MANY;
        }
        if (rc_ != 0) {
            *why = why_;
            return rc_;
        }
        std::copy(table_.begin(), table_.end(), values);
        return 0;
    }

private:
    void take(char c)
    {
        if (isSeparator(c)) {
            endToken();
            if (c == '\n')
                ++line_;
            return;
        }
        if (head_.size() < 16)
            head_.push_back(c);
        ++length_;
        if (c >= '0' && c <= '9') {
            digits_ = true;
            if (magnitude_ < 1000000)
                magnitude_ = magnitude_ * 10 + (c - '0');
        } else if ((c == '-' || c == '+') && length_ == 1) {
            negative_ = c == '-';
        } else {
            integer_ = false;
        }
    }

    void endToken()
    {
        if (length_ == 0 || rc_ != 0)
            return;
        const std::string tok = shown(head_, length_);
        if (!integer_ || !digits_) {
            why_ = "line " + std::to_string(line_) + ": '" + tok + "' is not an integer";
            rc_ = LIN_BAD_TOKEN;
            return;
        }
        const long long v = negative_ ? -magnitude_ : magnitude_;
        if (v < -32768 || v > 65535) {
            why_ = "line " + std::to_string(line_) + ": " + tok + " is outside -32768..65535";
            rc_ = LIN_OUT_OF_RANGE;
            return;
        }
        if (count_ < n_)
            table_[std::size_t(count_)] = std::uint16_t(v); // two's complement for -32768..-1
        ++count_;
        head_.clear();
        length_ = 0;
        negative_ = digits_ = false;
        integer_ = true;
        magnitude_ = 0;
    }

    int n_;
    std::vector<std::uint16_t> table_;
    int count_ = 0;
    long line_ = 1;
    std::size_t bomAt_ = 0;
    std::string head_;       // first characters of the token
    std::size_t length_ = 0; // its length
    bool negative_ = false, digits_ = false, integer_ = true;
    long long magnitude_ = 0; // saturates far above the range
    int rc_ = 0;
    std::string why_;
};

} // namespace

int ParseLinTable(std::string_view text, int n, std::uint16_t *values, std::string *why)
{
    LinParser parser(n);
    parser.feed(text.data(), text.size());
    return parser.finish(values, why);
}

int ReadLinTable(const std::string &path, int n, std::uint16_t *values, std::string *why)
{
    LinParser parser(n);
    std::string failed;
    // A folder, a FIFO or a device is turned down before it is opened; a read error ends as
    // this reader's own result, never as an exception.
    if (ReadFilePieces(
            path,
            [&parser](const char *bytes, std::size_t count) { return parser.feed(bytes, count); },
            &failed)
        != 0) {
        *why = failed;
        return LIN_NO_FILE;
    }
    return parser.finish(values, why);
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

int LinTableSize() { return hwtype == 400 ? 1024 : 2048; }

int LoadLinTable(const std::string &path, std::string *why)
{
    const int n = LinTableSize();
    std::uint16_t table[2048];
    const int rc = ReadLinTable(path, n, table, why);
    if (rc != 0)
        return rc;
    for (int i = 0; i < n; ++i)
        linArray[i] = std::uint16_t(table[i] + 32767);
    return 0;
}
