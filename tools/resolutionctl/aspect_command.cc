// SPDX-License-Identifier: MIT
// `aspect`: the aspect class of the channel's default, and the widest and narrowest entry
// of the same flags.
#include <resolution.h>

#include "answer.h"
#include "commands.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_aspect(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), {}};
  o.parse(inv, entries,
          "Shows the flags and aspect class of the channel's default resolution, and the "
          "widest and narrowest\nentry whose flags equal the default's.");
  const Served served = o.serve_query(inv);
  // Every answer from the list and default of the account's own pass.
  const guint32 flags = served.default_entry().flags;
  const char *aspect = get_aspect_name(flags);
  const resolution_entry widest = served.widest_of_defaults_kind();
  const resolution_entry narrowest = served.narrowest_of_defaults_kind();
  return Answer(served)
      .field("default_flags", "default flags", flags_value(flags))
      .field("aspect", "aspect class", text_value(aspect))
      .field("widest", "widest", entry_value(widest))
      .field("narrowest", "narrowest", entry_value(narrowest))
      .print(inv);
}

}  // namespace ctl
