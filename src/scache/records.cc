// SPDX-License-Identifier: MIT
#include "scache/records.h"

#include <glib.h>
#include <statuscache.h>

#include <cstring>

namespace res {

void format_many_digit_source_group(char (&group)[kGroupNameSize], int source) {
  static constexpr char kPrefix[] = "RESOLUTIONS_IS";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  std::memcpy(group, kPrefix, kPrefixLength);
  size_t pos = kPrefixLength;
  unsigned value = static_cast<unsigned>(source);
  if (source < 0) {
    group[pos++] = '-';
    value = 0u - value;
  }
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) group[pos++] = digits[--n];
  group[pos] = '\0';
}

bool read_allowed_sets(char (&value)[kAllowedSetsSize]) {
  scache_param param = {"RESOLUTIONSET", sizeof value, value, 0};
  scache_param *params[] = {&param, nullptr};
  const bool read = sc_get_group(kAllowedSetsGroup, params, 0) == 1;
  // The value is split as a C string: end it within the buffer whatever the cache wrote.
  value[sizeof value - 1] = '\0';
  return read;
}

int read_source_maximum_count(int source, int *width, int *height) {
  char group[kGroupNameSize];
  format_source_group(group, source);
  int32_t active = 0, w = 0, h = 0;
  scache_param p_active = {"ACTIVE_SET", sizeof active, &active, 0};
  scache_param p_width = {"MAX_WIDTH", sizeof w, &w, 1};
  scache_param p_height = {"MAX_HEIGHT", sizeof h, &h, 1};
  scache_param *params[] = {&p_active, &p_width, &p_height, nullptr};
  const int count = sc_get_group(group, params, 0);
  if (count != 3) return count;
  *width = w;
  *height = h;
  return count;
}

}  // namespace res
