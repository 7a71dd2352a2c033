// The one way plug-in code tells the operator something: the host's log callback.
#pragma once

// Calls the host's log function once with `message` when the host set one and the
// message is not null; otherwise does nothing.
void HostLog(const char* message);
