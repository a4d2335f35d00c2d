// SPDX-License-Identifier: MIT
// The channel queries: lists and lookups, maximum, minimum and default, aspect-based.
//
// "The channel's list" is the list that select_channel_list() picks (query/frame.h): the
// channel's capture mode in its image source's active set, or in the source's fallback set
// when the active set is not usable (logged). Every function that says it initializes loads
// the configuration on its first call and ends the process when none is usable; every list
// and entry returned lives until libs_resolution_free(). A flag named visible_only leaves
// hidden entries out when set.
#pragma once

#include <resolution.h>

#include <cstdint>

#include "query/frame.h"

namespace res {

struct ModeList;

// The largest width and the largest height that every codec of the device encodes: the limit
// of "for all codecs" lookups and of the resolution-string option that leaves sizes above it
// out.
constexpr uint32_t kCodecSizeLimit = 8192;

// Initializes; the channel's list. Never null.
const resolution_entry *resolution_list(int channel);
// Never initializes: before initialization an empty list. Otherwise the list of the channel's
// capture mode in set number `set_number` (1-based; 0: the source's fallback set; a negative,
// unloaded or too large number: the fallback set, logged; in indexing mode always the composed
// set). Never null.
const resolution_entry *resolution_list_r(int set_number, int channel);
// Initializes; the first entry of the channel's list named `name` ignoring ASCII case whose
// flags word equals `flags` (0: any flags). None: that list's terminator. A null name gives an
// empty list without initializing. Never null. Inline (below): each exported lookup is its
// frame and this search, with no call between.
inline const resolution_entry *find_entry(int channel, const char *name, uint32_t flags);
// Initializes; 1 when the first entry of the channel's list named exactly `name` (letter case
// counts) is visible, else 0 (also for a null name, without initializing).
int is_resolution_available(int channel, const char *name);
// Initializes; 1 when the first entry named exactly `name`, hidden or not, is at most
// kCodecSizeLimit wide and high, else 0 (also for a null name, without initializing).
int is_resolution_for_all_codecs(int channel, const char *name);
// Initializes; the names of the channel's list joined with ',', newly allocated (release it
// with free()). Option bits leave entries out: 0x1 hidden ones, 0x4 sizes that are not
// multiples of 16, 0x8 sizes above kCodecSizeLimit; other bits do nothing.
char *resolutions_string(int channel, uint32_t options);
// Never initializes; 1 when the status cache answers image source 0's ACTIVE_SET, else 0.
int is_ready();

// Never initializes; writes the size of the first entry (first visible one with
// visible_only) of resolution_list_r(set_number, channel); 0 x 0 when there is none.
void max_resolution_r(uint32_t *width, uint32_t *height, int set_number, int channel,
                      bool visible_only);
// Initializes; max_resolution_r() for the set that the source's ACTIVE_SET names.
void max_resolution(uint32_t *width, uint32_t *height, int channel, bool visible_only);
// Initializes; the name of the first entry of the channel's list, or of its first visible
// entry when visible_only is 1 (any other value: the first entry). Null when there is none.
const char *max_resolution_name(int visible_only, int channel);
// Initializes; writes the size of the first entry, hidden or not, of the channel's list in the
// first set whose Name is `set_name` (compared exactly), and returns 1. A null, unknown or
// unloaded name answers from the source's fallback set, logged, and returns 0. In indexing mode
// the composed set always answers.
int max_resolution_of_named_set(uint32_t *width, uint32_t *height, const char *set_name,
                                int channel);
// The same for 1-based set number `set_number`: 0 when it is not a loaded set.
int max_resolution_of_set(uint32_t *width, uint32_t *height, int set_number, int channel);
// Initializes; the last entry of the channel's list (the last visible one with visible_only);
// when there is none, the list's first entry (the terminator of an empty list).
resolution_entry find_minimum_resolution(int channel, bool visible_only);
// Initializes; the default entry (config/mode_list.h default_entry()) of the set and capture
// mode that answer. Without one, logs that the default is not valid and gives the
// list's first entry.
resolution_entry default_resolution(int channel);
// default_resolution()'s name newly allocated (release it with g_free()), or null for a
// terminator.
char *default_resolution_name(int channel);
// Initializes; the default name as configured for the channel's capture mode in set number
// `set_number` (in indexing mode the composed set), newly allocated (release it with
// g_free()). Null, logged, when that set is not loaded.
char *default_resolution_name_r(int set_number, int channel);

// The flags word of default_resolution(), which logs as it does.
uint32_t default_aspect_ratio(int channel);
// The first entry of the channel's list whose whole flags word equals the default's (both from
// one selection); the list's first entry when there is none.
resolution_entry maximum_resolution_aspect(int channel);
// The last such entry; the list's first entry when there is none.
resolution_entry minimum_resolution_aspect(int channel);
// The name of the default's aspect class, or null when its flags carry no single class.
const char *default_aspect_name(int channel);

// The answers of the queries above on a list that a selection gave, for the account of a
// query (account/explain.h), which selects the list itself.
// find_minimum_resolution() on the list.
resolution_entry minimum_of(const ModeList &list, bool visible_only);
// default_resolution() on the selection, which logs as it does.
resolution_entry default_of(const Selection &selection);
// The same entry where it stands in the selection's list; inline, for the queries that read
// only a field or two of it. invalid_default() logs that the default is not valid and gives
// the list's first entry.
const resolution_entry &invalid_default(const Selection &selection);
inline const resolution_entry &default_entry_of(const Selection &selection) {
  // The selection's capture mode is one that its set has.
  const int index =
      loaded().slots[selection.set_index].lists->modes[static_cast<size_t>(selection.capture_mode)]
          .default_entry;
  return index >= 0 ? selection.list->data()[index] : invalid_default(selection);
}
// The first entry named exactly `name` (letter case counts), or null.
const resolution_entry *exact_entry(const ModeList &list, const char *name);
// The two availability tests of is_resolution_available() and is_resolution_for_all_codecs()
// on the entry that exact_entry() found (null: none): it is visible; it is at most
// kCodecSizeLimit wide and high, hidden or not.
inline bool available_entry(const resolution_entry *e) { return e != nullptr && e->hidden == 0; }
inline bool entry_for_all_codecs(const resolution_entry *e) {
  return e != nullptr && e->width <= kCodecSizeLimit && e->height <= kCodecSizeLimit;
}
// maximum_resolution_aspect() and minimum_resolution_aspect() on the selection.
resolution_entry widest_of_defaults_kind(const Selection &selection);
resolution_entry narrowest_of_defaults_kind(const Selection &selection);

inline const resolution_entry *find_entry(int channel, const char *name, uint32_t flags) {
  // A NULL name matches nothing.
  if (name == nullptr) return empty_list();
  const ModeList &list = *select_channel_list(channel).list;
  const int index = list.find_named(
      name, [flags](const resolution_entry &e) { return flags == 0 || e.flags == flags; });
  return index >= 0 ? &list.entries[index] : list.terminator();
}

}  // namespace res
