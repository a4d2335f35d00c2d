// SPDX-License-Identifier: MIT
#include "config/list_builder.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "catalogue/catalogue.h"
#include "catalogue/entry_names.h"
#include "common/log.h"
#include "config/load_rules.h"
#include "config/string_split.h"

namespace res {
namespace {

// One capture-mode item of a value: [begin, begin + length), not NUL-terminated.
struct Item {
  const char *begin;
  size_t length;
};

// The items of a value, one after the other, pointing into the value; nothing is copied. An
// empty item (a ';' right after the previous one, as in a thousand repeated capture modes)
// costs a comparison.
class Items {
 public:
  explicit Items(const char *value)
      : next_(value), end_(value + std::strlen(value)), run_end_(value) {}

  // The number of items: one more than the separators. Counted in blocks of 255 bytes
  // into a byte-wide sum, which the compiler makes a vector loop; with SSE2, 64 bytes a
  // step into sixteen byte-wide sums first.
  size_t count() const {
    size_t separators = 0;
    const char *p = next_;
#if defined(__SSE2__)
    const __m128i semicolons = _mm_set1_epi8(';');
    const auto semicolons_at = [&semicolons](const char *at) {
      return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), semicolons);
    };
    while (end_ - p >= 64) {
      // At most 63 steps, each adding up to 4 to a sum: no sum passes 255.
      const size_t steps = std::min<size_t>(63, static_cast<size_t>(end_ - p) / 64);
      __m128i sums = _mm_setzero_si128();
      for (size_t step = 0; step < steps; ++step, p += 64) {
        const __m128i pairs = _mm_add_epi8(semicolons_at(p), semicolons_at(p + 16));
        sums = _mm_sub_epi8(sums, _mm_add_epi8(pairs, _mm_add_epi8(semicolons_at(p + 32),
                                                                   semicolons_at(p + 48))));
      }
      const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());  // two 64-bit halves
      separators += static_cast<size_t>(_mm_cvtsi128_si32(total)) +
                    static_cast<size_t>(_mm_extract_epi16(total, 4));
    }
#endif
    while (p != end_) {
      const size_t block = std::min<size_t>(255, static_cast<size_t>(end_ - p));
      unsigned char in_block = 0;
      for (size_t i = 0; i < block; ++i) in_block += p[i] == ';';
      separators += in_block;
      p += block;
    }
    return separators + 1;
  }

  // How many of the next items are empty, at most `most`: each ';' at the cursor ends an
  // empty item, and a value that ends there has one more, after its last ';'.
  size_t empty_run(size_t most) const {
    if (most == 0) return 0;
    // Where the separators from the cursor on end, found once for each run: a run that a
    // shorter run of another value cuts is not scanned again. The value is NUL-terminated
    // at end_, so strspn() stops there at the latest.
    if (run_end_ <= next_) run_end_ = next_ + std::strspn(next_, ";");
    size_t run = std::min(most, static_cast<size_t>(run_end_ - next_));
    if (run < most && next_ + run == end_) ++run;
    return run;
  }
  // Passes `run` items that empty_run() counted.
  void skip(size_t run) { next_ += run; }

  // The next item; only as many times as count() says.
  Item next() {
    const char *const begin = next_;
    if (begin < end_ && *begin == ';') {
      next_ = begin + 1;
      return {begin, 0};
    }
    const char *stop =
        begin < end_ ? static_cast<const char *>(std::memchr(begin, ';', end_ - begin)) : nullptr;
    if (stop == nullptr) stop = end_;
    next_ = stop + 1;
    return {begin, static_cast<size_t>(stop - begin)};
  }

 private:
  const char *next_;
  const char *end_;
  mutable const char *run_end_;  // end of the run of separators from next_ (<= next_: unknown)
};

// The three values of a set, capture mode by capture mode.
class ModeWalk {
 public:
  ModeWalk(Items visible, Items hidden, Items defaults, size_t modes, bool default_per_mode)
      : v_(visible), h_(hidden), d_(defaults), modes_(modes), default_per_mode_(default_per_mode) {}

