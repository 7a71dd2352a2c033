// A sender in a process of its own for the frame-sharing tests:
//   spout_test_sender <sender name> <stop event> <next event> <W>x<H> [<W>x<H>...]
// Sends TestPicture(W, H, size index) about every 5 ms; each signal of the next event moves
// to the next size. The stop event ends it cleanly (exit 0); it gives up after two minutes
// (exit 3) so that a failed test leaves nothing running. 2: bad arguments or no library.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/NamedEvent.h"
#include "tests/spout/SpoutTestSupport.h"

namespace {

constexpr unsigned int kGlBgra = 0x80E1;
constexpr auto kLifetime = std::chrono::minutes(2);

struct Size {
  unsigned int width;
  unsigned int height;
};

bool ParseSize(const std::string& text, Size* size) {
  return std::sscanf(text.c_str(), "%ux%u", &size->width, &size->height) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  std::vector<Size> sizes;
  for (int index = 4; index < argc; ++index) {
    Size size{};
    if (!ParseSize(argv[index], &size)) return 2;
    sizes.push_back(size);
  }
  platform::NamedEvent stop = platform::NamedEvent::Open(argv[2]);
  platform::NamedEvent next = platform::NamedEvent::Open(argv[3]);
  spout_test::LoadedSpout spout;
  if (!stop.IsValid() || !next.IsValid() || !spout.Load()) return 2;
  spout->SetSenderName(argv[1]);

  size_t current = 0;
  std::vector<uint8_t> picture = spout_test::TestPicture(sizes[0].width, sizes[0].height, 0);
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  int result = 3;
  while (std::chrono::steady_clock::now() < end) {
    spout->SendImage(picture.data(), sizes[current].width, sizes[current].height, kGlBgra, false);
    if (stop.Wait(5) == platform::WaitResult::Signalled) {
      result = 0;
      break;
    }
    if (next.Wait(0) == platform::WaitResult::Signalled && current + 1 < sizes.size()) {
      ++current;
      picture = spout_test::TestPicture(sizes[current].width, sizes[current].height,
                                        static_cast<uint32_t>(current));
    }
  }
  spout->ReleaseSender(0);
  return result;
}
