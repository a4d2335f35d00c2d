#include "config/list_builder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "catalogue/catalogue.h"
#include "common/log.h"
#include "config/string_split.h"

namespace res {
namespace {

// Catalogue rows ordered by selection name ignoring case, for binary search. Every process
// builds lists at its first query, so a configured name costs a few comparisons instead of a
// walk over all rows.
struct NameIndex {
  std::array<uint16_t, kCatalogueRows> rows;
  NameIndex() {
    for (int i = 0; i < kCatalogueRows; ++i) rows[i] = static_cast<uint16_t>(i);
    std::sort(rows.begin(), rows.end(), [](uint16_t a, uint16_t b) {
      return g_ascii_strcasecmp(resolution_catalogue[a].name, resolution_catalogue[b].name) < 0;
    });
  }
};

const NameIndex &name_index() {
  static const NameIndex index;
  return index;
}

enum Mark : uint8_t { kUnselected = 0, kHidden = 1, kVisible = 2 };

void mark_names(const char *item, Mark mark, std::array<uint8_t, kCatalogueRows> &marks) {
  Split split = res::split(item, ',');
  for (int i = 0; i < split.size(); ++i) {
    int row = find_catalogue_row(split[i]);
    if (row >= 0 && marks[row] < mark) marks[row] = mark;
  }
}

ModeList build_mode_list(const char *visible_item, const char *hidden_item, bool with_aliases) {
  std::array<uint8_t, kCatalogueRows> marks{};
  mark_names(visible_item, kVisible, marks);
  mark_names(hidden_item, kHidden, marks);

  size_t entries = 0;
  for (int row = 0; row < kCatalogueRows; ++row) {
    if (marks[row] == kUnselected) continue;
    entries += with_aliases && resolution_catalogue[row].alias ? 2 : 1;
  }

  ModeList list;
  list.entries.reserve(entries + 1);
  for (int row = 0; row < kCatalogueRows; ++row) {
    if (marks[row] == kUnselected) continue;
    const resolution_def &def = resolution_catalogue[row];
    uint32_t flags = static_cast<uint32_t>(def.flags);
    int32_t hidden = marks[row] == kVisible ? 0 : -1;
    list.entries.push_back({def.list_name, def.width, def.height, flags, hidden});
    if (with_aliases && def.alias) list.entries.push_back({def.alias, def.width, def.height, flags, -1});
  }
  list.entries.push_back({nullptr, 0, 0, 0, 0});
  return list;
}

}  // namespace

int find_catalogue_row(const char *name) {
  const auto &rows = name_index().rows;
  auto it = std::lower_bound(rows.begin(), rows.end(), name, [](uint16_t row, const char *key) {
    return g_ascii_strcasecmp(resolution_catalogue[row].name, key) < 0;
  });
  if (it != rows.end() && g_ascii_strcasecmp(resolution_catalogue[*it].name, name) == 0) return *it;
  return -1;
}

Owned<SetLists> build_resolution_lists(const char *visible, const char *hidden,
                                       const char *defaults, bool with_aliases) {
  Split v = split(visible, ';');
  Split h = split(hidden, ';');
  Split d = split(defaults, ';');
  if (v.size() != h.size() || (d.size() != v.size() && d.size() > 1)) {
    log(LOG_ERR, "Invalid resolution set configuration");
    return nullptr;
  }

  const int modes = v.size();
  state().capture_mode_count = modes;
  Owned<SetLists> lists = make_owned<SetLists>();
  lists->modes.reserve(modes);
  lists->defaults.reserve(modes);

  int last_visible = 0, last_hidden = 0, last_default = 0;
  for (int m = 0; m < modes; ++m) {
    if (v[m][0] != '\0') last_visible = m;
    if (h[m][0] != '\0') last_hidden = m;
    if (d.size() > 1 && d[m][0] != '\0') last_default = m;
    lists->modes.push_back(build_mode_list(v[last_visible], h[last_hidden], with_aliases));
    lists->defaults.emplace_back(checked_strdup(d[last_default]));
  }
  return lists;
}

}  // namespace res
