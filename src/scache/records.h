// The shared records this library keeps in the device's status cache:
//   "RESOLUTIONS_IS<source>"   ACTIVE_SET (0-based set index), MAX_WIDTH, MAX_HEIGHT
//   "RESOLUTIONS_ALLOWED_SETS" RESOLUTIONSET (allowed set numbers, "1,3")
#pragma once

#include <cstdint>

namespace res {

constexpr int kGroupNameSize = 32;
constexpr int kAllowedSetsSize = 26;
constexpr const char *kAllowedSetsGroup = "RESOLUTIONS_ALLOWED_SETS";

// "RESOLUTIONS_IS<source>" into a 32-byte buffer.
void format_source_group(char (&group)[kGroupNameSize], int source);

// sc_get_group of RESOLUTIONSET into value; true when exactly that one parameter was read.
// The value always ends with a NUL within the buffer: a status cache that fills all of it
// loses the last byte instead of leaving the value open-ended.
bool read_allowed_sets(char (&value)[kAllowedSetsSize]);

// sc_get_group of ACTIVE_SET of a source's group; *value is written only on success.
bool read_active_set_value(int source, int *value);

// sc_get_group of the source's three parameters; true only when all three were read.
bool read_source_maximum(int source, int *width, int *height);

}  // namespace res
