#include "declared.h"

#include <glib.h>

#include <cstring>

#include "check/text.h"
#include "common/glib_util.h"
#include "output.h"

namespace ctl {

bool DeclaredSets::exists(int number) const {
  return number >= 1 && number <= count && present[number];
}

int DeclaredSets::named(const std::string &name) const {
  for (int n = 1; n <= count; ++n)
    if (present[n] && has_name[n] && names[n] == name) return n;
  return 0;
}

std::string DeclaredSets::suggestion(const std::string &name) const {
  std::string closest;
  size_t best = 0;
  for (int n = 1; n <= count; ++n) {
    if (!present[n] || !has_name[n] || names[n].empty()) continue;
    const size_t distance = edit_distance(names[n], name);
    if (closest.empty() || distance < best) {
      closest = names[n];
      best = distance;
    }
  }
  // Names are short: two edits away is a typing error, more is another name.
  if (closest.empty() || best > 2) return "";
  return " (did you mean '" + printable(closest) + "'?" +
         (best == 0 ? " letter case counts)" : ")");
}

DeclaredSets declared_sets() {
  DeclaredSets declared;
  res::KeyFile key_file = res::make_key_file();
  if (!res::load_key_file(key_file.get(), core::config_paths().resolution_conf, nullptr))
    return declared;
  const res::GChars mode(
      g_key_file_get_string(key_file.get(), "ResolutionSet", "IndexingMode", nullptr));
  if (!mode) return declared;
  declared.readable = true;
  declared.indexing = std::strcmp(mode.get(), "Resolution") == 0;
  if (declared.indexing) return declared;
  res::Error error;
  const int configured =
      g_key_file_get_integer(key_file.get(), "ResolutionSet", "NumberOfResolutionSets",
                             error.out());
  declared.count = error ? 1 : core::counted_set_groups(configured);
  for (int n = 1; n <= declared.count; ++n) {
    const std::string group = "ResolutionSet" + std::to_string(n);
    declared.present[n] = g_key_file_has_group(key_file.get(), group.c_str());
    const res::GChars name(g_key_file_get_string(key_file.get(), group.c_str(), "Name", nullptr));
    declared.has_name[n] = name != nullptr;
    if (name) declared.names[n] = name.get();
  }
  return declared;
}

}  // namespace ctl
