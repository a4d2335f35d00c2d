// SPDX-License-Identifier: MIT
#include "query/frame.h"

#include "common/log.h"
#include "scache/records.h"

namespace res {

void report_unread_active_set(int source) {
  char group[kGroupNameSize];
  format_source_group(group, source);
  log(LOG_ERR, "Could not read resolution parameters.");
  log(LOG_ERR, "Source = %d, group = %s", source, group);
}

void report_unknown_set() { log(LOG_WARNING, "invalid resolution set"); }

int resolve_unusual_set(int set_number, int source) {
  if (set_number < 0) {
    // A negative number names no set; it is reported as an invalid capture mode, and the
    // source's fallback set answers without a check of its own: initialization only succeeds
    // with every source's fallback set loaded.
    log(LOG_WARNING, "invalid capture mode");
    return fallback_set(source);
  }
  log(LOG_WARNING, "invalid resolution set");
  return fallback_set(source);
}

}  // namespace res
