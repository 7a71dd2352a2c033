// A look into the transport's shared objects from outside, for the tests that check what a
// sender leaves behind or that damage its objects on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/SharedMemory.h"
#include "spout/transport/SharedLayout.h"

namespace spout_test {

class RegistryView {
 public:
  RegistryView()
      : memory(platform::SharedMemory::Open(spout::RegistryObjectName())),
        data(memory.Size() >= sizeof(spout::RegistryData)
                 ? static_cast<spout::RegistryData*>(memory.Data())
                 : nullptr) {}

  bool IsValid() const { return data != nullptr; }

  // The slot registered under `name`; null when there is none.
  spout::RegistrySlot* SlotOf(const std::string& name) const {
    if (data == nullptr) return nullptr;
    for (spout::RegistrySlot& slot : data->slots) {
      if (slot.serial.load() != 0 && slot.nameLength == name.size() &&
          std::memcmp(slot.name, name.data(), name.size()) == 0) {
        return &slot;
      }
    }
    return nullptr;
  }

  uint64_t GenerationOf(const std::string& name) const {
    const spout::RegistrySlot* slot = SlotOf(name);
    return slot != nullptr ? slot->generation.load() : 0;
  }

  // The generation number the next new frame object of any sender gets, unless another
  // process takes it first.
  uint64_t NextGeneration() const { return data != nullptr ? data->nextGeneration : 0; }

 private:
  platform::SharedMemory memory;
  spout::RegistryData* data;
};

}  // namespace spout_test