  bool done() const { return mode_ == modes_; }
  bool first() const { return mode_ == 0; }

  // Passes the capture modes from here whose items are all empty, so that each repeats the
  // one before; returns how many. A thousand repeated capture modes cost one pass over
  // their separators.
  size_t skip_repeats() {
    if (mode_ == 0) return 0;
    size_t run = h_.empty_run(v_.empty_run(modes_ - mode_));
    if (default_per_mode_) run = d_.empty_run(run);
    v_.skip(run);
    h_.skip(run);
    if (default_per_mode_) d_.skip(run);
    mode_ += run;
    return run;
  }

  // The items of the next capture mode; with one default item, only the first has it.
  void next(Item *visible, Item *hidden, Item *default_item) {
    *visible = v_.next();
    *hidden = h_.next();
    *default_item = mode_ == 0 || default_per_mode_ ? d_.next() : Item{};
    ++mode_;
  }

 private:
  Items v_, h_, d_;
  size_t modes_, mode_ = 0;
  bool default_per_mode_;
};

// What one capture mode selects: its visible rows and its hidden rows (never both), and the
// entries they make.
struct Selection {
  RowBits visible{}, hidden{};
  size_t entries = 0;
};

// The rows of both items: a row named in both is visible. Counts the entries they make: one a
// row, two with its alias entry.
Selection select_rows(Item visible_item, Item hidden_item, bool with_aliases) {
  Selection selection;
  mark_named_rows(visible_item.begin, visible_item.length, selection.visible);
  mark_named_rows(hidden_item.begin, hidden_item.length, selection.hidden);
  for (size_t word = 0; word < kRowWords; ++word) {
    selection.hidden[word] &= ~selection.visible[word];
    const uint64_t selected = selection.visible[word] | selection.hidden[word];
    selection.entries += static_cast<size_t>(__builtin_popcountll(selected));
    if (with_aliases) {
      const uint64_t aliased = selected & rows_with_alias[word];
      selection.entries += static_cast<size_t>(__builtin_popcountll(aliased));
    }
  }
  return selection;
}

static_assert(offsetof(resolution_entry, hidden) - offsetof(resolution_entry, width) ==
                  offsetof(EntryFields, hidden) &&
              sizeof(EntryFields) == sizeof(resolution_entry) - offsetof(resolution_entry, width),
              "an entry's fields after its name are laid out as EntryFields");

ModeList build_mode_list(Item visible_item, Item hidden_item, bool with_aliases) {
  const Selection selection = select_rows(visible_item, hidden_item, with_aliases);

  // Counted before writing, so that the entries go straight into an exact-size list. A buffer
  // of the largest possible list would put about 13 KB on the stack of the first query's
  // thread (device threads may have no more than 16 KiB), and on the heap it would leave
  // pages behind in every process.
  ModeList list;
  list.entries = ListEntries(selection.entries + 1);
  list.count = selection.entries;
  resolution_entry *out = list.entries.get();
  const char *const text = compact_catalogue.text;
  // The selected rows in catalogue order, found by their bits: a list of a few names costs
  // a few steps, not a walk over the whole catalogue. Each entry is its name and a copy of
  // its row's fields, hidden where the row is not visible; an alias entry follows as a
  // hidden copy under the alias.
  for (size_t word = 0, first_row = 0; word < kRowWords; ++word, first_row += 64) {
    const uint64_t visible = selection.visible[word];
    const uint64_t aliased = with_aliases ? rows_with_alias[word] : 0;
    for (uint64_t bits = visible | selection.hidden[word]; bits != 0; bits &= bits - 1) {
      const size_t bit = static_cast<unsigned>(__builtin_ctzll(bits));
      const size_t row = first_row + bit;
      out->name = text + row_entry_fields.list_name[row];
      std::memcpy(&out->width, &row_entry_fields.of[row], sizeof(EntryFields));
      if (((visible >> bit) & 1u) == 0) out->hidden = -1;
      ++out;
      if ((aliased >> bit) & 1u) {
        *out = out[-1];
        out->name = text + row_entry_fields.alias[row];
        out->hidden = -1;
        ++out;
      }
    }
  }
  *out = {nullptr, 0, 0, 0, 0};  // the terminator
  return list;
}

