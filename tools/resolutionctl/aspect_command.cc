// `aspect`: the aspect class of the channel's default, and the widest and narrowest entry
// of the same flags.
#include <resolution.h>

#include <cstdio>
#include <string>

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
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    doc.member("default_flags", static_cast<gint64>(flags));
    doc.member("aspect", aspect);
    doc.member_entry("widest", widest);
    doc.member_entry("narrowest", narrowest);
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  std::printf("default flags: %s\n", hex(flags).c_str());
  std::printf("aspect class:  %s\n", aspect ? aspect : "none");
  std::printf("widest:        %s\n", describe_entry(widest).c_str());
  std::printf("narrowest:     %s\n", describe_entry(narrowest).c_str());
  return kExitOk;
}

}  // namespace ctl
