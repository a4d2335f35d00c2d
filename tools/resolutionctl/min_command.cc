// SPDX-License-Identifier: MIT
// `min`: the channel's minimum resolution, the last (or last visible) entry of its list.
#include <resolution.h>

#include "answer.h"
#include "commands.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_min(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {
      o.channel_entry(),
      o.visible_entry("The last visible entry (the first entry when all are hidden)"), {}};
  o.parse(inv, entries,
          "Shows the channel's minimum resolution: the last entry of its list in the active "
          "set.");
  const Served served = o.serve_query(inv);
  const resolution_entry entry = served.minimum(o.visible);
  return Answer(served)
      .json_only("visible", bool_value(o.visible))
      .field("entry", "", entry_value(entry))
      .print(inv);
}

}  // namespace ctl
