// SPDX-License-Identifier: MIT
// `max`: the channel's maximum resolution, the first (or first visible) entry of its list.
#include <resolution.h>

#include "answer.h"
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
  if (o.visible && o.set_name)
    throw UsageError("--visible cannot be combined with --set-name", inv.command);
  const Served served = o.serve_query(inv);

  // The answer from the list that the account's own pass chose.
  const resolution_entry *list = served_list(served);
  const resolution_entry &entry = o.visible ? first_visible(list) : list[0];
  const guint32 width = entry.width, height = entry.height;

  return Answer(served)
      .json_only("visible", bool_value(o.visible))
      .json_only("size", size_value(width, height))
      .field("entry", "", entry_value(entry))
      .print(inv);
}

}  // namespace ctl
