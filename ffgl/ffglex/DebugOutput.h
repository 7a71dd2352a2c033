// The kit's own diagnostic channel for GL build errors: the debugger output (stderr on
// posix, which has none) and standard output. Never the host's log.
#pragma once

namespace ffglex {

// Writes `line` to both channels; on the debugger output the line end is a separate write.
void ReportToDebugger(const char* line);

}  // namespace ffglex
