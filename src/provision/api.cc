// SPDX-License-Identifier: MIT
// Exported provisioning functions.
#include "common/api.h"
#include "provision/provision.h"
#include "resolution.h"

RES_API int libs_resolution_fill_cache(int sources, const int *sets) {
  return res::fill_cache(sources, sets);
}

RES_API int libs_resolution_fill_max_resolution_cache(int sources, const resolution_size *sizes) {
  return res::fill_max_resolution_cache(sources, sizes);
}

RES_API void libs_resolution_fill_allowed_resolution_sets_cache(void) {
  res::fill_allowed_resolution_sets_cache();
}
