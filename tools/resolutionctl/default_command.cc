// SPDX-License-Identifier: MIT
// `default`: the channel's default resolution, or the default configured for a set.
#include <resolution.h>

#include <cstring>

#include "answer.h"
#include "commands.h"
#include "account/holders.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_default(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), o.set_entry(), {}};
  o.parse(inv, entries,
          "Shows the channel's default resolution in the active set, or with --set in that "
          "set.",
          "The answer is the first visible entry named as the configured default, letter "
          "case ignored;\nwhen there is none the library logs that and answers with the "
          "first entry. With --set the\nanswer is the one the library gives while that set "
          "serves, with the configured name beside it\nwhere it differs; a set that is not "
          "loaded is an error (exit status 1).");
  const Served served = o.serve_query(inv);

  if (o.set) {
    // The library has no fallback here: a set that is not loaded has no default at all.
    if (served.fallback) throw Failure("no default: " + served.reason);
    const resolution_entry entry = served.default_entry();
    // The answer is the default query's while the set serves; the configured name goes
    // beside it where the query does not answer with exactly that name.
    res::GChars name(get_default_resolution_name_r(o.set, o.channel));
    Value shown = entry_value(entry);
    if (!name || !*name.get())
      shown.lines[0] += " (no Default configured for the capture mode)";
    else if (!entry.name || std::strcmp(name.get(), entry.name) != 0)
      shown.lines[0] += " (configured: " + printable(name.get()) + ")";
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
