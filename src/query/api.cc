// SPDX-License-Identifier: MIT
// Exported channel queries.
#include "common/api.h"
#include "query/queries.h"

// Forwards the exported C entry points to the queries in namespace res, which hold all the logic.
// Queries without a set argument select a list through the source's active set, read again on each
// call, so two calls in a row can answer from different sets. Those that take a set number or name
// skip that read. Returned list pointers refer to the loaded lists themselves, while the text of
// get_resolutions_string() is a fresh copy.
RES_API const resolution_entry *get_resolution_list_all(int channel) {
  return res::resolution_list(channel);
}

RES_API const resolution_entry *get_resolution_list(int channel) {
  return res::resolution_list(channel);
}

// Does not initialize: before initialization it returns an empty list. Set 0 quietly selects the
// source's fallback set, while a negative or unloaded number also logs a warning.
RES_API const resolution_entry *get_resolution_list_r(int set, int channel) {
  return res::resolution_list_r(set, channel);
}

RES_API resolution_entry check_resolution(const char *name, int, int channel) {
  return *res::find_entry(channel, name, 0);
}

RES_API const resolution_entry *check_resolution_type_flags(const char *name, uint32_t flags, int,
                                                            int channel) {
  return res::find_entry(channel, name, flags);
}

RES_API const resolution_entry *check_resolution_flags(const char *name, uint32_t flags,
                                                       int channel) {
  return res::find_entry(channel, name, flags);
}

RES_API int libs_resolution_is_resolution_available(int channel, const char *name) {
  return res::is_resolution_available(channel, name);
}

RES_API int libs_resolution_is_resolution_for_all_codecs(int channel, const char *name) {
  return res::is_resolution_for_all_codecs(channel, name);
}

// The caller owns the returned copy, so changing it leaves the text cached on the list intact.
RES_API char *get_resolutions_string(int channel, uint32_t options) {
  return res::resolutions_string(channel, options);
}

// Tests one read of source 0's active set and does not trigger initialization.
RES_API int libs_resolution_is_ready(void) {
  return res::is_ready();
}

RES_API void get_max_resolution_r(uint32_t *width, uint32_t *height, int set, int channel) {
  res::max_resolution_r(width, height, set, channel, false);
}

// Writes 0 x 0 when every entry is hidden, since the scan then stops at the terminator.
RES_API void get_max_resolution_non_hidden_r(uint32_t *width, uint32_t *height, int set,
                                             int channel) {
  res::max_resolution_r(width, height, set, channel, true);
}

RES_API void get_max_resolution(uint32_t *width, uint32_t *height, int channel) {
  res::max_resolution(width, height, channel, false);
}

RES_API void get_max_resolution_non_hidden(uint32_t *width, uint32_t *height, int channel) {
  res::max_resolution(width, height, channel, true);
}

// Only a non_hidden of exactly 1 skips hidden entries; 2 gives the first entry, hidden or not.
RES_API const char *libs_resolution_max_resolution(int non_hidden, int channel) {
  return res::max_resolution_name(non_hidden, channel);
}

// Returns 1 when the named set answered and 0 when the fallback did; the size is written in both
// cases.
RES_API int get_max_resolution_name(uint32_t *width, uint32_t *height, const char *set_name,
                                    int channel) {
  return res::max_resolution_of_named_set(width, height, set_name, channel);
}

RES_API int get_max_resolution_index(uint32_t *width, uint32_t *height, int set, int channel) {
  return res::max_resolution_of_set(width, height, set, channel);
}

RES_API resolution_entry get_minimum_resolution(int channel) {
  return res::find_minimum_resolution(channel, false);
}

// With no visible entry this gives the first entry, although hidden, unlike the maximum query's 0
// x 0.
RES_API resolution_entry get_minimum_resolution_non_hidden(int channel) {
  return res::find_minimum_resolution(channel, true);
}

RES_API resolution_entry get_default_resolution(int channel) {
  return res::default_resolution(channel);
}

RES_API char *libs_resolution_default_resolution_name(int channel) {
  return res::default_resolution_name(channel);
}

// An unloaded set gives null here, with no fallback set.
RES_API char *get_default_resolution_name_r(int set, int channel) {
  return res::default_resolution_name_r(set, channel);
}

RES_API uint32_t get_default_aspect_ratio(int channel) {
  return res::default_aspect_ratio(channel);
}

// Takes the last entry in list order whose flags equal the default's.
RES_API resolution_entry get_minimum_resolution_aspect(int channel) {
  return res::minimum_resolution_aspect(channel);
}

RES_API resolution_entry get_maximum_resolution_aspect(int channel) {
  return res::maximum_resolution_aspect(channel);
}

RES_API const char *libs_resolution_get_aspect_ratio(int channel) {
  return res::default_aspect_name(channel);
}
