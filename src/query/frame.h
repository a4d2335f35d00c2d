// The per-call frame of every channel query: a 1-based channel becomes a capture mode and an
// image source; the source's active set is read from the status cache anew at every call
// and checked against the loaded sets, falling back to the source's fallback set.
//
// Every query runs through these steps, so they are inline: a query should cost little more
// than its one status-cache read.
#pragma once

#include <resolution.h>

#include "config/init.h"
#include "config/state.h"
#include "scache/records.h"

namespace res {

// The loaded state; only valid while initialized.
inline const LoadedSets &loaded() { return *state().loaded; }

// 0 unless multiple capture modes are on; then channel - 1 when it lies below the number of
// image sources, else 0.
inline int channel_to_source(int channel) {
  const LoadedSets &s = loaded();
  if (s.multi_capture_modes == 0) return 0;
  const int index = static_cast<int>(static_cast<unsigned>(channel) - 1u);
  return index >= 0 && index < s.num_sources ? index : 0;
}

// Logs a failed read of a source's ACTIVE_SET.
void report_unread_active_set(int source);

// Overwrites *active with the source's ACTIVE_SET when the read succeeds; logs otherwise.
inline void read_active_set(int source, int *active) {
  if (!read_active_set_value(source, active)) report_unread_active_set(source);
}

// The 0-based slot of an image source's fallback set (a source without one of its own: source
// 0's); always a loaded set. Only valid while initialized.
inline int fallback_set(int source) {
  const vector<int> &fallbacks = loaded().fallback_sets;
  return fallbacks[source >= 0 && static_cast<size_t>(source) < fallbacks.size() ? source : 0];
}

// resolve_set() for the cases that log: a negative number, a set above kSetSlots or one that is not
// loaded.
int resolve_unusual_set(int set_number, int source);

// The 0-based set index for a 1-based set number (0 or less: the source's fallback set).
// Only valid while initialized.
inline int resolve_set(int set_number, int source) {
  if (loaded().indexing_mode) return 0;
  const int slot = loaded_slot_of_set(loaded(), set_number);
  if (slot >= 0) return slot;
  if (set_number == 0) return fallback_set(source);
  return resolve_unusual_set(set_number, source);
}

// The capture mode of a channel in a 0-based set index: channel - 1 when it lies below that
// set's own number of capture modes, else 0. Sets may configure different numbers of capture
// modes, so the count is always the one of the set that answers. The set must be loaded.
inline int channel_to_capture_mode(int channel, int set_index) {
  const SetLists &lists = *loaded().slots[set_index].lists;
  const int index = static_cast<int>(static_cast<unsigned>(channel) - 1u);
  return index >= 0 && static_cast<size_t>(index) < lists.modes.size() ? index : 0;
}

// The list of a 0-based set index for a capture mode; the set must be loaded.
inline const ModeList &set_mode_list(int set_index, int capture_mode) {
  return mode_list(*loaded().slots[set_index].lists, capture_mode);
}

// The list that answers a channel query, and where it comes from.
struct Selection {
  int set_index;         // 0-based slot of the set that answers; always a loaded set
  int capture_mode;      // the set's capture mode for the channel; a valid index of its lists
  const ModeList *list;  // that capture mode's list; never null
};

// Initializes, then selects the channel's list in its source's active set.
inline Selection select_channel_list(int channel) {
  init();
  const int source = channel_to_source(channel);
  int active = 0;
  read_active_set(source, &active);
  // active + 1 in unsigned arithmetic: an ACTIVE_SET of INT_MAX must not overflow.
  const int set_index = resolve_set(static_cast<int>(static_cast<unsigned>(active) + 1u), source);
  const int capture_mode = channel_to_capture_mode(channel, set_index);
  // channel_to_capture_mode() gives a capture mode the set has.
  const SetLists &lists = *loaded().slots[set_index].lists;
  return {set_index, capture_mode, &own_mode_list(lists, static_cast<size_t>(capture_mode))};
}

}  // namespace res
