// `max`: the channel's maximum resolution, the first (or first visible) entry of its list.
#include <resolution.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_max(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {
      o.channel_entry(), o.set_entry(), o.set_name_entry(),
      o.visible_entry("Leave hidden entries out (not with --set-name)"), {}};
  o.parse(inv, entries,
          "Shows the channel's maximum resolution: the first entry of its list, or with "
          "--visible the first visible one.");
  // Rejected up front because the chain below tests set_name first: the size would ignore
  // --visible while the entry chosen after it would not.
  if (o.visible && o.set_name)
    throw UsageError("--visible cannot be combined with --set-name", inv.command);
  const Served served = o.serve_query(inv);

  // The most specific request is tested first. A set name wins over a set number, and each of the
  // last two cases asks by channel alone.
  guint32 width = 0, height = 0;
  if (o.set_name)
    get_max_resolution_name(&width, &height, o.set_name.get(), o.channel);
  else if (o.set && o.visible)
    get_max_resolution_non_hidden_r(&width, &height, o.set, o.channel);
  else if (o.set)
    get_max_resolution_index(&width, &height, o.set, o.channel);
  else if (o.visible)
    get_max_resolution_non_hidden(&width, &height, o.channel);
  else
    get_max_resolution(&width, &height, o.channel);
  // The entry behind the size, from the list that served.
  const resolution_entry *list = served_list(served);
  // For an empty list, list[0] is the closing entry with a null name, not a resolution.
  const resolution_entry &entry = o.visible ? first_visible(list) : list[0];

  // "size" carries what the library call returned, separately from the width and height held in
  // the entry.
  return print_entry_answer(inv, served, entry, [&](JsonDocument &doc) {
    doc.member_bool("visible", o.visible);
    doc.member_size("size", width, height);
  });
}

}  // namespace ctl
