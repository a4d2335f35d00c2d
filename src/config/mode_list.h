// SPDX-License-Identifier: MIT
// The lists that a resolution set is loaded into: one resolution list per capture mode, and
// the set's default names.
#pragma once

#include <resolution.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "catalogue/entry_names.h"
#include "common/alloc.h"

namespace res {

// Something that a layer above hangs on a list: made by that layer when it first needs it,
// released with the list. The list never looks inside; `release` (set by whoever made it)
// destroys the whole object, and `kind` (the address of something of the maker's own) tells
// one layer's attachments from another's.
struct ListAttachment {
  void (*release)(ListAttachment *self);
  const void *kind;
  ListAttachment *next = nullptr;  // the slot's attachment attached before this one
};

// A list's attachments, none until a layer above attaches one; most lists never get one and
// cost one pointer. Each kind is attached at most once: any number of threads may attach at
// once, and the first attachment of a kind stays. Releases what it holds when the list is
// released, so that every attachment lives exactly as long as the list, whichever way the
// list goes (a reload, the library's release, a list the tool builds and drops).
class AttachmentSlot {
 public:
  AttachmentSlot() = default;
  AttachmentSlot(AttachmentSlot &&other) noexcept
      : attached_(other.attached_.exchange(nullptr, std::memory_order_relaxed)) {}
  AttachmentSlot &operator=(AttachmentSlot &&) = delete;
  ~AttachmentSlot() {
    for (ListAttachment *a = attached_.load(std::memory_order_relaxed); a != nullptr;) {
      ListAttachment *const next = a->next;
      a->release(a);
      a = next;
    }
  }

  // The attachment of `kind`, or null while there is none. Everything its maker wrote before
  // attaching it is visible.
  ListAttachment *get(const void *kind) const noexcept {
    return of_kind(attached_.load(std::memory_order_acquire), kind);
  }

