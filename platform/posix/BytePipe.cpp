// The two-way channel on posix: a stream socketpair, both ends close-on-exec (the child's end
// reaches the child only through ChildProcess, which moves it to a fixed descriptor). Writes use
// MSG_NOSIGNAL, so a child that has died gives an error, not SIGPIPE.
#include "platform/BytePipe.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

BytePipe::~BytePipe() {
  Close();
}

BytePipe::BytePipe(BytePipe&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

BytePipe& BytePipe::operator=(BytePipe&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor = std::exchange(other.descriptor, -1);
  }
  return *this;
}

bool BytePipe::CreatePair(BytePipe& ours, BytePipe& theirs) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  ours.Close();
  theirs.Close();
  ours.descriptor = ends[0];
  theirs.descriptor = ends[1];
  return true;
}

BytePipe BytePipe::FromHandleTexts(const std::vector<std::string>& texts) {
  BytePipe pipe;
  if (texts.size() != 1) return pipe;
  pipe.descriptor = static_cast<int>(HandleFromText(texts[0]));
  return pipe;
}

bool BytePipe::IsValid() const {
  return descriptor >= 0;
}

std::vector<HandleForChild> BytePipe::HandlesForChild() const {
  return {HandleForChild{descriptor}};
}

bool BytePipe::WriteAll(const void* from, size_t bytes) {
  const auto* at = static_cast<const char*>(from);
  while (bytes > 0) {
    const ssize_t sent = send(descriptor, at, bytes, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    bytes -= static_cast<size_t>(sent);
  }
  return true;
}

bool BytePipe::ReadAll(void* into, size_t bytes) {
  auto* at = static_cast<char*>(into);
  while (bytes > 0) {
    const ssize_t got = recv(descriptor, at, bytes, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    bytes -= static_cast<size_t>(got);
  }
  return true;
}

void BytePipe::CloseWriting() {
  if (descriptor >= 0) shutdown(descriptor, SHUT_WR);
}

void BytePipe::InterruptReading() {
  if (descriptor >= 0) shutdown(descriptor, SHUT_RDWR);
}

void BytePipe::Close() {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

}  // namespace platform
