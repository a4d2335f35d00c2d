// Loading without ending the process, for the programs that show or check a configuration.
// Internal archive only: a device process loads through init().
#include <utility>

#include "config/init.h"

namespace res {

bool load_without_exit() {
  State &s = state();
  s.loaded.reset();
  s.num_sources = 0;
  s.indexing_mode = 0;
  s.multi_capture_modes = 0;
  s.capture_mode_count = 1;
  s.allowed_sets_value[0] = '\0';
  __atomic_store_n(&s.init_guard, 0, __ATOMIC_RELEASE);
  Owned<LoadedSets> loaded = make_owned<LoadedSets>();
  if (!load_configuration(*loaded)) return false;
  publish(std::move(loaded));
  __atomic_store_n(&s.init_guard, 1, __ATOMIC_RELEASE);
  return true;
}

}  // namespace res
