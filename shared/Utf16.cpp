// A strict UTF-8 decoder writing UTF-16 units (surrogate pairs above U+FFFF).
#include "shared/Utf16.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0u) == 0x80u;
}

void AppendCodePoint(std::u16string& out, uint32_t codePoint) {
  if (codePoint < 0x10000u) {
    out.push_back(static_cast<char16_t>(codePoint));
    return;
  }
  codePoint -= 0x10000u;
  out.push_back(static_cast<char16_t>(0xD800u + (codePoint >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00u + (codePoint & 0x3FFu)));
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t codePoint = 0;
    uint32_t minimum = 0;
    if (lead < 0x80u) {
      out.push_back(static_cast<char16_t>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0u) == 0xC0u) {
      length = 2;
      codePoint = lead & 0x1Fu;
      minimum = 0x80u;
    } else if ((lead & 0xF0u) == 0xE0u) {
      length = 3;
      codePoint = lead & 0x0Fu;
      minimum = 0x800u;
    } else if ((lead & 0xF8u) == 0xF0u) {
      length = 4;
      codePoint = lead & 0x07u;
      minimum = 0x10000u;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t taken = 1;
    while (taken < length && i + taken < size &&
           IsContinuation(static_cast<unsigned char>(text[i + taken]))) {
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3Fu);
      ++taken;
    }
    i += taken;
    const bool complete = taken == length;
    const bool surrogate = codePoint >= 0xD800u && codePoint <= 0xDFFFu;
    if (!complete || codePoint < minimum || surrogate || codePoint > 0x10FFFFu) {
      out.push_back(kReplacement);
      continue;
    }
    AppendCodePoint(out, codePoint);
  }
  return out;
}
