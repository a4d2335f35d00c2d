#include "config/list_builder.h"

#include <array>
#include <utility>
#include <cstdint>
#include <cstring>

#include "catalogue/catalogue.h"
#include "common/fold_hash.h"
#include "common/log.h"
#include "config/string_split.h"

namespace res {
namespace {

// Catalogue rows by the hash of their case-folded selection name. Every process builds its
// lists at its first query, so a configured name costs one hash and one comparison instead
// of a walk over the catalogue.
struct NameIndex {
  // A power of two, many times the rows: a name almost always finds its row, or nothing,
  // at the first slot it probes.
  static constexpr size_t kSlots = 4096;
  struct Slot {
    uint64_t head, tail;
    uint32_t length;
    int32_t row;  // -1: empty
  };
  std::array<Slot, kSlots> slots;
  std::array<FoldedKey, kCatalogueRows> keys;
  // Hashes of the names that list entries carry, so that indexing a list hashes nothing.
  std::array<uint32_t, kCatalogueRows> list_name_hashes{};
  std::array<uint32_t, kCatalogueRows> alias_hashes{};

  NameIndex() : keys(make_keys()) {
    for (Slot &slot : slots) slot = {0, 0, 0, -1};
    for (int row = 0; row < kCatalogueRows; ++row) {
      const resolution_def &def = resolution_catalogue[row];
      list_name_hashes[row] = fold_hash(def.list_name, std::strlen(def.list_name));
      alias_hashes[row] = def.alias ? fold_hash(def.alias, std::strlen(def.alias)) : 0;
      size_t i = keys[row].hash() & (kSlots - 1);
      while (slots[i].row >= 0) i = (i + 1) & (kSlots - 1);
      slots[i] = {keys[row].head, keys[row].tail, static_cast<uint32_t>(keys[row].length), row};
    }
  }

  static std::array<FoldedKey, kCatalogueRows> make_keys() {
    return make_keys(std::make_index_sequence<kCatalogueRows>());
  }
  template <size_t... Rows>
  static std::array<FoldedKey, kCatalogueRows> make_keys(std::index_sequence<Rows...>) {
    return {FoldedKey(resolution_catalogue[Rows].name,
                      std::strlen(resolution_catalogue[Rows].name))...};
  }

  int find(const char *name, size_t length) const {
    const FoldedKey key(name, length);
    for (size_t i = key.hash() & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      const Slot &slot = slots[i];
      if (slot.row < 0) return -1;
      if (slot.head == key.head && slot.tail == key.tail && slot.length == length &&
          (length <= 16 || equal_folded(resolution_catalogue[slot.row].name, name, length)))
        return slot.row;
    }
  }
};

const NameIndex &name_index() {
  static const NameIndex index;
  return index;
}

enum Mark : uint8_t { kUnselected = 0, kHidden = 1, kVisible = 2 };
using Marks = std::array<uint8_t, kCatalogueRows>;

// One capture-mode item of a value: [begin, begin + length), not NUL-terminated.
struct Item {
  const char *begin;
  size_t length;
};

// The items of a value split at ';', pointing into the value.
vector<Item> split_items(const char *value) {
  vector<Item> items;
  for (const char *p = value;;) {
    const char *end = std::strchr(p, ';');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    items.push_back({p, length});
    if (end == nullptr) break;
    p = end + 1;
  }
  return items;
}

// Marks the rows that the comma-separated names of `item` select.
void mark_names(Item item, Mark mark, Marks &marks) {
  const NameIndex &index = name_index();
  const char *end = item.begin + item.length;
  for (const char *name = item.begin; name <= end;) {
    const char *comma = static_cast<const char *>(std::memchr(name, ',', end - name));
    const char *stop = comma ? comma : end;
    if (stop > name) {
      const int row = index.find(name, static_cast<size_t>(stop - name));
      if (row >= 0 && marks[row] < mark) marks[row] = mark;
    }
    name = stop + 1;
  }
}

ModeList build_mode_list(Item visible_item, Item hidden_item, bool with_aliases) {
  Marks marks{};
  mark_names(visible_item, kVisible, marks);
  mark_names(hidden_item, kHidden, marks);

  // Entries first go to a buffer of the largest possible list, then into an exact-size one.
  constexpr size_t kMaxEntries = 2 * kCatalogueRows;
  resolution_entry built[kMaxEntries];
  uint32_t hashes[kMaxEntries];
  size_t n = 0;
  const NameIndex &index = name_index();
  for (int row = 0; row < kCatalogueRows; ++row) {
    if (marks[row] == kUnselected) continue;
    const resolution_def &def = resolution_catalogue[row];
    const uint32_t flags = static_cast<uint32_t>(def.flags);
    const int32_t hidden = marks[row] == kVisible ? 0 : -1;
    built[n] = {def.list_name, def.width, def.height, flags, hidden};
    hashes[n++] = index.list_name_hashes[row];
    if (with_aliases && def.alias) {
      built[n] = {def.alias, def.width, def.height, flags, -1};
      hashes[n++] = index.alias_hashes[row];
    }
  }
  ModeList list;
  list.entries.reserve(n + 1);
  list.entries.assign(built, built + n);
  list.entries.push_back({nullptr, 0, 0, 0, 0});
  list.name_hashes.assign(hashes, hashes + n);
  index_mode_list(list);
  return list;
}

// The first visible entry named `name` ignoring case, or -1.
int default_entry(const ModeList &list, const char *name) {
  int index = list.find_ignoring_case(name);
  while (index >= 0 && list.entries[index].hidden != 0) index = list.next_of_same_name(index);
  return index;
}

}  // namespace

int find_catalogue_row(const char *name) { return name_index().find(name, std::strlen(name)); }

Owned<SetLists> build_resolution_lists(const char *visible, const char *hidden,
                                       const char *defaults, bool with_aliases) {
  const vector<Item> v = split_items(visible);
  const vector<Item> h = split_items(hidden);
  Split d = split(defaults, ';');
  if (v.size() != h.size() || (static_cast<size_t>(d.size()) != v.size() && d.size() > 1)) {
    log(LOG_ERR, "Invalid resolution set configuration");
    return nullptr;
  }

  const int modes = static_cast<int>(v.size());
  state().capture_mode_count = modes;
  Owned<SetLists> lists = make_owned<SetLists>();
  lists->modes.reserve(modes);
  lists->defaults.reserve(modes);
  lists->default_entries.reserve(modes);

  // An empty item stands for the most recent non-empty item of its string.
  int last_visible = 0, last_hidden = 0, last_default = 0;
  for (int m = 0; m < modes; ++m) {
    if (v[m].length > 0) last_visible = m;
    if (h[m].length > 0) last_hidden = m;
    if (d.size() > 1 && d[m][0] != '\0') last_default = m;
    lists->modes.push_back(build_mode_list(v[last_visible], h[last_hidden], with_aliases));
    lists->defaults.emplace_back(checked_strdup(d[last_default]));
    lists->default_entries.push_back(default_entry(lists->modes.back(), d[last_default]));
  }
  return lists;
}

}  // namespace res
