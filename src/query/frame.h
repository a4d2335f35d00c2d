// The per-call frame of every channel query: a 1-based channel becomes a capture mode and an
// image source; the source's active set is read from the status cache anew at every call
// and checked against the loaded sets, falling back to the source's fallback set.
#pragma once

#include <resolution.h>

#include "config/state.h"

namespace res {

// channel - 1 when it lies below the capture-mode count, else 0.
int channel_to_capture_mode(int channel);
// 0 unless multiple capture modes are on; then channel - 1 when it lies below the number of
// image sources, else 0.
int channel_to_source(int channel);
// Overwrites *active with the source's ACTIVE_SET when the read succeeds; logs otherwise.
void read_active_set(int source, int *active);
// The 0-based set index for a 1-based set number (0 or less: the source's fallback set).
// Only valid while initialized.
int resolve_set(int set_number, int source);

struct Selection {
  int set_index;
  int capture_mode;
  const ModeList *list;
};

// Initializes, then selects the channel's list in its source's active set.
Selection select_channel_list(int channel);

// The list of a 0-based set index for a capture mode; the set must be loaded.
const ModeList &set_mode_list(int set_index, int capture_mode);

// The loaded state; only valid while initialized.
inline const LoadedSets &loaded() { return *state().loaded; }

inline bool initialized() {
  return __atomic_load_n(&state().init_guard, __ATOMIC_ACQUIRE) != 0;
}

}  // namespace res
