#include "query/frame.h"

#include "common/log.h"
#include "config/init.h"
#include "scache/records.h"

namespace res {

int channel_to_capture_mode(int channel) {
  int index = static_cast<int>(static_cast<unsigned>(channel) - 1u);
  return index >= 0 && index < state().capture_mode_count ? index : 0;
}

int channel_to_source(int channel) {
  const State &s = state();
  if (s.multi_capture_modes == 0) return 0;
  int index = static_cast<int>(static_cast<unsigned>(channel) - 1u);
  return index >= 0 && index < s.num_sources ? index : 0;
}

void read_active_set(int source, int *active) {
  if (read_active_set_value(source, active)) return;
  char group[kGroupNameSize];
  format_source_group(group, source);
  log(LOG_ERR, "Could not read resolution parameters.");
  log(LOG_ERR, "Source = %d, group = %s", source, group);
}

int resolve_set(int set_number, int source) {
  const LoadedSets &sets = loaded();
  const int fallback = sets.fallback_sets[source < static_cast<int>(sets.fallback_sets.size()) ? source : 0];
  int candidate;
  if (state().indexing_mode) {
    candidate = 0;
  } else if (set_number <= 0) {
    if (set_number < 0) log(LOG_WARNING, "invalid capture mode");
    candidate = fallback;
  } else {
    candidate = set_number - 1;
  }
  if (candidate > kSetSlots - 1) {
    log(LOG_WARNING, "invalid resolution set");
    return fallback;
  }
  if (is_loaded_set(sets, candidate)) return candidate;
  log(LOG_WARNING, "invalid resolution set");
  return fallback;
}

const ModeList &set_mode_list(int set_index, int capture_mode) {
  return mode_list(*loaded().slots[set_index].lists, capture_mode);
}

Selection select_channel_list(int channel) {
  init();
  const int capture_mode = channel_to_capture_mode(channel);
  const int source = channel_to_source(channel);
  int active = 0;
  read_active_set(source, &active);
  // active + 1 in unsigned arithmetic: an ACTIVE_SET of INT_MAX must not overflow.
  const int set_index = resolve_set(static_cast<int>(static_cast<unsigned>(active) + 1u), source);
  return {set_index, capture_mode, &set_mode_list(set_index, capture_mode)};
}

}  // namespace res
