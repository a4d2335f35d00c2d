// SPDX-License-Identifier: MIT
// What programs that show or check a configuration (resolutionctl, fuzz targets) read of the
// process state, so that they need not know its layout. Queries never use it.
#pragma once

#include "config/state.h"

namespace res {

// One set slot as loaded.
struct SetSummary {
  const char *name;   // the set's Name, or null; valid until the state is released
  int capture_modes;  // 0 while the set is not loaded
};

struct StateSummary {
  bool initialized;
  bool indexing_mode;
  bool multi_capture_modes;
  int image_sources;     // 0 before a load
  int fallback_sources;  // image sources that have a fallback set; all of them once loaded
  int capture_modes;     // of the last set loaded
  // RESOLUTIONSET as the load_without_exit() that made the state read it ("" allows every
  // set, and after any other load); points into its account, which is never freed.
  const char *allowed_sets_value;
  SetSummary sets[kSetSlots];  // set number N in sets[N - 1]; all null and 0 when not loaded
};

// What the process has loaded; never loads. Takes no lock: call it while no other thread
// loads or frees.
StateSummary inspect_state();

}  // namespace res
