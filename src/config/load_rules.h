// SPDX-License-Identifier: MIT
// The limits and counting rules that loading applies to the configuration values, as pure
// functions, so that whatever checks a configuration reads the values as loading does.
#pragma once

#include <glib.h>

#include "config/state.h"
#include "config/string_split.h"

namespace res {

// The image sources that loading counts for a NumberOfImageSources it read: the value
// itself within 1..kMaxImageSources, otherwise one.
constexpr int counted_image_sources(int configured) {
  return configured < 1 || configured > kMaxImageSources ? 1 : configured;
}

// The set groups that loading reads for a NumberOfResolutionSets it read: the value clamped
// to 1..kSetSlots.
constexpr int counted_set_groups(int configured) {
  return configured > kSetSlots ? kSetSlots : configured < 1 ? 1 : configured;
}

// The capture-mode items of a Resolutions, HiddenResolutions or Default value: one more than
// its ';' bytes (an empty value is one empty item).
inline int capture_mode_items(const char *value) {
  int items = 1;
  for (const char *p = value; *p; ++p)
    if (*p == ';') ++items;
  return items;
}

// Whether a set's item counts let the list builder build it: Resolutions and
// HiddenResolutions have the same count, and Default that count or exactly one.
constexpr bool item_counts_agree(int visible, int hidden, int defaults) {
  return visible == hidden && (defaults == visible || defaults <= 1);
}

// Whether a set that reaches the list builder becomes every image source's fallback set,
// given how many reached it before: the first one does, whether the builder then builds it
// or rejects it (a rejected fallback set makes initialization fail).
constexpr bool takes_fallback(int sets_built_before) { return sets_built_before == 0; }

// Whether one item of RESOLUTIONSET names set number n: the number as decimal text, ASCII
// case ignored, nothing trimmed.
inline bool item_names_set(const char *item, int n) {
  char text[16];
  g_snprintf(text, sizeof text, "%d", n);
  return g_ascii_strcasecmp(item, text) == 0;
}

// Whether set number n passes the allowed-sets filter: an item of RESOLUTIONSET split at ','
// names it. No items (an empty RESOLUTIONSET is not split) allow every set.
inline bool is_allowed_set(const Split &allowed, int n) {
  if (allowed.size() == 0) return true;
  for (int i = 0; i < allowed.size(); ++i)
    if (item_names_set(allowed[i], n)) return true;
  return false;
}

}  // namespace res
