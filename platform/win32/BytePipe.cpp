// The two-way channel on Windows: two anonymous pipes (CreatePipe), commands one way, answers
// the other. Created not inheritable; ChildProcess lets only the child's two ends through.
#include "platform/BytePipe.h"

#include <windows.h>

#include <utility>

namespace platform {
namespace {

void CloseIfOpen(void*& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

BytePipe::~BytePipe() {
  Close();
}

BytePipe::BytePipe(BytePipe&& other) noexcept
    : readHandle(std::exchange(other.readHandle, nullptr)),
      writeHandle(std::exchange(other.writeHandle, nullptr)) {}

BytePipe& BytePipe::operator=(BytePipe&& other) noexcept {
  if (this != &other) {
    Close();
    readHandle = std::exchange(other.readHandle, nullptr);
    writeHandle = std::exchange(other.writeHandle, nullptr);
  }
  return *this;
}

bool BytePipe::CreatePair(BytePipe& ours, BytePipe& theirs) {
  HANDLE toTheirsRead = nullptr, toTheirsWrite = nullptr;
  HANDLE toOursRead = nullptr, toOursWrite = nullptr;
  if (!CreatePipe(&toTheirsRead, &toTheirsWrite, nullptr, 0)) return false;
  if (!CreatePipe(&toOursRead, &toOursWrite, nullptr, 0)) {
    CloseHandle(toTheirsRead);
    CloseHandle(toTheirsWrite);
    return false;
  }
  ours.Close();
  theirs.Close();
  ours.readHandle = toOursRead;
  ours.writeHandle = toTheirsWrite;
  theirs.readHandle = toTheirsRead;
  theirs.writeHandle = toOursWrite;
  return true;
}

BytePipe BytePipe::FromHandleTexts(const std::vector<std::string>& texts) {
  BytePipe pipe;
  if (texts.size() != 2) return pipe;
  const intptr_t read = HandleFromText(texts[0]);
  const intptr_t write = HandleFromText(texts[1]);
  if (read < 0 || write < 0) return pipe;
  pipe.readHandle = reinterpret_cast<HANDLE>(read);
  pipe.writeHandle = reinterpret_cast<HANDLE>(write);
  return pipe;
}

bool BytePipe::IsValid() const {
  return readHandle != nullptr && writeHandle != nullptr;
}

std::vector<HandleForChild> BytePipe::HandlesForChild() const {
  return {HandleForChild{reinterpret_cast<intptr_t>(readHandle)},
          HandleForChild{reinterpret_cast<intptr_t>(writeHandle)}};
}

bool BytePipe::WriteAll(const void* from, size_t bytes) {
  const auto* at = static_cast<const char*>(from);
  while (bytes > 0) {
    DWORD written = 0;
    const DWORD chunk = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
    if (writeHandle == nullptr || !WriteFile(writeHandle, at, chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    at += written;
    bytes -= written;
  }
  return true;
}

bool BytePipe::ReadAll(void* into, size_t bytes) {
  auto* at = static_cast<char*>(into);
  while (bytes > 0) {
    DWORD got = 0;
    const DWORD chunk = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
    if (interrupted || readHandle == nullptr || !ReadFile(readHandle, at, chunk, &got, nullptr) ||
        got == 0) {
      return false;
    }
    at += got;
    bytes -= got;
  }
  return true;
}

void BytePipe::CloseWriting() {
  CloseIfOpen(writeHandle);
}

void BytePipe::InterruptReading() {
  interrupted = true;
  if (readHandle != nullptr) CancelIoEx(readHandle, nullptr);
}

void BytePipe::Close() {
  CloseIfOpen(readHandle);
  CloseIfOpen(writeHandle);
}

}  // namespace platform
