#include "platform/posix/X11FrameImage.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <utility>

namespace platform::x11 {

FrameImage::FrameImage(Display* display, std::function<int()> takeError)
    : display(display), takeError(std::move(takeError)) {}

FrameImage::~FrameImage() {
  Release();
}

XImage* FrameImage::Read(Window window, Visual* visual, int depth, unsigned width,
                         unsigned height) {
  if (image != nullptr &&
      (static_cast<unsigned>(image->width) != width ||
       static_cast<unsigned>(image->height) != height || image->depth != depth)) {
    Release();
  }
  if (image == nullptr && sharedUsable) sharedUsable = CreateShared(visual, depth, width, height);
  if (sharedReads) {
    const bool read = XShmGetImage(display, window, image, 0, 0, AllPlanes) != 0;
    if (takeError() == 0 && read) return image;
    // The server reads shared images only of windows that lie wholly on the screen; a
    // redirected window's other parts come through the ordinary read.
    sharedReads = false;
  }
  // The ordinary read makes an image of Xlib's own each time: reading into a kept image
  // (XGetSubImage) costs the same read plus a copy pixel by pixel.
  if (plain != nullptr) XDestroyImage(plain);
  plain = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  // A window that went away or was unmapped yields no pixels.
  if (takeError() != 0 && plain != nullptr) {
    XDestroyImage(plain);
    plain = nullptr;
  }
  return plain;
}

bool FrameImage::CreateShared(Visual* visual, int depth, unsigned width, unsigned height) {
  if (!XShmQueryExtension(display)) return false;
  XImage* created = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                    &segment, width, height);
  if (created == nullptr) return false;
  segment.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(created->bytes_per_line) * height, IPC_CREAT | 0600);
  void* memory = segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
  bool attached = false;
  if (memory != reinterpret_cast<void*>(-1)) {
    segment.shmaddr = static_cast<char*>(memory);
    segment.readOnly = False;
    attached = XShmAttach(display, &segment) != 0;
    attached = takeError() == 0 && attached;
  }
  // Marked for removal at once: it goes when both sides have detached, even if we crash.
  if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
    XDestroyImage(created);
    segment = XShmSegmentInfo{};
    return false;
  }
  created->data = segment.shmaddr;
  image = created;
  shared = true;
  sharedReads = true;
  return true;
}

void FrameImage::Release() {
  if (plain != nullptr) {
    XDestroyImage(plain);
    plain = nullptr;
  }
  if (image == nullptr) return;
  if (shared) {
    XShmDetach(display, &segment);
    takeError();
    shmdt(segment.shmaddr);
    image->data = nullptr;  // not Xlib's to free
    segment = XShmSegmentInfo{};
    shared = false;
    sharedReads = false;
  }
  XDestroyImage(image);
  image = nullptr;
}

}  // namespace platform::x11
