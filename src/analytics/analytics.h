// SPDX-License-Identifier: MIT
// Reduced image sizes for the device's video analytics and motion detection, derived from
// the resolutions a channel offers.
#pragma once

#include <cstdint>

namespace res {

struct Selection;

struct AnalyticsSize {
  int width;
  int height;
};

// Analytics image size for a budget of `pixels` (width x height) from a head resolution of
// head_width x head_height: a sixteenth of the head in each dimension below the budget of
// that size, the cap (a quarter of the head, or the head's aspect fitted into 720 x 576) once
// the budget reaches the cap's area, and in between a size of the head's aspect whose area
// is close to the budget, in multiples of 4. Pure; head sizes are those of the catalogue.
AnalyticsSize analytics_size(int32_t head_width, int32_t head_height, int pixels);

// lround() of a float that is neither negative nor above 2^62: the nearest integer, halves
// away from zero. The library computes it itself (as sqrtf(), with -fno-math-errno a single
// instruction), so that no process loads libm.so.6 for it.
int64_t round_half_away(float x);

// analytics_size() for the first entry (hidden or not) of the channel's list. Stores through
// each pointer that is not null.
void analytics_resolution(int *width, int *height, int pixels, int channel);
// The same for the list of a selection that the caller made (query/frame.h), so that an
// account of the query and its answer come from one read of the status cache.
AnalyticsSize analytics_of(const Selection &selection, int pixels);

// "WxH" of the motion-detection size (both in 45..100) derived from channel 1's list, newly
// allocated with malloc(); the caller releases it with free().
char *motion_detection_resolution();
// The same from a selection's list and its default: one read of ACTIVE_SET for both.
char *motion_detection_of(const Selection &selection);

}  // namespace res