  // Attaches `made` when the slot has no attachment of its kind. Returns the attachment of
  // that kind that the slot holds afterwards: `made`, or the one another thread attached
  // first, in which case `made` stays the caller's to release.
  ListAttachment *attach(ListAttachment *made) const noexcept {
    ListAttachment *head = attached_.load(std::memory_order_acquire);
    for (;;) {
      if (ListAttachment *first = of_kind(head, made->kind)) return first;
      made->next = head;
      // Fails, reloading `head`, when another attachment came first: it may be of this kind.
      if (attached_.compare_exchange_weak(head, made, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
        return made;
    }
  }

 private:
  static ListAttachment *of_kind(ListAttachment *a, const void *kind) noexcept {
    while (a != nullptr && a->kind != kind) a = a->next;
    return a;
  }

  mutable std::atomic<ListAttachment *> attached_{nullptr};
};

// The entries and the terminator of a list, in one allocation of their exact count behind a
// count of the lists that hold them. Lists built alike in one load hold the same entries (the
// list builder shares them, config/list_builder.h), and the last of them to go releases them,
// once, whichever order their sets go in. Holds nothing when default-made or moved from.
class ListEntries {
 public:
  ListEntries() = default;
  // Room for `count` entries (the terminator among them), uninitialized; one holder.
  explicit ListEntries(size_t count) {
    Header *header =
        static_cast<Header *>(checked_alloc(sizeof(Header) + count * sizeof(resolution_entry)));
    new (header) Header{};
    entries_ = reinterpret_cast<resolution_entry *>(header + 1);
  }
  ListEntries(ListEntries &&other) noexcept : entries_(other.entries_) { other.entries_ = nullptr; }
  ListEntries &operator=(ListEntries &&other) noexcept {
    if (this != &other) {
      release();
      entries_ = other.entries_;
      other.entries_ = nullptr;
    }
    return *this;
  }
  ListEntries(const ListEntries &) = delete;
  ListEntries &operator=(const ListEntries &) = delete;
  ~ListEntries() { release(); }

  // One more holder of the same entries.
  ListEntries shared() const noexcept {
    header()->holders.fetch_add(1, std::memory_order_relaxed);
    return ListEntries(entries_);
  }

  resolution_entry *get() const noexcept { return entries_; }
  const resolution_entry &operator[](size_t i) const noexcept { return entries_[i]; }

 private:
  struct alignas(resolution_entry) Header {
    std::atomic<size_t> holders{1};
  };
  explicit ListEntries(resolution_entry *entries) noexcept : entries_(entries) {}
  Header *header() const noexcept { return reinterpret_cast<Header *>(entries_) - 1; }
  void release() noexcept {
    if (entries_ == nullptr) return;
    Header *const h = header();
    if (h->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      h->~Header();
      std::free(h);
    }
    entries_ = nullptr;
  }

  resolution_entry *entries_ = nullptr;  // after the header, in the same allocation
};

// One capture mode's resolution list: entries in catalogue order, then the terminator (an
// all-zero entry whose name is NULL). Entry names point into the catalogue, and all entries of
// one name (ignoring ASCII case) carry the same pointer; the list needs no index of its own
// to find them (find_named()).
struct ModeList {
  // The entries and the terminator, in one allocation of their exact count (the list builder
  // makes it), which lists built alike share; released with the last of them.
  ListEntries entries;
  size_t count = 0;  // entries without the terminator
  // The slot is the list's only room for what the layers above make of it on first use
  // (each owns what it attached). It sits on the list, not in a table of the query layer,
  // because lists are released in more than one place (a reload, libs_resolution_free(), the
  // tool's checks): tied to the list, whatever the queries made goes with it on every path,
  // and a query finds it from the list without a lookup.
  AttachmentSlot attachment;

  // The entries, ended by the terminator; never null.
  const resolution_entry *data() const noexcept { return entries.get(); }
  // Entries without the terminator; 0 for an empty list.
  size_t size() const noexcept { return count; }
  // The terminator (name null, 0 x 0); never null.
  const resolution_entry *terminator() const noexcept { return entries.get() + count; }

  // Index of the first entry named `name` (not null) ignoring ASCII case for which
  // accept(entry) holds, or -1 when there is none (also for a name no catalogue entry
  // carries). The entries of the name come from rows of a few widths; the list is widest
  // first, and the catalogue bounds where its entries of each width can stand (WidthBlock),
  // so a binary search within those bounds finds them, and only those are read. In a list
  // that selects most rows the bounds leave a few entries to look at.
  template <typename Accept>
  int find_named(const char *name, Accept accept) const {
    return find_entries(entries_named(name), accept);
  }

  // find_named() for the entries that entries_named() found.
  template <typename Accept>
  int find_entries(const NamedEntries &named, Accept accept) const {
    if (named.text == nullptr) return -1;
    const resolution_entry *const e = entries.get();
    const size_t n = size();
    size_t from = 0;  // where the entries of the widths looked at so far end
    for (const uint16_t *block = named.blocks(); *block != 0; ++block) {
      const WidthBlock &b = width_blocks.of_row[*block - 1];
      const size_t from_block_on = static_cast<size_t>(kMostEntries - b.before);
      const size_t end = std::min<size_t>(n, b.through);
      size_t i = std::min(std::max(n > from_block_on ? n - from_block_on : 0, from), end);
      // The first entry in [i, end) that is not wider than the block (a binary search).
      for (size_t count = end - i; count > 0;) {
        const size_t half = count / 2;
        if (e[i + half].width > b.width) {
          i += half + 1;
          count -= half + 1;
        } else {
          count = half;
        }
      }
      for (; i < end && e[i].width == b.width; ++i)
        if (e[i].name == named.text && accept(e[i])) return static_cast<int>(i);
      from = i;
    }
    return -1;
  }

  // Index of the first entry named `name` (not null) ignoring ASCII case, hidden or not, or
  // -1 when there is none.
  int find_ignoring_case(const char *name) const {
    return find_named(name, [](const resolution_entry &) { return true; });
  }
};

// What a configured default name selects in a capture mode's list: the index of the first
// visible entry named `default_name` (not null) ignoring ASCII case, or -1 when there is none
// (the default is then not valid). The one rule, applied when a set is loaded and by whatever
// checks a configuration.
inline int default_entry(const ModeList &list, const char *default_name) {
  return list.find_named(default_name, [](const resolution_entry &e) { return e.hidden == 0; });
}

// The lists and default names of one resolution set. A capture mode whose item is empty
// repeats the most recent non-empty item of its string (value syntax: list_builder.h), and it
// shares what it repeats: the list and the default name of the capture mode it repeats, not
// copies of them. What a set costs grows with its distinct items, not with its capture modes
// (a configuration of a thousand empty items costs a thousand small records, not a thousand
// lists). Each distinct list and default name is owned here once and released once.
struct SetLists {
  struct Mode {
    uint32_t list;          // index into distinct_lists
    uint32_t default_name;  // index into distinct_defaults
    // default_entry() of the two, found once when the set is loaded: the default query then
    // costs no lookup beside its status-cache read. -1: the default is not valid.
    int32_t default_entry;
  };
  vector<Mode> modes;                 // one per capture mode; never empty
  vector<ModeList> distinct_lists;    // in the order of the capture modes that made them
  vector<CString> distinct_defaults;  // default names as configured, never null
};

// The capture mode of a set that answers for `capture_mode`: that one when the set has it,
// else 0 (a set that has fewer capture modes than asked for answers from its capture mode 0,
// as an out-of-range channel does). Always a valid index of lists.modes.
inline size_t answering_mode(const SetLists &lists, int capture_mode) {
  return capture_mode >= 0 && static_cast<size_t>(capture_mode) < lists.modes.size()
             ? static_cast<size_t>(capture_mode)
             : 0;
}

// The list of a capture mode that the set has (a valid index of lists.modes).
inline const ModeList &own_mode_list(const SetLists &lists, size_t capture_mode) {
  return lists.distinct_lists[lists.modes[capture_mode].list];
}

// The list of a loaded set for a capture mode, chosen by answering_mode(); never fails.
inline const ModeList &mode_list(const SetLists &lists, int capture_mode) {
  return own_mode_list(lists, answering_mode(lists, capture_mode));
}

// The default name as configured for a capture mode (never null), chosen like mode_list().
inline const char *mode_default_name(const SetLists &lists, int capture_mode) {
  return lists.distinct_defaults[lists.modes[answering_mode(lists, capture_mode)].default_name]
      .get();
}

// The default entry index for a capture mode (-1: the default is not valid), chosen like
// mode_list().
inline int mode_default_entry(const SetLists &lists, int capture_mode) {
  return lists.modes[answering_mode(lists, capture_mode)].default_entry;
}

}  // namespace res
