// SPDX-License-Identifier: MIT
// Analytics image size: a reduced size of a channel's widest resolution that fits a pixel
// budget.
//
// All arithmetic is signed 32-bit with truncating division, as the analytics processes that
// consume these sizes expect them to the pixel, except the one product pixels x H, which is
// computed in 64 bits, and the square root, which is single precision. With the catalogue's
// sizes no 32-bit intermediate overflows: W x H is at most 10240 x 2560, W x 576 and H x 720
// stay below 8 million, and the budget fit only runs for budgets below the cap's area
// (at most 720 x 576).
#include "analytics/analytics.h"

#include "query/queries.h"

namespace res {
namespace {

// The quarter size still fits into 720 x 576 up to these head sizes (2883 / 4 = 720,
// 2307 / 4 = 576); larger heads get their aspect fitted into 720 x 576 instead.
constexpr int32_t kQuarterMaxWidth = 2883;
constexpr int32_t kQuarterMaxHeight = 2307;
constexpr int32_t kCapWidth = 720;
constexpr int32_t kCapHeight = 576;

// An odd number goes up by one, an even one stays.
int32_t even_up(int32_t v) { return (v + 1) & ~1; }

// The nearest multiple of 4; a remainder of exactly 2 goes up.
int32_t four_align(int32_t v) { return (v + 2) & ~3; }

AnalyticsSize cap_of(int32_t w, int32_t h) {
  if (h <= kQuarterMaxHeight && w <= kQuarterMaxWidth) return {w / 4, h / 4};
  // At least as wide as 5:4: the width fills 720; otherwise the height fills 576.
  if (w * kCapHeight >= h * kCapWidth) return {kCapWidth, even_up((h * kCapWidth) / w)};
  return {even_up((w * kCapHeight) / h), kCapHeight};
}

// The size of the head's aspect whose area is close to the budget: height first, from
// sqrt(pixels x H / W), then the width that the budget leaves for it.
AnalyticsSize budget_fit(int32_t w, int32_t h, int32_t pixels) {
  // pixels x H / W rounded to the nearest integer, halves up, in 64 bits.
  const int64_t q = (static_cast<int64_t>(pixels) * h + w / 2) / w;
  const float root = __builtin_sqrtf(static_cast<float>(q));
  // For every catalogue head the rounded root is at least 4
  // (the budget is at least W x H / 256 here, so the root is at least about H / 16, and the
  // lowest catalogue height is 50), which keeps the division below safe.
  const int32_t height = four_align(static_cast<int32_t>(round_half_away(root)));
  const int32_t width = four_align((pixels + height / 2) / height);
  return {width, height};
}

}  // namespace

int64_t round_half_away(float x) {
  const int64_t whole = static_cast<int64_t>(x);
  // Exact: below 2^23 whole <= x <= 2 x whole (or whole is 0), above it x is whole.
  return x - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
}

AnalyticsSize analytics_size(int32_t head_width, int32_t head_height, int pixels) {
  const int32_t w = head_width;
  const int32_t h = head_height;
  // Floor: budgets below a sixteenth in each dimension, negative ones included. An empty
  // list (0 x 0) gives 0 x 0 for every budget: its floor and its cap are both 0 x 0, so the
  // budget fit, which divides by W, never sees it.
  if (pixels < (w * h) / 256) return {w / 16, h / 16};
  const AnalyticsSize cap = cap_of(w, h);
  if (pixels >= cap.width * cap.height) return cap;
  return budget_fit(w, h, pixels);
}

AnalyticsSize analytics_of(const Selection &selection, int pixels) {
  // The head is the list's first entry, hidden or not. The list is never null: a set that
  // lacks the channel's capture mode answers from its capture mode 0, so "no list" can only
  // show up as an empty one, whose terminator yields 0 x 0 like any empty list.
  const resolution_entry &head = *selection.list->data();
  return analytics_size(static_cast<int32_t>(head.width), static_cast<int32_t>(head.height),
                        pixels);
}

void analytics_resolution(int *width, int *height, int pixels, int channel) {
  const AnalyticsSize size = analytics_of(select_channel_list(channel), pixels);
  if (width != nullptr) *width = size.width;
  if (height != nullptr) *height = size.height;
}

}  // namespace res
