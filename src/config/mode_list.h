// The lists that a resolution set is loaded into: one resolution list per capture mode, with
// the names of each joined on first use for the list strings, and the set's default names.
#pragma once

#include <resolution.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "catalogue/entry_names.h"
#include "common/alloc.h"

namespace res {

// The largest width and the largest height that every codec of the device encodes: the limit
// of "for all codecs" lookups and of the list-string filter of sizes above it.
constexpr uint32_t kCodecSizeLimit = 8192;

// Names of a list joined with ',', one text per combination of the three list-string
// filters, each made on first use and kept until the list is released.
struct JoinedNames {
  std::atomic<char *> text[8] = {};
  ~JoinedNames();
};

// A list's JoinedNames, made by the first thread that asks for a text: most processes never
// ask and need not pay for them.
class LazyJoinedNames {
 public:
  LazyJoinedNames() = default;
  LazyJoinedNames(LazyJoinedNames &&other) noexcept
      : names_(other.names_.exchange(nullptr, std::memory_order_relaxed)) {}
  LazyJoinedNames &operator=(LazyJoinedNames &&) = delete;
  ~LazyJoinedNames();

  JoinedNames &get() const;

 private:
  mutable std::atomic<JoinedNames *> names_{nullptr};
};

// One capture mode's resolution list: entries in catalogue order, then the terminator (an
// all-zero entry whose name is NULL). Entry names point into the catalogue, and all entries of
// one name (ignoring ASCII case) carry the same pointer; the list needs no index of its own
// to find them (find_named()).
struct ModeList {
  vector<resolution_entry> entries;
  LazyJoinedNames joined;

  const resolution_entry *data() const noexcept { return entries.data(); }
  // Entries without the terminator.
  size_t size() const noexcept { return entries.size() - 1; }
  const resolution_entry *terminator() const noexcept { return &entries.back(); }

  // Index of the first entry named `name` ignoring ASCII case for which accept(entry) holds,
  // or -1. The entries of the name come from rows of a few widths; the list is widest first,
  // so a binary search finds the entries of each width, and only those are read.
  template <typename Accept>
  int find_named(const char *name, Accept accept) const {
    const NamedEntries named = entries_named(name);
    if (named.text == nullptr) return -1;
    const resolution_entry *const first = entries.data();
    const resolution_entry *const end = first + size();
    const resolution_entry *from = first;
    for (const uint16_t *width = named.widths; *width != 0; ++width) {
      const resolution_entry *e = std::partition_point(
          from, end, [w = *width](const resolution_entry &x) { return x.width > w; });
      for (; e != end && e->width == *width; ++e)
        if (e->name == named.text && accept(*e)) return static_cast<int>(e - first);
      from = e;
    }
    return -1;
  }

  // Index of the first entry named `name` ignoring ASCII case, or -1.
  int find_ignoring_case(const char *name) const {
    return find_named(name, [](const resolution_entry &) { return true; });
  }
  // Names joined with ','; filters: bit 0 hidden left out, bit 1 sizes not multiples of 16,
  // bit 2 sizes above kCodecSizeLimit.
  const char *joined_names(unsigned filters) const;
};

// The lists and default names of one resolution set, one of each per capture mode.
struct SetLists {
  vector<ModeList> modes;    // never empty
  vector<CString> defaults;  // same length as modes; default names as configured
  // Per mode: index of the first visible entry named as the default (ignoring case), or -1.
  vector<int> default_entries;
};

// The list of a loaded set for a capture mode. A set that has fewer capture modes than asked
// for answers from its capture mode 0, as an out-of-range channel does.
inline const ModeList &mode_list(const SetLists &lists, int capture_mode) {
  size_t m = capture_mode >= 0 && static_cast<size_t>(capture_mode) < lists.modes.size()
                 ? static_cast<size_t>(capture_mode)
                 : 0;
  return lists.modes[m];
}

// The default entry index of a set for a capture mode (-1: none), chosen like mode_list().
inline int mode_default_entry(const SetLists &lists, int capture_mode) {
  size_t m = capture_mode >= 0 && static_cast<size_t>(capture_mode) < lists.modes.size()
                 ? static_cast<size_t>(capture_mode)
                 : 0;
  return lists.default_entries[m];
}

}  // namespace res
