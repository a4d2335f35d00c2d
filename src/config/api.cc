// SPDX-License-Identifier: MIT
// Exported lifecycle functions.
#include "common/api.h"
#include "config/init.h"

RES_API void libs_resolution_init(void) {
  res::init();
}

RES_API void libs_resolution_free(void) {
  res::free_state();
}

// Only reads the guard, so asking never triggers a load.
RES_API int libs_resolution_is_initialized(void) {
  return __atomic_load_n(&res::state().init_guard, __ATOMIC_ACQUIRE) != 0 ? 1 : 0;
}

// Loads the configuration if needed; init() ends the process on failure, so loaded can be
// dereferenced unchecked.
RES_API int libs_resolution_is_indexing_mode_resolution(void) {
  res::init();
  return res::state().loaded->indexing_mode != 0 ? 1 : 0;
}
