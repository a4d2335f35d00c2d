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

namespace res {

constexpr int kSetSlots = 9;

// One capture mode's resolution list: entries in catalogue order, then the terminator (an
// all-zero entry whose name is NULL). Entry names point into the catalogue.
struct ModeList {
  vector<resolution_entry> entries;

  const resolution_entry *data() const noexcept { return entries.data(); }
  // Entries without the terminator.
  size_t size() const noexcept { return entries.size() - 1; }
};

// The lists and default names of one resolution set, one of each per capture mode.
struct SetLists {
  vector<ModeList> modes;    // never empty
  vector<CString> defaults;  // same length as modes; default names as configured
};

// One of the nine set slots; set number N lives in slot N - 1.
struct SetSlot {
  GChars name;            // the set's Name; may exist without lists
  Owned<SetLists> lists;  // null while the set is not loaded
};

// Everything initialization loads; published whole when initialization completes.
struct LoadedSets {
  SetSlot slots[kSetSlots];
  vector<int> fallback_sets;  // per image source: the slot of its fallback set
};

struct State {
  gsize init_guard = 0;  // 0 not initialized, 1 initialized (GLib one-time word)
  int num_sources = 0;
  int indexing_mode = 0;
  int multi_capture_modes = 0;
  // Capture modes of the last set built; channels map to capture modes below it.
  int capture_mode_count = 1;
  char allowed_sets_value[26] = {};
  Owned<LoadedSets> loaded;
};

// The one state of the process. Never destroyed, so that threads still querying while the
// process exits never see it torn down.
State &state();

// A slot is a loaded set when its lists exist.
inline bool is_loaded_set(const LoadedSets &loaded, int slot) {
  return slot >= 0 && slot < kSetSlots && loaded.slots[slot].lists != nullptr;
}

// The list of a loaded set for a capture mode. A set that has fewer capture modes than asked
// for answers from its capture mode 0, as an out-of-range channel does.
inline const ModeList &mode_list(const SetLists &lists, int capture_mode) {
  size_t m = capture_mode >= 0 && static_cast<size_t>(capture_mode) < lists.modes.size()
                 ? static_cast<size_t>(capture_mode)
                 : 0;
  return lists.modes[m];
}

// The default name of a set for a capture mode, chosen like mode_list().
inline const char *mode_default(const SetLists &lists, int capture_mode) {
  size_t m = capture_mode >= 0 && static_cast<size_t>(capture_mode) < lists.defaults.size()
                 ? static_cast<size_t>(capture_mode)
                 : 0;
  return lists.defaults[m].get();
}

// An empty resolution list (only the terminator), for answers that have no list.
const resolution_entry *empty_list();

}  // namespace res