// A list of another set that holds the entries of `original`, which has the same items: the
// sets share them, and each has its own list (and so its own attachments).
ModeList sharing(const ModeList &original) {
  ModeList list;
  list.entries = original.entries.shared();
  list.count = original.count;
  return list;
}

bool same_item(const char *a, size_t a_length, const char *b, size_t b_length) {
  return a_length == b_length && std::memcmp(a, b, a_length) == 0;
}

// Reserves each array of the set at its size, counted in a walk over the items without a
// lookup, so that each is allocated once.
void reserve_distinct(SetLists &lists, ModeWalk walk, size_t modes) {
  size_t distinct_lists = 0, distinct_defaults = 0;
  while (!walk.done()) {
    if (walk.skip_repeats() > 0) continue;
    const bool first = walk.first();
    Item vi, hi, di;
    walk.next(&vi, &hi, &di);
    distinct_lists += first || vi.length > 0 || hi.length > 0;
    distinct_defaults += first || di.length > 0;
  }
  lists.modes.reserve(modes);
  lists.distinct_lists.reserve(distinct_lists);
  lists.distinct_defaults.reserve(distinct_defaults);
}

// The index of the set's list of the two items: one that `built` made from the same items in
// this set; else one that shares the entries of one made in another set, or one built, added
// and then remembered there.
uint32_t add_list(SetLists &lists, Item visible, Item hidden, bool with_aliases,
                  BuiltLists *built) {
  const BuiltLists::Found same = built ? built->find(visible.begin, visible.length, hidden.begin,
                                                     hidden.length)
                                       : BuiltLists::Found{};
  if (same.set == &lists) return same.index;
  lists.distinct_lists.push_back(same.set ? sharing(same.list())
                                          : build_mode_list(visible, hidden, with_aliases));
  const uint32_t index = static_cast<uint32_t>(lists.distinct_lists.size() - 1);
  if (same.set) built->repoint(same, &lists, index);
  else if (built) built->remember(visible.begin, visible.length, hidden.begin, hidden.length,
                                  &lists, index, same);
  return index;
}

}  // namespace

BuiltLists::~BuiltLists() {
  if (mapping_ != nullptr) munmap(mapping_, kMappingSize);
}

namespace {

// The hash of an item pair: its lengths and at most the first and the last 32 bytes of each
// item, eight bytes a step (a long item costs no more than a short one; items that differ
// only in their middle share a hash and are told apart by their texts).
size_t items_hash(const char *visible, size_t visible_length, const char *hidden,
                  size_t hidden_length) {
  uint64_t hash = (visible_length * 0x9e3779b97f4a7c15u) ^ hidden_length;
  const auto mix_bytes = [&hash](const char *text, size_t length) {
    while (length > 0) {
      uint64_t word = 0;
      const size_t n = std::min<size_t>(8, length);
      std::memcpy(&word, text, n);
      hash = (hash ^ word) * 0xff51afd7ed558ccdu;
      hash ^= hash >> 29;
      text += n;
      length -= n;
    }
  };
  const auto mix = [&mix_bytes](const char *text, size_t length) {
    constexpr size_t kEnds = 32;
    if (length <= 2 * kEnds) return mix_bytes(text, length);
    mix_bytes(text, kEnds);
    mix_bytes(text + length - kEnds, kEnds);
  };
  mix(visible, visible_length);
  mix(hidden, hidden_length);
  return static_cast<size_t>(hash ^ (hash >> 32));
}

}  // namespace

