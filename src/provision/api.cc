// SPDX-License-Identifier: MIT
// Exported provisioning functions: the bodies of provision/provision_steps.h without a trace.
#include "common/api.h"
#include "provision/provision_steps.h"
#include "resolution.h"

// Forwards to the template bodies; both per-source calls write the same groups, so a later write
// replaces earlier values.
RES_API int libs_resolution_fill_cache(int sources, const int *sets) {
  return res::fill_cache(sources, sets, res::no_provision_trace());
}

// A size missing from maxresolution.conf is still written, but the result is 0.
RES_API int libs_resolution_fill_max_resolution_cache(int sources, const resolution_size *sizes) {
  return res::fill_max_resolution_cache(sources, sizes, res::no_provision_trace());
}

// Fills the one process-wide window, so calls must not overlap.
RES_API void libs_resolution_fill_allowed_resolution_sets_cache(void) {
  res::fill_allowed_resolution_sets_cache(res::no_provision_trace());
}
