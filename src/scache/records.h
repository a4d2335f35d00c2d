// SPDX-License-Identifier: MIT
// The shared records this library keeps in the device's status cache:
//   "RESOLUTIONS_IS<source>"   ACTIVE_SET (0-based set index), MAX_WIDTH, MAX_HEIGHT
//   "RESOLUTIONS_ALLOWED_SETS" RESOLUTIONSET (allowed set numbers, "1,3")
#pragma once

#include <statuscache.h>

#include <cstdint>
#include <cstring>

namespace res {

constexpr int kGroupNameSize = 32;
constexpr int kAllowedSetsSize = 26;
constexpr const char *kAllowedSetsGroup = "RESOLUTIONS_ALLOWED_SETS";

// format_source_group() for a source outside 0..9.
void format_many_digit_source_group(char (&group)[kGroupNameSize], int source);

// "RESOLUTIONS_IS<source>" into a 32-byte buffer. Formatted by hand and inline: every query
// formats its source's group name, and a printf costs about as much as the status-cache read
// itself.
inline void format_source_group(char (&group)[kGroupNameSize], int source) {
  if (source < 0 || source >= 10) {  // one digit: the image sources of nearly every device
    format_many_digit_source_group(group, source);
    return;
  }
  static constexpr char kPrefix[] = "RESOLUTIONS_IS";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  std::memcpy(group, kPrefix, kPrefixLength);
  group[kPrefixLength] = static_cast<char>('0' + source);
  group[kPrefixLength + 1] = '\0';
}

// sc_get_group of RESOLUTIONSET into value; true when exactly that one parameter was read.
// The value always ends with a NUL within the buffer: a status cache that fills all of it
// loses the last byte instead of leaving the value open-ended.
bool read_allowed_sets(char (&value)[kAllowedSetsSize]);

// sc_get_group of ACTIVE_SET of a source's group; *value is written only on success. Inline:
// every query makes this one read.
inline bool read_active_set_value(int source, int *value) {
  char group[kGroupNameSize];
  format_source_group(group, source);
  int32_t active = 0;
  scache_param param = {"ACTIVE_SET", sizeof active, &active, 0};
  scache_param *params[] = {&param, nullptr};
  if (sc_get_group(group, params, 0) != 1) return false;
  *value = active;
  return true;
}

// sc_get_group of the source's three parameters: what it returned (3 when all three were
// read, and only then are *width and *height written).
int read_source_maximum_count(int source, int *width, int *height);

}  // namespace res
