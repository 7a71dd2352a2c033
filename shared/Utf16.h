// UTF-8 to UTF-16 without the system's help, for portable code that works on UTF-16 units.
#pragma once

#include <string>

// Malformed sequences (stray continuation bytes, overlong forms, surrogate code points,
// values above U+10FFFF, truncated tails) become U+FFFD, one per rejected sequence.
std::u16string Utf8ToUtf16(const std::string& text);
