// Queries relating a channel's entries to its default: entries "of the default's kind" have
// exactly the default's whole flags word, not only its aspect class.
#include "catalogue/catalogue.h"
#include "query/frame.h"
#include "query/queries.h"

namespace res {

uint32_t default_aspect_ratio(int channel) { return default_resolution(channel).flags; }

resolution_entry maximum_resolution_aspect(int channel) {
  const resolution_entry *list = select_channel_list(channel).list->data();
  const uint32_t flags = default_aspect_ratio(channel);
  for (const resolution_entry *e = list; e->name != nullptr; ++e)
    if (e->flags == flags) return *e;
  return list[0];
}

resolution_entry minimum_resolution_aspect(int channel) {
  const resolution_entry *list = select_channel_list(channel).list->data();
  const uint32_t flags = default_aspect_ratio(channel);
  const resolution_entry *candidate = list;
  for (const resolution_entry *e = list; e->name != nullptr; ++e)
    if (e->flags == flags) candidate = e;
  return *candidate;
}

const char *default_aspect_name(int channel) { return aspect_name(default_aspect_ratio(channel)); }

}  // namespace res
