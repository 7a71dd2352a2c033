// The hand-over slot under its mutex, held only for the assignment or the swap.
#include "pdf_source/HandOver.h"

#include <mutex>

namespace {

std::mutex pendingPdfPathMutex;
std::string pendingPdfPath;

}  // namespace

void HandOverPdfPath(std::string path) {
  std::lock_guard<std::mutex> lock(pendingPdfPathMutex);
  pendingPdfPath = std::move(path);
}

std::string TakePendingPdfPath() {
  std::string taken;
  {
    std::lock_guard<std::mutex> lock(pendingPdfPathMutex);
    taken.swap(pendingPdfPath);
  }
  return taken;
}
