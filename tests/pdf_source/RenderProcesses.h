// The render processes a test or benchmark process has started, found from outside as the
// system lists them, and killed as someone outside would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagora_test {

// The render processes of this process that are running now.
std::vector<uint32_t> RenderProcesses();
// Kills one of them as someone outside would; false when it could not.
bool KillProcess(uint32_t id);

}  // namespace pagora_test
