// The name escaping behind SafeObjectName and the posix NamedEventObjectName; each caller
// passes its own namespace prefix.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

// Longest object name handed to the system: NAME_MAX on posix, well inside MAX_PATH on win32.
constexpr size_t kMaxObjectNameLength = 255;

inline bool IsPlainNameByte(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
}

// FNV-1a: stable across builds and processes, which std::hash is not.
inline uint64_t NameHash(const std::string& name) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : name) {
    hash = (hash ^ byte) * 1099511628211ull;
  }
  return hash;
}

inline std::string BuildSafeObjectName(const std::string& prefix, const std::string& name) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string result = prefix;
  for (unsigned char byte : name) {
    if (IsPlainNameByte(byte)) {
      result += static_cast<char>(byte);
    } else {
      result += '%';
      result += kHexDigits[byte >> 4];
      result += kHexDigits[byte & 0x0F];
    }
  }
  if (result.size() <= kMaxObjectNameLength) {
    return result;
  }
  // '~' never comes out of the escaping, so a cut name cannot equal an uncut one.
  constexpr size_t kSuffixLength = 1 + 16;
  size_t keep = kMaxObjectNameLength - kSuffixLength;
  // Do not split a %XX triple.
  if (result[keep - 1] == '%') {
    keep -= 1;
  } else if (result[keep - 2] == '%') {
    keep -= 2;
  }
  result.resize(keep);
  result += '~';
  const uint64_t hash = NameHash(name);
  for (int shift = 60; shift >= 0; shift -= 4) {
    result += kHexDigits[(hash >> shift) & 0x0F];
  }
  return result;
}

}  // namespace platform::detail
