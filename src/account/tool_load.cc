// SPDX-License-Identifier: MIT
// Loading without ending the process, for the programs that show or check a configuration.
// Internal archive only: a device process loads through init().
#include <utility>

#include "account/tool_load.h"

namespace res {

bool load_without_exit(RecordSource records) {
  reset_state();
  Owned<LoadedSets> loaded = make_owned<LoadedSets>();
  LoadAccount &account = last_load_account_to_write();
  if (!load_with_account(*loaded, account, records)) return false;
  account.published = loaded.get();
  publish(std::move(loaded));
  __atomic_store_n(&state().init_guard, 1, __ATOMIC_RELEASE);
  return true;
}

}  // namespace res
