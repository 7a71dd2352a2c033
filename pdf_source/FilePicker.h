// The "Browse PDF" file picker: at most one file dialog per process, on a worker thread of
// its own, handing the chosen path over to the next frame pass.
#pragma once

#include <thread>

// Starts a picker unless one is open anywhere in the process (then it does nothing and
// succeeds). `pickerThread` is the calling instance's last picker, joined before it is
// replaced. False when no thread could be started; no picker counts as open then.
bool StartFilePicker(std::thread& pickerThread);

// Lets the instance's last picker go without waiting for the operator: a dialog it still shows
// is closed as a cancel and the thread ends on its own (the module stays loaded for it); a
// picker that is done already is joined.
void EndFilePicker(std::thread& pickerThread);
