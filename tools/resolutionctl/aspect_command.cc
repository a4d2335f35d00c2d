// `aspect`: the aspect class of the channel's default, and the widest and narrowest entry
// of the same flags.
#include <resolution.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

// All four values are fetched for the same channel, after serve_query and before the output format
// is chosen, so JSON and text report the same results.
int run_aspect(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), {}};
  o.parse(inv, entries,
          "Shows the flags and aspect class of the channel's default resolution, and the "
          "widest and narrowest\nentry whose flags equal the default's.");
  const Served served = o.serve_query(inv);
  const guint32 flags = get_default_aspect_ratio(o.channel);
  const char *aspect = libs_resolution_get_aspect_ratio(o.channel);
  const resolution_entry widest = get_maximum_resolution_aspect(o.channel);
  const resolution_entry narrowest = get_minimum_resolution_aspect(o.channel);
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    // Widening to 64 bits keeps flags with the top bit set positive: 0x80000000 is written as
    // 2147483648.
    doc.member("default_flags", static_cast<gint64>(flags));
    doc.member("aspect", aspect);
    doc.member_entry("widest", widest);
    doc.member_entry("narrowest", narrowest);
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  std::printf("default flags: %s\n", hex(flags).c_str());
  // The library's aspect can be null, which printf's %s must not receive, so "none" is printed
  // instead.
  std::printf("aspect class:  %s\n", aspect ? aspect : "none");
  std::printf("widest:        %s\n", describe_entry(widest).c_str());
  std::printf("narrowest:     %s\n", describe_entry(narrowest).c_str());
  return kExitOk;
}

}  // namespace ctl
