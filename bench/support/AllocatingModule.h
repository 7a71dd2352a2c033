// Which loaded module asked for the allocation being counted, for the allocation censuses of
// the benchmark programs. Call it from an allocation observer (counting is paused there).
#pragma once

namespace bench_support {

// File name of the first module on the calling stack that is neither the C or C++ runtime nor
// the program named by `programName`; null when none can be named.
const char* AllocatingModule(const char* programName);

// True when the module file name contains `part`.
bool ModuleNameContains(const char* module, const char* part);

// True when the module is part of the OpenGL driver stack.
bool IsGlDriverModule(const char* module);

}  // namespace bench_support
