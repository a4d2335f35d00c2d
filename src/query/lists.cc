// SPDX-License-Identifier: MIT
// Lists and lookups of a channel.
#include <cstring>

#include "common/alloc.h"
#include "common/log.h"
#include "query/frame.h"
#include "query/list_strings.h"
#include "query/queries.h"
#include "scache/records.h"

namespace res {

// An exact match also matches ignoring case, so it is among the entries of the same folded
// name. Those all carry the catalogue's one text of the name: when the name is that text,
// letter case included, the first of them matches, and otherwise none does.
[[gnu::always_inline]] inline const resolution_entry *exact_entry_of(const ModeList &list,
                                                                    const char *name) {
  const NamedEntries named = entries_named(name);
  if (!named.exact) return nullptr;
  const int index = list.find_entries(named, [](const resolution_entry &) { return true; });
  return index >= 0 ? &list.entries[index] : nullptr;
}

const resolution_entry *exact_entry(const ModeList &list, const char *name) {
  return exact_entry_of(list, name);
}

const resolution_entry *resolution_list(int channel) {
  return select_channel_list(channel).list->data();
}

const resolution_entry *resolution_list_r(int set_number, int channel) {
  // Before initialization there are no lists: answer with an empty one.
  if (!initialized()) return empty_list();
  const int set_index = resolve_set(set_number, channel_to_source(channel));
  return set_mode_list(set_index, channel_to_capture_mode(channel, set_index)).data();
}

int is_resolution_available(int channel, const char *name) {
  if (name == nullptr) return 0;
  return available_entry(exact_entry_of(*select_channel_list(channel).list, name)) ? 1 : 0;
}

int is_resolution_for_all_codecs(int channel, const char *name) {
  if (name == nullptr) return 0;
  return entry_for_all_codecs(exact_entry_of(*select_channel_list(channel).list, name)) ? 1 : 0;
}

char *resolutions_string(int channel, uint32_t options) {
  const JoinedText joined = joined_text(*select_channel_list(channel).list, options);
  char *copy = static_cast<char *>(checked_alloc(joined.length + 1));
  std::memcpy(copy, joined.text, joined.length + 1);
  return copy;
}

int is_ready() {
  int active = 0;
  return read_active_set_value(0, &active) ? 1 : 0;
}

}  // namespace res
