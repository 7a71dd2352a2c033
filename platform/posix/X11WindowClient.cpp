#include "platform/posix/X11WindowClient.h"

#include <X11/extensions/XRes.h>

namespace platform::x11 {

pid_t ClientProcessOfWindow(Display* display, Window window) {
  int eventBase = 0;
  int errorBase = 0;
  if (!XResQueryExtension(display, &eventBase, &errorBase)) return 0;
  XResClientIdSpec client{window, XRES_CLIENT_ID_PID_MASK};
  long idCount = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(display, 1, &client, &idCount, &ids) != Success) return 0;
  pid_t pid = 0;
  for (long i = 0; i < idCount && pid <= 0; ++i) pid = XResGetClientPid(&ids[i]);
  XResClientIdsDestroy(idCount, ids);
  return pid > 0 ? pid : 0;
}

}  // namespace platform::x11
