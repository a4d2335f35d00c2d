// SPDX-License-Identifier: MIT
// `default`: the channel's default resolution, or the default configured for a set.
#include <resolution.h>

#include "answer.h"
#include "commands.h"
#include "common/glib_util.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_default(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), o.set_entry(), {}};
  o.parse(inv, entries,
          "Shows the channel's default resolution in the active set, or with --set the "
          "default name configured for that set.",
          "Without --set the answer is the first visible entry named as the configured "
          "default; when there is none\nthe library logs that and answers with the first "
          "entry. With --set the name is shown as configured;\na set that is not loaded is "
          "an error (exit status 1), and a set without a default for the\nchannel's capture "
          "mode answers \"none\" (null).");
  const Served served = o.serve_query(inv);

  if (o.set) {
    // The library has no fallback here: a set that is not loaded has no default at all.
    if (served.fallback) throw Failure("no default: " + served.reason);
    res::GChars name(get_default_resolution_name_r(o.set, o.channel));
    // No default name answers with the terminator ("none", null).
    const resolution_entry none{};
    const resolution_entry &entry = name ? entry_named(served_list(served), name.get()) : none;
    Value shown = entry_value(entry);
    if (name && !entry.name) {
      // A configured name that the list lacks is shown as configured (JSON: the entry null).
      shown.token_lines = {printable(name.get())};
      shown.lines = {shown.token_lines[0] + " (not in the list)"};
    }
    return Answer(served)
        .json_only("name", text_value(name ? utf8_or_printable(name.get()).c_str() : nullptr))
        .field("entry", "", shown)
        .print(inv);
  }
  const resolution_entry entry = served.default_entry();
  return Answer(served)
      .json_only("name", text_value(entry.name))
      .field("entry", "", entry_value(entry))
      .print(inv);
}

}  // namespace ctl
