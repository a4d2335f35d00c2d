// SPDX-License-Identifier: MIT
// Queries relating a channel's entries to its default: entries "of the default's kind" have
// exactly the default's whole flags word, not only its aspect class.
#include "catalogue/catalogue.h"
#include "query/frame.h"
#include "query/queries.h"

namespace res {

uint32_t default_aspect_ratio(int channel) { return default_resolution(channel).flags; }

// The list and its default come from one selection, so from one read of ACTIVE_SET: a second
// read could meet another set.
resolution_entry widest_of_defaults_kind(const Selection &selection) {
  const resolution_entry *list = selection.list->data();
  const uint32_t flags = default_of(selection).flags;
  for (const resolution_entry *e = list; e->name != nullptr; ++e)
    if (e->flags == flags) return *e;
  return list[0];
}

resolution_entry narrowest_of_defaults_kind(const Selection &selection) {
  const resolution_entry *const first = selection.list->data();
  const uint32_t flags = default_of(selection).flags;
  // The last match in list order: the list knows its length, so this reads from its end.
  for (const resolution_entry *e = selection.list->terminator(); e != first;)
    if ((--e)->flags == flags) return *e;
  return *first;
}

resolution_entry maximum_resolution_aspect(int channel) {
  return widest_of_defaults_kind(select_channel_list(channel));
}

resolution_entry minimum_resolution_aspect(int channel) {
  return narrowest_of_defaults_kind(select_channel_list(channel));
}

const char *default_aspect_name(int channel) { return aspect_name(default_aspect_ratio(channel)); }

}  // namespace res
