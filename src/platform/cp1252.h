// Windows-1252, the code page of the sensor's texts and of the program's files (µ is 0xB5).
#pragma once

#include <string>

// The Unicode character of one Windows-1252 byte. The five bytes the code page leaves free
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same number, so every
// byte survives the way there and back.
char16_t Cp1252ToUnicode(unsigned char c);
// The Windows-1252 byte of one UTF-16 unit; '?' for a character the code page lacks.
char UnicodeToCp1252(char16_t u);

std::u16string Cp1252ToUtf16(const std::string &text);
// The same text as UTF-8, for a terminal or a file read by other tools.
std::string Cp1252ToUtf8(const std::string &text);
std::string Utf16ToCp1252(const std::u16string &text);
