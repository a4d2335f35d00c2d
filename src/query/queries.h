// The channel queries: lists and lookups, maximum, minimum and default, aspect-based.
#pragma once

#include <resolution.h>

#include <cstdint>

namespace res {

const resolution_entry *resolution_list(int channel);
const resolution_entry *resolution_list_r(int set_number, int channel);
const resolution_entry *find_entry(int channel, const char *name, uint32_t flags);
int is_resolution_available(int channel, const char *name);
int is_resolution_for_all_codecs(int channel, const char *name);
char *resolutions_string(int channel, uint32_t options);
int is_ready();

void max_resolution_r(uint32_t *width, uint32_t *height, int set_number, int channel,
                      bool visible_only);
void max_resolution(uint32_t *width, uint32_t *height, int channel, bool visible_only);
const char *max_resolution_name(int non_hidden, int channel);
int max_resolution_of_named_set(uint32_t *width, uint32_t *height, const char *set_name,
                                int channel);
int max_resolution_of_set(uint32_t *width, uint32_t *height, int set_number, int channel);
resolution_entry find_minimum_resolution(int channel, bool include_hidden);
resolution_entry default_resolution(int channel);
char *default_resolution_name(int channel);
char *default_resolution_name_r(int set_number, int channel);

uint32_t default_aspect_ratio(int channel);
resolution_entry maximum_resolution_aspect(int channel);
resolution_entry minimum_resolution_aspect(int channel);
const char *default_aspect_name(int channel);

}  // namespace res
