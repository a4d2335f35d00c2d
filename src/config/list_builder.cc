// SPDX-License-Identifier: MIT
#include "config/list_builder.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "catalogue/catalogue.h"
#include "catalogue/entry_names.h"
#include "common/log.h"
#include "config/load_rules.h"
#include "config/string_split.h"

namespace res {
namespace {

enum Mark : uint8_t { kUnselected = 0, kHidden = 1, kVisible = 2 };
using Marks = std::array<uint8_t, kCatalogueRows>;

// One capture-mode item of a value: [begin, begin + length), not NUL-terminated.
struct Item {
  const char *begin;
  size_t length;
};

// The items of a value split at ';', pointing into the value; nothing is copied. An empty
// item (a ';' right after the previous one, as in a thousand repeated capture modes) costs no
// search.
vector<Item> split_items(const char *value) {
  const size_t length = std::strlen(value);
  vector<Item> items;
  const char *const end = value + length;
  for (const char *p = value;;) {
    if (*p == ';') {
      items.push_back({p++, 0});
      continue;
    }
    const char *stop = static_cast<const char *>(std::memchr(p, ';', static_cast<size_t>(end - p)));
    if (stop == nullptr) stop = end;
    items.push_back({p, static_cast<size_t>(stop - p)});
    if (stop == end) break;
    p = stop + 1;
  }
  return items;
}

// What one capture mode selects: a mark per catalogue row, and the entries they make.
struct Selection {
  Marks marks{};
  size_t entries = 0;
};

// Marks the rows that the comma-separated names of `item` select, and counts the entries of
// each row it selects first: one, two with its alias entry.
void mark_names(Item item, Mark mark, bool with_aliases, Selection &selection) {
  const char *end = item.begin + item.length;
  for (const char *name = item.begin; name <= end;) {
    const char *comma = static_cast<const char *>(std::memchr(name, ',', end - name));
    const char *stop = comma ? comma : end;
    if (stop > name) {
      const int row = catalogue_row_of(name, static_cast<size_t>(stop - name));
      if (row >= 0 && selection.marks[row] < mark) {
        if (selection.marks[row] == kUnselected)
          selection.entries += with_aliases && compact_catalogue.rows[row].alias ? 2 : 1;
        selection.marks[row] = mark;
      }
    }
    name = stop + 1;
  }
}

ModeList build_mode_list(Item visible_item, Item hidden_item, bool with_aliases) {
  Selection selection;
  mark_names(visible_item, kVisible, with_aliases, selection);
  mark_names(hidden_item, kHidden, with_aliases, selection);

  // Counted while marking, so that the entries go straight into an exact-size list. A buffer
  // of the largest possible list would put about 13 KB on the stack of the first query's
  // thread (device threads may have no more than 16 KiB), and on the heap it would leave
  // pages behind in every process.
  ModeList list;
  list.entries.reset(static_cast<resolution_entry *>(
      checked_alloc((selection.entries + 1) * sizeof(resolution_entry))));
  list.count = selection.entries;
  resolution_entry *out = list.entries.get();
  const char *const text = compact_catalogue.text;
  for (int row = 0; row < kCatalogueRows; ++row) {
    if (selection.marks[row] == kUnselected) continue;
    const CompactRow &r = compact_catalogue.rows[row];
    const int32_t hidden = selection.marks[row] == kVisible ? 0 : -1;
    *out++ = {text + r.list_name, r.width, r.height, r.flags, hidden};
    if (with_aliases && r.alias) *out++ = {text + r.alias, r.width, r.height, r.flags, -1};
  }
  *out = {nullptr, 0, 0, 0, 0};  // the terminator
  return list;
}

// A list with the entries of `original`, which has the same items.
ModeList copy_of(const ModeList &original) {
  ModeList list;
  const size_t bytes = (original.count + 1) * sizeof(resolution_entry);
  list.entries.reset(static_cast<resolution_entry *>(checked_alloc(bytes)));
  std::memcpy(list.entries.get(), original.data(), bytes);
  list.count = original.count;
  return list;
}

bool same_item(const char *a, size_t a_length, const char *b, size_t b_length) {
  return a_length == b_length && std::memcmp(a, b, a_length) == 0;
}

}  // namespace

BuiltLists::~BuiltLists() {
  if (mapping_ != nullptr) munmap(mapping_, kMappingSize);
}

const ModeList *BuiltLists::find(const char *visible, size_t visible_length, const char *hidden,
                                 size_t hidden_length) const {
  if (mapping_ == nullptr) return nullptr;
  for (size_t i = 0; i < mapping_->count; ++i) {
    const Built &b = mapping_->built[i];
    if (same_item(b.visible, b.visible_length, visible, visible_length) &&
        same_item(b.hidden, b.hidden_length, hidden, hidden_length))
      return b.list;
  }
  return nullptr;
}

void BuiltLists::remember(const char *visible, size_t visible_length, const char *hidden,
                          size_t hidden_length, const ModeList *list) {
  if (mapping_ == nullptr && !unavailable_) {
    void *mapped = mmap(nullptr, kMappingSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
      unavailable_ = true;  // only slower: every list is built
      return;
    }
    mapping_ = static_cast<Mapping *>(mapped);  // zero-filled: no pairs, no text
  }
  if (mapping_ == nullptr || mapping_->count == kRemembered ||
      kTextRoom - mapping_->text_used < visible_length + hidden_length)
    return;
  char *text = reinterpret_cast<char *>(mapping_ + 1) + mapping_->text_used;
  std::memcpy(text, visible, visible_length);
  std::memcpy(text + visible_length, hidden, hidden_length);
  mapping_->text_used += visible_length + hidden_length;
  mapping_->built[mapping_->count++] = {text, text + visible_length, visible_length,
                                        hidden_length, list};
}

int find_catalogue_row(const char *name) { return catalogue_row_of(name, std::strlen(name)); }

Owned<SetLists> build_resolution_lists(const char *visible, const char *hidden,
                                       const char *defaults, bool with_aliases,
                                       BuiltLists *built) {
  const vector<Item> v = split_items(visible);
  const vector<Item> h = split_items(hidden);
  const vector<Item> d = split_items(defaults);
  if (!item_counts_agree(static_cast<int>(v.size()), static_cast<int>(h.size()),
                         static_cast<int>(d.size()))) {
    log(LOG_ERR, "Invalid resolution set configuration");
    return nullptr;
  }

  const int modes = static_cast<int>(v.size());
  Owned<SetLists> lists = make_owned<SetLists>();
  lists->modes.reserve(modes);
  // Counted first, so that each array is allocated once at its size.
  size_t distinct_lists = 0, distinct_defaults = 0;
  for (int m = 0; m < modes; ++m) {
    if (m == 0 || v[m].length > 0 || h[m].length > 0) ++distinct_lists;
    if (m == 0 || (d.size() > 1 && d[m].length > 0)) ++distinct_defaults;
  }
  lists->distinct_lists.reserve(distinct_lists);
  lists->distinct_defaults.reserve(distinct_defaults);

  // An empty item stands for the most recent non-empty item of its string. A capture mode
  // whose items all stand for earlier ones shares the list, or the default name, of the
  // capture mode before it.
  int last_visible = 0, last_hidden = 0, last_default = 0;
  for (int m = 0; m < modes; ++m) {
    const bool new_list = m == 0 || v[m].length > 0 || h[m].length > 0;
    const bool new_default = m == 0 || (d.size() > 1 && d[m].length > 0);
    if (v[m].length > 0) last_visible = m;
    if (h[m].length > 0) last_hidden = m;
    if (new_default) last_default = m;
    if (new_list) {
      const Item &vi = v[last_visible], &hi = h[last_hidden];
      const ModeList *same =
          built ? built->find(vi.begin, vi.length, hi.begin, hi.length) : nullptr;
      lists->distinct_lists.push_back(same ? copy_of(*same)
                                           : build_mode_list(vi, hi, with_aliases));
      if (built && !same)
        built->remember(vi.begin, vi.length, hi.begin, hi.length, &lists->distinct_lists.back());
    }
    if (new_default)
      lists->distinct_defaults.emplace_back(
          checked_strndup(d[last_default].begin, d[last_default].length));

    SetLists::Mode mode;
    mode.list = static_cast<uint32_t>(lists->distinct_lists.size() - 1);
    mode.default_name = static_cast<uint32_t>(lists->distinct_defaults.size() - 1);
    mode.default_entry = new_list || new_default
                             ? default_entry(lists->distinct_lists.back(),
                                             lists->distinct_defaults.back().get())
                             : lists->modes.back().default_entry;
    lists->modes.push_back(mode);
  }
  return lists;
}

}  // namespace res
