// SPDX-License-Identifier: MIT
// Turns the three configuration strings of one resolution set into its per-capture-mode
// resolution lists and default names.
//
// Value syntax: ';' separates capture-mode items, ',' separates names within an item. An
// empty item repeats the most recent non-empty item of the same string. Names select
// catalogue rows by their selection name, ignoring ASCII case, whole string, nothing
// trimmed; unknown names are ignored. Default carries one whole name per capture mode, or one
// name for all. Resolutions and HiddenResolutions must have the same number of items, and
// Default that number or exactly one; otherwise the set is rejected.
#pragma once

#include <cstdint>

#include "config/state.h"

namespace res {

// The lists one load has built so far, by the configuration items that made them, so that an
// item pair that several capture modes or sets configure alike (the usual device: sets that
// differ in a few capture modes) is looked up in the catalogue once, and its entries are
// stored once: the lists that follow hold the same entries (ListEntries, config/mode_list.h),
// which go with the last set that holds them. The lists stay with their sets, which outlive
// it.
//
// It keeps copies of the items in pages of its own, mapped on first use and unmapped with
// it, not on the heap: a copy between two lists would keep its heap page after the load.
class BuiltLists {
 public:
  BuiltLists() = default;
  BuiltLists(const BuiltLists &) = delete;
  BuiltLists &operator=(const BuiltLists &) = delete;
  ~BuiltLists();

  // A list built before: the set that holds it and its index among the set's lists.
  struct Found {
    const SetLists *set = nullptr;  // null: none
    uint32_t index = 0;
    size_t pair = 0;  // which remembered pair found it
    size_t hash = 0;  // of the two items, when `hashed`
    bool hashed = false;
    const ModeList &list() const { return set->distinct_lists[index]; }
  };
  // The list built before from the same two items.
  Found find(const char *visible, size_t visible_length, const char *hidden,
             size_t hidden_length) const;
  // Remembers list `index` of `set` as built from the two items (while there is room);
  // `missed` is what find() answered for them, whose hash it reuses.
  void remember(const char *visible, size_t visible_length, const char *hidden,
                size_t hidden_length, const SetLists *set, uint32_t index, const Found &missed);
  // Points the pair that `found` came from at list `index` of `set`, which shares its
  // entries, so that later capture modes of that set share that list.
  void repoint(const Found &found, const SetLists *set, uint32_t index);

 private:
  struct Built {
    const char *visible, *hidden;  // copies in the mapping
    size_t visible_length, hidden_length;
    size_t hash;  // of the two items
    const SetLists *set;  // the list: set->distinct_lists[index], where it stays when the
    uint32_t index;       // set's array of lists is shrunk to its size
  };
  // The mapping: the remembered pairs, a hash table of them, then their texts. Only the
  // pages written become part of the process. Items that no longer fit are not remembered:
  // their lists are built.
  static constexpr size_t kRemembered = 256;
  static constexpr size_t kSlots = 2 * kRemembered;  // a power of two
  static constexpr size_t kMappingSize = size_t{1} << 20;
  struct Mapping {
    Built built[kRemembered];
    uint16_t slots[kSlots];  // 1 + index into built, by the items' hash; 0: free
    size_t count;
    size_t text_used;  // of the text that follows, up to the end of the mapping
  };
  static constexpr size_t kTextRoom = kMappingSize - sizeof(Mapping);
  Mapping *mapping_ = nullptr;
  bool unavailable_ = false;  // the mapping could not be made: nothing is remembered
};

// Builds one set: a list and a default name for each capture mode, as many as the items of
// `visible`; a capture mode whose items repeat earlier ones shares their list and default
// (SetLists). Returns null (after logging "Invalid resolution set configuration") when the
// item counts do not agree. Touches no process state: the loader records what it keeps
// (store_set()). With aliases, each selected row that has an alias adds a hidden entry of that
// name right after its own.
// With `built` (every list it sees made alike: all with aliases or all without), capture
// modes of the set whose item pairs are the same share one list, an item pair that it has
// seen before gets a list that holds the entries of the list it made, and the lists made here
// are remembered in it; the three values must then stay alive as long as `built`.
Owned<SetLists> build_resolution_lists(const char *visible, const char *hidden,
                                       const char *defaults, bool with_aliases,
                                       BuiltLists *built = nullptr);

// Catalogue row whose selection name equals name ignoring ASCII case, or -1.
int find_catalogue_row(const char *name);

}  // namespace res
