// SPDX-License-Identifier: MIT
// Loading without ending the process, for the programs that show or check a configuration.
// Internal archive only: a device process loads through init().
#include <utility>

#include "account/tool_load.h"

namespace res {

bool load_without_exit(RecordSource records) {
  reset_state();
  Owned<LoadedSets> loaded = make_owned<LoadedSets>();
  if (!load_with_account(*loaded, last_load_account_to_write(), records)) return false;
  publish(std::move(loaded));
  __atomic_store_n(&state().init_guard, 1, __ATOMIC_RELEASE);
  return true;
}

}  // namespace res