BuiltLists::Found BuiltLists::find(const char *visible, size_t visible_length,
                                   const char *hidden, size_t hidden_length) const {
  if (mapping_ == nullptr) return {};
  const size_t hash = items_hash(visible, visible_length, hidden, hidden_length);
  for (size_t slot = hash;; ++slot) {
    const uint16_t index = mapping_->slots[slot % kSlots];
    if (index == 0) return {nullptr, 0, 0, hash, true};
    const Built &b = mapping_->built[index - 1];
    if (b.hash == hash && same_item(b.visible, b.visible_length, visible, visible_length) &&
        same_item(b.hidden, b.hidden_length, hidden, hidden_length))
      return {b.set, b.index, static_cast<size_t>(index - 1), hash, true};
  }
}

void BuiltLists::remember(const char *visible, size_t visible_length, const char *hidden,
                          size_t hidden_length, const SetLists *set, uint32_t index,
                          const Found &missed) {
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
  const size_t hash =
      missed.hashed ? missed.hash : items_hash(visible, visible_length, hidden, hidden_length);
  mapping_->built[mapping_->count++] = {text,          text + visible_length, visible_length,
                                        hidden_length, hash,                  set,
                                        index};
  // The table is never more than half full, so a free slot follows every run.
  size_t slot = hash;
  while (mapping_->slots[slot % kSlots] != 0) ++slot;
  mapping_->slots[slot % kSlots] = static_cast<uint16_t>(mapping_->count);
}

void BuiltLists::repoint(const Found &found, const SetLists *set, uint32_t index) {
  mapping_->built[found.pair].set = set;
  mapping_->built[found.pair].index = index;
}

int find_catalogue_row(const char *name) { return catalogue_row_of(name, std::strlen(name)); }

Owned<SetLists> build_resolution_lists(const char *visible, const char *hidden,
                                       const char *defaults, bool with_aliases,
                                       BuiltLists *built) {
  const Items visible_items(visible), hidden_items(hidden), default_items_of(defaults);
  const size_t modes = visible_items.count(), default_items = default_items_of.count();
  if (!item_counts_agree(static_cast<int>(modes), static_cast<int>(hidden_items.count()),
                         static_cast<int>(default_items))) {
    log(LOG_ERR, "Invalid resolution set configuration");
    return nullptr;
  }
  Owned<SetLists> lists = make_owned<SetLists>();
  const ModeWalk items(visible_items, hidden_items, default_items_of, modes, default_items > 1);
  reserve_distinct(*lists, items, modes);

  // An empty item stands for the most recent non-empty item of its string. A capture mode
  // whose items all stand for earlier ones shares the list, or the default name, of the
  // capture mode before it. With one default item, it is every capture mode's.
  Item last_visible{}, last_hidden{}, last_default{};
  uint32_t list = 0;
  for (ModeWalk walk = items; !walk.done();) {
    const size_t repeats = walk.skip_repeats();
    if (repeats > 0) {
      lists->modes.insert(lists->modes.end(), repeats, lists->modes.back());
      continue;
    }
    const bool first = walk.first();
    Item vi, hi, di;
    walk.next(&vi, &hi, &di);
    const bool new_list = first || vi.length > 0 || hi.length > 0;
    const bool new_default = first || di.length > 0;
    if (first || vi.length > 0) last_visible = vi;
    if (first || hi.length > 0) last_hidden = hi;
    if (new_default) last_default = di;
    if (new_list) list = add_list(*lists, last_visible, last_hidden, with_aliases, built);
    if (new_default)
      lists->distinct_defaults.emplace_back(
          checked_strndup(last_default.begin, last_default.length));

    SetLists::Mode mode;
    mode.list = list;
    mode.default_name = static_cast<uint32_t>(lists->distinct_defaults.size() - 1);
    mode.default_entry = new_list || new_default
                             ? default_entry(lists->distinct_lists[list],
                                             lists->distinct_defaults.back().get())
                             : lists->modes.back().default_entry;
    lists->modes.push_back(mode);
  }
  // Shared lists leave room that the count reserved: give it back (the set keeps its lists
  // for the life of the process).
  lists->distinct_lists.shrink_to_fit();
  return lists;
}

}  // namespace res
