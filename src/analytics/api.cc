// SPDX-License-Identifier: MIT
// Exported analytics and motion-detection sizes.
#include "common/api.h"

#include "analytics/analytics.h"
#include "resolution.h"

RES_API int get_analytics_resolution_channel(int *width, int *height, int pixels, int channel) {
  res::analytics_resolution(width, height, pixels, channel);
  // Unconditional: an empty list also returns 1, with 0 x 0 stored.
  return 1;
}

RES_API int get_analytics_resolution(int *width, int *height, int pixels) {
  // Channel 1 is also the one whose list motion detection searches.
  res::analytics_resolution(width, height, pixels, 1);
  return 1;
}

RES_API char *resolution_motion_detection_resolution(void) {
  // Each call allocates a new text, so every result needs its own free().
  return res::motion_detection_resolution();
}
