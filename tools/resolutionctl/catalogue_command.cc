// SPDX-License-Identifier: MIT
// `catalogue`: the library's built-in table of resolutions, as configuration files select
// from it: each row's selection name, the name its entries carry, its alias, size, aspect
// class and type flags.
#include <resolution.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "core_view.h"
#include "output.h"

namespace ctl {

int run_catalogue(Invocation &inv) {
  const std::vector<std::string> rest = inv.parse(
      nullptr, "[OPTION…]", "Shows the built-in resolution catalogue in row order.",
      "Configuration files select rows by NAME (letter case ignored); the row's entries are "
      "called LIST_NAME.\nA row with an ALIAS adds a second entry of that name, always "
      "hidden, to the lists of\nresolution.conf (not in indexing mode). A row without an "
      "aspect class is symbolic\n(\"vga\" selects 640x480 with flags 0x102).");
  if (!rest.empty()) throw unexpected_argument(rest[0], inv.command);
  const std::vector<CatalogueRowView> rows = core::catalogue();

  if (inv.json) {
    JsonDocument doc;
    JsonBuilder *b = doc.builder();
    json_builder_set_member_name(b, "rows");
    json_builder_begin_array(b);
    for (const CatalogueRowView &r : rows) {
      json_builder_begin_object(b);
      doc.member("row", r.row);
      doc.member("name", r.name);
      doc.member("list_name", r.list_name);
      doc.member("alias", r.alias);
      doc.member_size("size", r.width, r.height);
      doc.member("aspect", get_aspect_name(r.flags));
      doc.member("flags", static_cast<gint64>(r.flags));
      doc.member_bool("alias_hidden", r.alias != nullptr);
      json_builder_end_object(b);
    }
    json_builder_end_array(b);
    doc.print();
    return kExitOk;
  }
  size_t name_width = 4, list_width = 9;
  for (const CatalogueRowView &r : rows) {
    name_width = std::max(name_width, std::strlen(r.name));
    list_width = std::max(list_width, std::strlen(r.list_name));
  }
  const int nw = static_cast<int>(name_width), lw = static_cast<int>(list_width);
  if (!inv.no_header)
    std::printf("%-3s  %-*s  %-*s  %-10s  %-11s  %-6s  %s\n", "ROW", nw, "NAME", lw,
                "LIST_NAME", "ALIAS", "SIZE", "ASPECT", "FLAGS");
  for (const CatalogueRowView &r : rows) {
    const char *aspect = get_aspect_name(r.flags);
    const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
    std::printf("%-3d  %-*s  %-*s  %-10s  %-11s  %-6s  %s\n", r.row, nw, r.name, lw,
                r.list_name, r.alias ? r.alias : "-", size.c_str(), aspect ? aspect : "-",
                hex(r.flags).c_str());
  }
  return kExitOk;
}

}  // namespace ctl
