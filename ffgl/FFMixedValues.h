// FFMixed values as both sides of plugMain build and read them: a number in UIntValue with the
// rest of the pointer-sized union zeroed, a pointer, a float as its 32-bit pattern.
#pragma once

#include <cstdint>
#include <cstring>

#include "FFGLAbi.h"

inline FFMixed FFMixedFromUInt(uint32_t value) {
  FFMixed mixed;
  mixed.PointerValue = nullptr;
  mixed.UIntValue = value;
  return mixed;
}

inline FFMixed FFMixedFromPointer(const void* pointer) {
  FFMixed mixed;
  mixed.PointerValue = const_cast<void*>(pointer);
  return mixed;
}

inline FFMixed FFMixedFromFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return FFMixedFromUInt(bits);
}

inline float FloatFromFFMixed(FFMixed mixed) {
  float value;
  std::memcpy(&value, &mixed.UIntValue, sizeof value);
  return value;
}
