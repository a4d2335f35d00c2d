// SPDX-License-Identifier: MIT
#include "account/inspection.h"

#include "account/load_account.h"

namespace res {

StateSummary inspect_state() {
  const State &s = state();
  StateSummary summary = {};
  summary.initialized = __atomic_load_n(&s.init_guard, __ATOMIC_ACQUIRE) != 0;
  summary.capture_modes = 1;
  summary.allowed_sets_value = "";
  if (s.loaded) {
    summary.indexing_mode = s.loaded->indexing_mode != 0;
    summary.multi_capture_modes = s.loaded->multi_capture_modes != 0;
    summary.image_sources = s.loaded->num_sources;
    // The account of the load that made the state (a device process's own load has none).
    const LoadAccount &account = last_load_account();
    if (account.published == &*s.loaded) summary.allowed_sets_value = account.allowed_sets_value;
    summary.fallback_sources = static_cast<int>(s.loaded->fallback_sets.size());
    for (int slot = 0; slot < kSetSlots; ++slot) {
      const SetSlot &set = s.loaded->slots[slot];
      summary.sets[slot].name = set.name.get();
      if (!set.lists) continue;
      // Sets are built in slot order: the last one loaded was built last.
      summary.sets[slot].capture_modes = static_cast<int>(set.lists->modes.size());
      summary.capture_modes = summary.sets[slot].capture_modes;
    }
  }
  return summary;
}

}  // namespace res
