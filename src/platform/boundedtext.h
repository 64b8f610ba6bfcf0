// Fixed-size texts: the status line and the firmware text are bounded where they meet the
// panel and the wire.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

template <std::size_t N> class BoundedText
{
public:
    BoundedText() = default;
    BoundedText(std::string_view s) { assign(s); }
    BoundedText &operator=(std::string_view s)
    {
        assign(s);
        return *this;
    }
    BoundedText &operator=(const char *s) { return *this = std::string_view(s); }
    BoundedText &operator=(const std::string &s) { return *this = std::string_view(s); }
    operator const std::string &() const { return text_; }
    const std::string &str() const { return text_; }
    const char *c_str() const { return text_.c_str(); }
    bool operator==(std::string_view s) const { return text_ == s; }
    static constexpr std::size_t capacity = N;

private:
    void assign(std::string_view s) { text_.assign(s.substr(0, N)); }
    std::string text_;
};
