// SPDX-License-Identifier: MIT
// `catalogue`: the library's built-in table of resolutions, as configuration files select
// from it: each row's selection name, the name its entries carry, its alias, size, aspect
// class and type flags.
#include <resolution.h>

#include <string>
#include <vector>

#include "answer.h"
#include "commands.h"
#include "account/core_view.h"

namespace ctl {

int run_catalogue(Invocation &inv) {
  const std::vector<std::string> rest = inv.parse(
      nullptr, "[OPTION…]", "Shows the built-in resolution catalogue in row order.",
      "Configuration files select rows by NAME (letter case ignored); the row's entries are "
      "called LIST_NAME.\nA row with an ALIAS adds a second entry of that name, always "
      "hidden, to the lists of\nresolution.conf (not in indexing mode). A row without an "
      "aspect class is symbolic\n(\"vga\" selects 640x480 with flags 0x102).");
  if (!rest.empty()) throw unexpected_argument(rest[0], inv.command);
  // ALIAS and SIZE keep their width for the common names, so that rows line up alike
  // whatever the widest entry is.
  static const std::vector<Column> kColumns = {
      {"row", "ROW", 3},          {"name", "NAME"},         {"list_name", "LIST_NAME"},
      {"alias", "ALIAS", 10},     {"size", "SIZE", 11},     {"aspect", "ASPECT", 6},
      {"flags", "FLAGS"},         {"alias_hidden", nullptr}};
  std::vector<std::vector<Value>> rows;
  for (const CatalogueRowView &r : core::catalogue())
    rows.push_back({integer_value(r.row), text_value(r.name), text_value(r.list_name),
                    text_value(r.alias, "-"), size_value(r.width, r.height),
                    text_value(get_aspect_name(r.flags), "-"), flags_value(r.flags),
                    bool_value(r.alias != nullptr)});
  return Answer().field("rows", "", table_value(kColumns, std::move(rows))).print(inv);
}

}  // namespace ctl
