// SPDX-License-Identifier: MIT
// `list`: the channel's resolution list, every entry with its size, aspect class, type
// flags and whether it is hidden.
#include <resolution.h>

#include <string>

#include "answer.h"
#include "commands.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_list(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), o.set_entry(), {}};
  o.parse(inv, entries, "Shows the channel's resolution list: every entry with its size, aspect "
                        "class, type flags and whether it is hidden.");
  const Served served = o.serve_query(inv);
  const resolution_entry *list = served_list(served);
  size_t count = 0;
  while (list[count].name) ++count;
  return Answer(served, ": " + count_of(count, "entry", "entries"))
      .field("entries", "", entries_value(list))
      .print(inv);
}

}  // namespace ctl
