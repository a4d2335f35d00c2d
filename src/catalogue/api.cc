// SPDX-License-Identifier: MIT
// Exported aspect-class functions: thin forwarders to the lookups in aspect.cc.
#include "catalogue/catalogue.h"
#include "common/api.h"
#include "resolution.h"

RES_API int get_aspect_prio(uint32_t flags) {
  return res::aspect_prio(flags);
}

RES_API int get_aspect_prio_max(void) {
  return res::kAspectClasses;
}

RES_API const char *get_aspect_name(uint32_t flags) {
  return res::aspect_name(flags);
}

RES_API void get_aspect_numbers(int aspect, int *numerator, int *denominator) {
  res::aspect_numbers(aspect, numerator, denominator);
}
