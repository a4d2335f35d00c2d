// SPDX-License-Identifier: MIT
// The per-call frame of every channel query: a 1-based channel becomes a capture mode and an
// image source; the source's active set is read from the status cache anew at every call
// and checked against the loaded sets, falling back to the source's fallback set.
//
// Every query runs through these steps, so they are inline: a query should cost little more
// than its one status-cache read.
//
// The steps take a trace: the exported queries pass NoTrace, whose hooks are never called
// (each sits behind `if constexpr (Trace::kOn)`), so they pay nothing for it; the account of
// a query that resolutionctl gives (account/explain.h) passes one that writes down every step,
// and so tells what the very same code did.
#pragma once

#include <resolution.h>

#include <cerrno>
#include <cstring>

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

// The trace of the exported queries: nothing. A trace with kOn true has the hooks
//   active_set(source, read, error, value)  after the read of the source's ACTIVE_SET (error:
//                                           errno after a failed read)
//   asked(set_number)                       the set number the frame looks for
//   indexing()                              indexing mode: the composed set answers
//   chose(slot, fallback)                   the slot that answers, and whether it is the
//                                           source's fallback for a set that is not loaded
struct NoTrace {
  static constexpr bool kOn = false;
};
inline NoTrace &no_trace() {
  static NoTrace trace;
  return trace;
}

// Logs a failed read of a source's ACTIVE_SET.
void report_unread_active_set(int source);

// Overwrites *active with the source's ACTIVE_SET when the read succeeds; logs otherwise.
template <class Trace = NoTrace>
inline void read_active_set(int source, int *active, Trace &trace = no_trace()) {
  if constexpr (Trace::kOn) errno = 0;
  const bool read = read_active_set_value(source, active);
  if constexpr (Trace::kOn) trace.active_set(source, read, errno, *active);
  if (!read) report_unread_active_set(source);
}

// The 0-based slot of an image source's fallback set (a source without one of its own: source
// 0's); always a loaded set. Only valid while initialized.
inline int fallback_set(int source) {
  const vector<int> &fallbacks = loaded().fallback_sets;
  return fallbacks[source >= 0 && static_cast<size_t>(source) < fallbacks.size() ? source : 0];
}

// Logs a set that is not loaded, asked for by its number or Name.
void report_unknown_set();

// resolve_set() for the cases that log: a negative number, a set above kSetSlots or one that is not
// loaded.
int resolve_unusual_set(int set_number, int source);

// The 0-based set index for a 1-based set number (0 or less: the source's fallback set).
// Only valid while initialized.
template <class Trace = NoTrace>
inline int resolve_set(int set_number, int source, Trace &trace = no_trace()) {
  if constexpr (Trace::kOn) trace.asked(set_number);
  if (loaded().indexing_mode) {
    if constexpr (Trace::kOn) trace.indexing();
    return 0;
  }
  const int slot = loaded_slot_of_set(loaded(), set_number);
  if (slot >= 0) {
    if constexpr (Trace::kOn) trace.chose(slot, false);
    return slot;
  }
  const int fallback =
      set_number == 0 ? fallback_set(source) : resolve_unusual_set(set_number, source);
  if constexpr (Trace::kOn) trace.chose(fallback, true);
  return fallback;
}

// The slot of the set that max_resolution_of_named_set() answers from: the first slot
// carrying the Name (compared exactly) when it is loaded; the source's fallback set (logged)
// for a null, unknown or unloaded name. In indexing mode the composed set. The hook
// named(slot) tells which slot carried the Name (-1: none).
template <class Trace = NoTrace>
inline int name_to_set(const char *set_name, int source, bool *named,
                       Trace &trace = no_trace()) {
  *named = true;
  if (loaded().indexing_mode) {
    if constexpr (Trace::kOn) trace.indexing();
    return 0;
  }
  int carrier = -1;
  if (set_name != nullptr) {
    const LoadedSets &sets = loaded();
    for (int slot = 0; slot < kSetSlots; ++slot) {
      const char *name = sets.slots[slot].name.get();
      if (name == nullptr || std::strcmp(name, set_name) != 0) continue;
      carrier = slot;
      break;
    }
  }
  if constexpr (Trace::kOn) trace.named(carrier);
  if (is_loaded_set(loaded(), carrier)) {
    if constexpr (Trace::kOn) trace.chose(carrier, false);
    return carrier;
  }
  report_unknown_set();
  *named = false;
  const int fallback = fallback_set(source);
  if constexpr (Trace::kOn) trace.chose(fallback, true);
  return fallback;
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
template <class Trace = NoTrace>
inline Selection select_channel_list(int channel, Trace &trace = no_trace()) {
  init();
  const int source = channel_to_source(channel);
  int active = 0;
  read_active_set(source, &active, trace);
  // active + 1 in unsigned arithmetic: an ACTIVE_SET of INT_MAX must not overflow.
  const int set_index =
      resolve_set(static_cast<int>(static_cast<unsigned>(active) + 1u), source, trace);
  const int capture_mode = channel_to_capture_mode(channel, set_index);
  // channel_to_capture_mode() gives a capture mode the set has.
  const SetLists &lists = *loaded().slots[set_index].lists;
  return {set_index, capture_mode, &own_mode_list(lists, static_cast<size_t>(capture_mode))};
}

}  // namespace res
