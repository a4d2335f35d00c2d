// `list`: the channel's resolution list, every entry with its size, aspect class, type
// flags and whether it is hidden.
#include <resolution.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "output.h"
#include "query_options.h"

namespace ctl {
namespace {

void print_list(const resolution_entry *list, bool no_header) {
  size_t name_width = 4, size_width = 4;
  for (const resolution_entry *e = list; e->name; ++e) {
    name_width = std::max(name_width, std::string(e->name).size());
    size_width = std::max(size_width, size_text(e->width, e->height).size());
  }
  if (!no_header)
    std::printf("%-*s  %-*s  %-6s  %-9s  %s\n", static_cast<int>(name_width), "NAME",
                static_cast<int>(size_width), "SIZE", "ASPECT", "FLAGS", "HIDDEN");
  for (const resolution_entry *e = list; e->name; ++e) {
    const char *aspect = get_aspect_name(e->flags);
    std::printf("%-*s  %-*s  %-6s  %-9s  %s\n", static_cast<int>(name_width), e->name,
                static_cast<int>(size_width), size_text(e->width, e->height).c_str(),
                aspect ? aspect : "-", hex(e->flags).c_str(), e->hidden ? "yes" : "no");
  }
}

}  // namespace

int run_list(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), o.set_entry(), {}};
  o.parse(inv, entries, "Shows the channel's resolution list: every entry with its size, aspect "
                        "class, type flags and whether it is hidden.");
  const Served served = o.serve_query(inv);
  const resolution_entry *list = served_list(served);

  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    json_builder_set_member_name(doc.builder(), "entries");
    json_builder_begin_array(doc.builder());
    for (const resolution_entry *e = list; e->name; ++e) doc.entry(*e);
    json_builder_end_array(doc.builder());
    doc.print();
    return kExitOk;
  }
  size_t count = 0;
  while (list[count].name) ++count;
  print_heading(inv.no_header, served, ": " + count_of(count, "entry", "entries"));
  if (count > 0) print_list(list, inv.no_header);
  return kExitOk;
}

}  // namespace ctl
