// A fixed table from names to small numbers, looked up ignoring ASCII case. The library
// builds two, once per process: catalogue selection names to rows, and the names that list
// entries carry to name numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/fold_hash.h"

namespace res {

class NameTable {
 public:
  static constexpr size_t kMaxNames = 1024;

  NameTable() {
    for (Slot &slot : slots_) slot = {0, -1};
  }

  // Adds `name` (constant text that outlives the table) with `value`; names must be unique
  // ignoring case. The table must have room: each user states at compile time that its names
  // fit (static_assert against kMaxNames), so a full table is a fault of the library and
  // aborts instead of losing the name.
  void add(const char *name, size_t length, int value) {
    if (count_ == kMaxNames) std::abort();
    const FoldedKey key(name, length);
    const uint32_t h = key.hash();
    size_t i = h & (kSlots - 1);
    while (slots_[i].entry >= 0) i = (i + 1) & (kSlots - 1);
    keys_[count_] = key;
    names_[count_] = name;
    values_[count_] = value;
    slots_[i] = {static_cast<uint16_t>(h >> 16), static_cast<int16_t>(count_)};
    ++count_;
  }

  // The value of [name, name + length) ignoring ASCII case, or -1.
  int find(const char *name, size_t length) const {
    const FoldedKey key(name, length);
    const uint32_t h = key.hash();
    const uint16_t tag = static_cast<uint16_t>(h >> 16);
    for (size_t i = h & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      const Slot slot = slots_[i];
      if (slot.entry < 0) return -1;
      if (slot.tag == tag && keys_[slot.entry].same_words(key) &&
          (length <= 16 || equal_folded(names_[slot.entry], name, length)))
        return values_[slot.entry];
    }
  }

 private:
  // Many more slots than names, and small ones, so that the table stays in the first-level
  // cache and a name almost always settles at the first slot it probes: the tag from the
  // hash's upper bits rules out other names before their keys are read.
  static constexpr size_t kSlots = 4096;
  struct Slot {
    uint16_t tag;
    int16_t entry;  // index into keys_, -1 when empty
  };
  std::array<Slot, kSlots> slots_;
  std::array<FoldedKey, kMaxNames> keys_{};
  std::array<const char *, kMaxNames> names_{};
  std::array<int, kMaxNames> values_{};
  size_t count_ = 0;
};

}  // namespace res
