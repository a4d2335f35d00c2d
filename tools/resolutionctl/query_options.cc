// SPDX-License-Identifier: MIT
#include "query_options.h"

#include <cstdio>

#include "commands.h"

namespace ctl {

void QueryOptions::parse(Invocation &inv, const GOptionEntry *entries, const char *summary,
                         const char *description) {
  const std::vector<std::string> rest = inv.parse(entries, "[OPTION…]", summary, description);
  if (!rest.empty()) throw unexpected_argument(rest[0], inv.command);
  // An option that is not given leaves the member's initial value, so channel stays 1 and set
  // stays 0, which serve_query() takes as no set asked for.
  if (channel_text) channel = parse_number(channel_text.get(), "--channel", inv.command);
  if (set_text) set = parse_number(set_text.get(), "--set", inv.command);
  // Without this test serve_query() would follow the name and silently ignore the number.
  if (set_text && set_name) throw UsageError("--set and --set-name exclude each other", inv.command);
}

Served QueryOptions::serve_query(Invocation &inv) const {
  inv.apply_root();
  initialize_library(inv);
  const Served served = set_name ? serve_name(channel, set_name.get()) : serve(channel, set);
  // A mistyped set is an error, not the fallback set's answer.
  if (served.cause == Cause::kDoesNotExist && (set_name || set != 0))
    throw Failure(served.reason);
  return served;
}

std::string size_text(guint32 width, guint32 height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

const resolution_entry *served_list(const Served &s) { return s.entries(); }

// The list must end with an entry whose name is null, since nothing else stops the loop when every
// entry is hidden.
const resolution_entry &first_visible(const resolution_entry *list) {
  while (list->name && list->hidden) ++list;
  return *list;
}

const resolution_entry &entry_named(const resolution_entry *list, const char *name) {
  while (list->name && name && std::string(list->name) != name) ++list;
  // The comparison is exact, letter case included, and the first of several equal names wins. The
  // reference points into the caller's list.
  return *list;
}

}  // namespace ctl
