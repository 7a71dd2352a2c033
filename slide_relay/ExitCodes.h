// The relay's exit codes, which the controller that starts it reads.
#pragma once

namespace relay {

enum ExitCode : int {
  kExitStopped = 0,             // window gone or stop requested, shutdown done
  kExitBadCommandLine = 2,      // no usable --hwnd, or a sender name that cannot be used
  kExitCaptureUnsupported = 3,  // the system cannot capture windows
  kExitDeviceFailed = 4,        // the graphics device was not created
  kExitInvalidSize = 5,         // the window's size is not positive
  kExitLibraryMissing = 6,      // no SpoutLibrary.dll beside the relay
  kExitExportMissing = 7,       // SpoutLibrary.dll lacks GetSpout
  kExitObjectMissing = 8,       // GetSpout returned no object
  kExitRuntimeError = 10,       // a capture call failed
  kExitUnhandled = 11,          // any other failure
};

}  // namespace relay
