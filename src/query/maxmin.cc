// SPDX-License-Identifier: MIT
// Maximum, minimum and default of a channel. Maximum and minimum are positions, not areas:
// lists are in catalogue order, widest first.
#include <cstring>

#include "catalogue/entry_names.h"
#include "common/alloc.h"
#include "common/log.h"
#include "config/init.h"
#include "query/frame.h"
#include "query/queries.h"

namespace res {
namespace {

// When every entry is hidden the walk stops at the terminator, so callers report a size of 0 x 0
// or a null name and need no null check.
const resolution_entry *first_visible(const resolution_entry *e) {
  for (; e->name != nullptr; ++e)
    if (e->hidden == 0) return e;
  return e;  // the terminator: 0 x 0
}

// A size goes only where the caller gave room for it: either pointer may be null.
void write_size(const resolution_entry &e, uint32_t *width, uint32_t *height) {
  if (width != nullptr) *width = e.width;
  if (height != nullptr) *height = e.height;
}

struct SetChoice {
  int set_index;
  int named;  // 1 when the asked-for set was used, 0 for the fallback set
};

SetChoice named_set(const char *set_name, int source) {
  bool named = false;
  const int slot = name_to_set(set_name, source, &named);
  return {slot, named ? 1 : 0};
}

SetChoice index_to_set(int set_number, int source) {
  if (loaded().indexing_mode) return {0, 1};
  const int slot = loaded_slot_of_set(loaded(), set_number);
  if (slot >= 0) return {slot, 1};
  log(LOG_WARNING, "invalid resolution set");
  return {fallback_set(source), 0};
}

int write_max_of(SetChoice choice, int channel, uint32_t *width, uint32_t *height) {
  // The capture mode depends on the set finally chosen: channel 3 is mode 2 in a set with three
  // modes, but mode 0 in a set with two.
  const int capture_mode = channel_to_capture_mode(channel, choice.set_index);
  const ModeList &list = set_mode_list(choice.set_index, capture_mode);
  write_size(list.data()[0], width, height);
  return choice.named;
}

}  // namespace

void max_resolution_r(uint32_t *width, uint32_t *height, int set_number, int channel,
                      bool visible_only) {
  const resolution_entry *list = resolution_list_r(set_number, channel);
  write_size(visible_only ? *first_visible(list) : list[0], width, height);
}

void max_resolution(uint32_t *width, uint32_t *height, int channel, bool visible_only) {
  const resolution_entry *list = select_channel_list(channel).list->data();
  write_size(visible_only ? *first_visible(list) : list[0], width, height);
}

const char *max_resolution_name(int visible_only, int channel) {
  const resolution_entry *list = resolution_list(channel);
  return visible_only == 1 ? first_visible(list)->name : list[0].name;
}

int max_resolution_of_named_set(uint32_t *width, uint32_t *height, const char *set_name,
                                int channel) {
  init();
  return write_max_of(named_set(set_name, channel_to_source(channel)), channel, width, height);
}

int max_resolution_of_set(uint32_t *width, uint32_t *height, int set_number, int channel) {
  init();
  return write_max_of(index_to_set(set_number, channel_to_source(channel)), channel, width, height);
}

// The last entry, or the last visible one; the first entry when none qualifies (the terminator
// of an empty list). The list knows its length, so this reads from its end.
resolution_entry find_minimum_resolution(int channel, bool visible_only) {
  return minimum_of(*select_channel_list(channel).list, visible_only);
}

resolution_entry minimum_of(const ModeList &list, bool visible_only) {
  const resolution_entry *const first = list.data();
  const resolution_entry *e = list.terminator();
  while (e != first) {
    --e;
    if (!visible_only || e->hidden == 0) return *e;
  }
  return *first;
}

resolution_entry default_resolution(int channel) {
  return default_of(select_channel_list(channel));
}

resolution_entry default_of(const Selection &selection) { return default_entry_of(selection); }

const resolution_entry &invalid_default(const Selection &selection) {
  log(LOG_ERR, "Default resolution for set %d not valid!", selection.set_index + 1);
  log(LOG_ERR, "Using max resolution instead.");
  return selection.list->data()[0];
}

char *default_resolution_name(int channel) {
  const resolution_entry &e = default_entry_of(select_channel_list(channel));
  if (e.name == nullptr) return nullptr;
  // The name is the catalogue's text: its room holds it with its NUL (entry_names.h).
  char *copy = checked_g_alloc(kEntryNameRoom);
  std::memcpy(copy, e.name, kEntryNameRoom);
  return copy;
}

char *default_resolution_name_r(int set_number, int channel) {
  init();
  const int set_index =
      loaded().indexing_mode ? 0 : loaded_slot_of_set(loaded(), set_number);
  if (set_index < 0) {
    log(LOG_ERR, "Resolution list NULL.");
    return nullptr;
  }
  // A capture mode that the set lacks is answered from its capture mode 0, as every channel
  // query does; each capture mode of a set has its default name.
  const SetLists &lists = *loaded().slots[set_index].lists;
  return checked_g_strdup(mode_default_name(lists, channel_to_capture_mode(channel, set_index)));
}

}  // namespace res
