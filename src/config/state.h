// SPDX-License-Identifier: MIT
// The process-wide state of the library: the loaded resolution sets, per image source the
// fallback set, and the configuration switches read at initialization.
//
// Lifecycle: not initialized -> (libs_resolution_init, once per process) -> initialized ->
// (libs_resolution_free) -> not initialized. Between initialization and free the state is
// read-only, so queries read it without a lock.
#pragma once

#include <glib.h>
#include <resolution.h>

#include "common/alloc.h"
#include "common/glib_util.h"
#include "config/limits.h"
#include "config/mode_list.h"
#include "scache/records.h"

namespace res {

// One of the kSetSlots set slots; set number N lives in slot N - 1.
struct SetSlot {
  GChars name;            // the set's Name; may exist without lists
  Owned<SetLists> lists;  // null while the set is not loaded
};

// Everything initialization loads, the header switches of resolution.conf included; made
// afresh by every load and published whole when it completes, so nothing read before it (a
// provisioning call's look at resolution.conf, an earlier load) can leak into it. Only what
// the queries read: how the load came to it is the load account's (account/load_account.h),
// which a device process never has.
struct LoadedSets {
  int num_sources = 0;
  int indexing_mode = 0;        // IndexingMode is "Resolution"
  int multi_capture_modes = 0;  // MultiCaptureModesSupported; stays 0 in indexing mode
  SetSlot slots[kSetSlots];
  vector<int> fallback_sets;  // per image source: the slot of its fallback set
};

// Holds the loaded sets for the state. It has no destructor on purpose: the state lives as long
// as the process, threads may still query while the process exits, and an object with a
// destructor at namespace scope makes the shared library register that destructor when it is
// loaded. The sets it holds are released by reset(), which free_state() calls.
class LoadedSetsHolder {
 public:
  constexpr LoadedSetsHolder() = default;
  LoadedSetsHolder(const LoadedSetsHolder &) = delete;
  LoadedSetsHolder &operator=(const LoadedSetsHolder &) = delete;

  // Releases what it holds and takes `sets` (null: holds nothing).
  void reset(Owned<LoadedSets> sets = nullptr) noexcept {
    Owned<LoadedSets> released(sets_);
    sets_ = sets.release();
  }
  explicit operator bool() const noexcept { return sets_ != nullptr; }
  const LoadedSets &operator*() const noexcept { return *sets_; }
  const LoadedSets *operator->() const noexcept { return sets_; }

 private:
  LoadedSets *sets_ = nullptr;
};

// Constant-initialized and trivially destructible: nothing of it runs when the library is
// loaded or when the process exits.
struct State {
  gsize init_guard = 0;  // 0 not initialized, 1 initialized (GLib one-time word)
  LoadedSetsHolder loaded;  // what the last load published; null while not initialized
};

// The one state of the process (config/state.cc). Never destroyed, so that threads still
// querying while the process exits never see it torn down. Hidden: every query reads it, so
// it is reached without the global offset table.
__attribute__((visibility("hidden"))) extern State g_state;
inline State &state() { return g_state; }

// Whether initialization has completed and no release has followed. An acquire read: once
// true, everything initialization loaded is visible to the caller.
inline bool initialized() {
  return __atomic_load_n(&state().init_guard, __ATOMIC_ACQUIRE) != 0;
}

// A slot is a loaded set when its lists exist.
inline bool is_loaded_set(const LoadedSets &loaded, int slot) {
  return slot >= 0 && slot < kSetSlots && loaded.slots[slot].lists != nullptr;
}

// The slot of a 1-based set number when that set is loaded, else -1.
inline int loaded_slot_of_set(const LoadedSets &loaded, int set_number) {
  const int slot = slot_of_set(set_number);
  return is_loaded_set(loaded, slot) ? slot : -1;
}

// An empty resolution list (only the terminator), for answers that have no list.
const resolution_entry *empty_list();

}  // namespace res
