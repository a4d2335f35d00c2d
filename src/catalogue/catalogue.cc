// SPDX-License-Identifier: MIT
// The built-in resolution catalogue and the aspect-class table, and the catalogue's name
// lookups.
//
// Both tables are constant data. Their order carries meaning: catalogue order is the order of
// every resolution list (widest first, so the first entry of a list is its maximum, and
// indexing mode takes the first row that fits a sensor), and a class's position in
// aspect_table is its priority.
//
// Everything here is computed at compile time from the rows in catalogue/catalogue_rows.h
// and holds no pointer: a shared library's pointers are written by the dynamic loader into
// pages of each process that loads it, which thereby become the process's private memory
// (about 12 KiB for the rows with their three names); offsets and numbers stay in pages that
// every process shares.
#include "catalogue/catalogue.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__) && !defined(RESOLUTION_PORTABLE_NAME_SCAN)
#include <emmintrin.h>
#endif

#include "catalogue/catalogue_rows.h"
#include "catalogue/entry_names.h"
#include "resolution.h"

namespace res {
namespace {

using catalogue_rows::kRows;

constexpr size_t length_of(const char *text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

constexpr bool same_text(const char *a, const char *b) {
  for (; *a != '\0'; ++a, ++b)
    if (*a != *b) return false;
  return *b == '\0';
}

// Name keys ---------------------------------------------------------------------------------

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Eight bytes with the ASCII capitals turned into small letters, all at once.
constexpr uint64_t fold_word(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t low7 = x & ~kHigh;
  const uint64_t above_z = low7 + (0x7f - 'Z') * kOnes;   // high bit set where byte > 'Z'
  const uint64_t from_a = low7 + (0x80 - 'A') * kOnes;    // high bit set where byte >= 'A'
  const uint64_t upper = ~x & (from_a ^ above_z) & kHigh;  // ASCII and in 'A'..'Z'
  return x | (upper >> 2);
}

// Up to eight bytes as one word, the first in the lowest byte. At run time four to seven
// bytes are two overlapping four-byte loads: the second, shifted to where its bytes belong,
// repeats the bytes the first already holds at the same places, so OR-ing them is exact.
constexpr uint64_t word_of(const char *text, size_t n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (!__builtin_is_constant_evaluated() && n >= 4) {
    uint32_t first = 0, last = 0;
    std::memcpy(&first, text, sizeof first);
    std::memcpy(&last, text + n - 4, sizeof last);
    return first | uint64_t{last} << (8 * (n - 4));
  }
#endif
  uint64_t word = 0;
  for (size_t i = 0; i < n; ++i) word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return word;
}

// Eight bytes as one word, as word_of() reads them: at run time one load (the byte order
// puts the first byte lowest), at compile time byte by byte.
constexpr uint64_t word8_of(const char *text) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (!__builtin_is_constant_evaluated()) {
    uint64_t word = 0;
    std::memcpy(&word, text, sizeof word);
    return word;
  }
#endif
  return word_of(text, 8);
}

// A name reduced to its length and two words of its bytes: the first eight and the last
// eight (below eight bytes: all of them, and 0). Together with the bytes between (names of
// more than 16 bytes) they are the name.
struct Key {
  uint64_t head = 0;
  uint64_t tail = 0;
  size_t length = 0;
};

constexpr Key key_of(const char *text, size_t n) {
  if (n < 8) return {word_of(text, n), 0, n};
  return {word8_of(text), word8_of(text + n - 8), n};
}

// A catalogue name's key as the tables keep it: its words with capitals made small letters,
// and for each word the bytes that are letters (0x20 in each), the only bytes in which a name
// written in other letter case may differ from it, and only by 0x20.
struct KnownKey {
  Key folded;
  uint64_t head_letters = 0;
  uint64_t tail_letters = 0;
};

constexpr uint64_t letters_of(uint64_t folded) {
  uint64_t letters = 0;
  for (int i = 0; i < 8; ++i) {
    const uint64_t byte = (folded >> (8 * i)) & 0xff;
    if (byte >= 'a' && byte <= 'z') letters |= uint64_t{0x20} << (8 * i);
  }
  return letters;
}

constexpr KnownKey known_key_of(const char *text, size_t n) {
  const Key raw = key_of(text, n);
  const Key folded = {fold_word(raw.head), fold_word(raw.tail), n};
  return {folded, letters_of(folded.head), letters_of(folded.tail)};
}

// Bit 5 set in every byte: capitals become small letters and digits stay as they are, so the
// hash ignores ASCII case without folding. The other bytes this merges ('@' and '`', say)
// only share a hash; same_name() tells them apart. Two multiplications: every lookup of a
// configured name pays for it, and the probe bound below keeps the probe sequences short.
constexpr uint64_t kCaseBits = 0x2020202020202020ull;
constexpr uint32_t hash_of(const Key &key) {
  const uint64_t h = ((key.head | kCaseBits) ^ key.length) * 0x9e3779b97f4a7c15ull ^
                     (key.tail | kCaseBits) * 0xc2b2ae3d27d4eb4full;
  return static_cast<uint32_t>(h >> 54);
}

// A word of a name equals the known one ignoring ASCII case: they differ at most in bit 5 of
// the known word's letters.
constexpr bool same_word(uint64_t word, uint64_t folded, uint64_t letters) {
  return ((word ^ folded) & ~letters) == 0;
}

// The bytes between the two words of names longer than kKeyedLength, ignoring ASCII case.
// Names of up to this many bytes are their keys; longer ones also have bytes between.
constexpr size_t kKeyedLength = 16;

constexpr bool same_middle(const char *known, const char *name, size_t length) {
  for (size_t i = 8; i + 8 < length; ++i)
    if (fold(known[i]) != fold(name[i])) return false;
  return true;
}

// known (NUL-terminated, with key `known_key`) equals [name, name + key.length) ignoring case.
template <typename KnownText>
constexpr bool same_name(const KnownKey &known_key, KnownText known, const Key &key,
                         const char *name) {
  return known_key.folded.length == key.length &&
         same_word(key.head, known_key.folded.head, known_key.head_letters) &&
         same_word(key.tail, known_key.folded.tail, known_key.tail_letters) &&
         (key.length <= kKeyedLength || same_middle(known(), name, key.length));
}

// The name index ----------------------------------------------------------------------------
// Read at compile time only: it numbers the entry names (equal ignoring case, one number) and
// checks that selection names are unique ignoring case; run time reads the tables built from
// it below. Open addressing over kSlots slots with linear probing; a slot holds 1 + its
// name's row or number, 0 when empty.

constexpr size_t kSlots = 1024;  // a power of two, about four times the names of each table
constexpr int kMaxNumbers = kMostEntryNames;
// Rows of different widths that carry one entry name, at most.
constexpr int kMaxWidths = kMostWidthsOfName;

struct NameIndex {
  int16_t row_slots[kSlots] = {};     // selection name -> 1 + row
  int16_t number_slots[kSlots] = {};  // entry name -> 1 + number
  KnownKey row_keys[kCatalogueRows] = {};
  KnownKey number_keys[kMaxNumbers] = {};
  int16_t list_name_number[kCatalogueRows] = {};
  int16_t alias_number[kCatalogueRows] = {};
  // Per number: for each width of the rows whose entries carry it, widest first, 1 + one such
  // row (0 ends them).
  uint16_t blocks[kMaxNumbers][kMaxWidths] = {};
  int count = 0;
};

// The slot of `slots` where a name is, or where it would go; `keys` and text(v) are the key
// and text of the name a slot value v - 1 stands for: at compile time the rows' own texts, at
// run time the compact catalogue's (below), so that nothing at run time reads the rows with
// their pointers.
template <typename Text>
constexpr size_t slot_of(const int16_t (&slots)[kSlots], const KnownKey *keys, const Key &key,
                         const char *name, Text text) {
  size_t i = hash_of(key) & (kSlots - 1);
  for (int16_t v = slots[i]; v != 0; i = (i + 1) & (kSlots - 1), v = slots[i])
    if (same_name(keys[v - 1], [&text, v] { return text(v - 1); }, key, name)) break;
  return i;
}

template <typename RowText>
constexpr size_t row_slot(const NameIndex &index, const Key &key, const char *name, RowText text) {
  return slot_of(index.row_slots, index.row_keys, key, name, text);
}

template <typename NumberText>
constexpr size_t number_slot(const NameIndex &index, const Key &key, const char *name,
                             NumberText text) {
  return slot_of(index.number_slots, index.number_keys, key, name, text);
}

constexpr void add_width(uint16_t (&blocks)[kMaxWidths], int row) {
  int i = 0;  // rows come widest first
  while (blocks[i] != 0 && kRows[blocks[i] - 1].width != kRows[row].width) ++i;
  if (blocks[i] == 0) blocks[i] = static_cast<uint16_t>(row + 1);
}

// What add_width() and the lists' binary search rely on: rows come widest first (so each
// name's widths are stored widest first, and a list in catalogue order is sorted by width),
// and every width fits the 16 bits it is stored in.
constexpr bool rows_widest_first() {
  for (int row = 1; row < kCatalogueRows; ++row)
    if (kRows[row].width > kRows[row - 1].width) return false;
  return true;
}
constexpr bool widths_fit_16_bits() {
  for (int row = 0; row < kCatalogueRows; ++row)
    if (kRows[row].width == 0 || kRows[row].width > UINT16_MAX) return false;
  return true;
}
static_assert(rows_widest_first(), "catalogue rows must come widest first");
static_assert(widths_fit_16_bits(), "catalogue widths must be 1..65535");

constexpr int aliases_before(int row) {
  int aliases = 0;
  for (int r = 0; r < row; ++r) aliases += kRows[r].alias ? 1 : 0;
  return aliases;
}
static_assert(aliases_before(kCatalogueRows) + kCatalogueRows == kMostEntries,
              "kMostEntries counts every row and alias");

constexpr WidthBlocks make_width_blocks() {
  WidthBlocks made;
  for (int row = 0; row < kCatalogueRows; ++row) {
    int first = row, last = row;
    while (first > 0 && kRows[first - 1].width == kRows[row].width) --first;
    while (last + 1 < kCatalogueRows && kRows[last + 1].width == kRows[row].width) ++last;
    made.of_row[row] = {static_cast<uint16_t>(kRows[row].width),
                        static_cast<uint16_t>(first + aliases_before(first)),
                        static_cast<uint16_t>(last + 1 + aliases_before(last + 1))};
  }
  return made;
}

constexpr int joined_names_length() {
  int length = -1;  // no comma before the first name
  for (int row = 0; row < kCatalogueRows; ++row) {
    length += static_cast<int>(length_of(kRows[row].list_name)) + 1;
    if (kRows[row].alias != nullptr) length += static_cast<int>(length_of(kRows[row].alias)) + 1;
  }
  return length;
}
static_assert(joined_names_length() == kLongestJoinedNames,
              "kLongestJoinedNames is the catalogue's names joined");

// The tables as built, with the text of each number (read at compile time only).
struct Built {
  NameIndex index;
  const char *number_names[kMaxNumbers] = {};
};

constexpr const char *row_name(int row) { return kRows[row].name; }

constexpr int16_t number_for(Built &built, const char *name, int row) {
  NameIndex &index = built.index;
  const Key key = key_of(name, length_of(name));
  const size_t slot =
      number_slot(index, key, name, [&built](int n) { return built.number_names[n]; });
  if (index.number_slots[slot] == 0) {
    built.number_names[index.count] = name;
    index.number_keys[index.count] = known_key_of(name, length_of(name));
    index.number_slots[slot] = static_cast<int16_t>(++index.count);
  }
  const int16_t number = static_cast<int16_t>(index.number_slots[slot] - 1);
  add_width(index.blocks[number], row);
  return number;
}

constexpr Built build_name_index() {
  Built built;
  NameIndex &index = built.index;
  for (int row = 0; row < kCatalogueRows; ++row) {
    const resolution_def &def = kRows[row];
    const Key key = key_of(def.name, length_of(def.name));
    index.row_keys[row] = known_key_of(def.name, length_of(def.name));
    index.row_slots[row_slot(index, key, def.name, row_name)] = static_cast<int16_t>(row + 1);
    index.list_name_number[row] = number_for(built, def.list_name, row);
    index.alias_number[row] = def.alias ? number_for(built, def.alias, row) : -1;
  }
  return built;
}

constexpr Built kBuilt = build_name_index();
constexpr NameIndex kNames = kBuilt.index;
// Short probe sequences: neither table more than half full, and no name found more than
// kMaxProbes slots after the one its hash gives.
static_assert(2 * kCatalogueRows <= kSlots && 2 * kNames.count <= static_cast<int>(kSlots));
constexpr size_t kMaxProbes = 4;
constexpr size_t longest_probe(const int16_t (&slots)[kSlots], const KnownKey *keys) {
  size_t longest = 0;
  for (size_t slot = 0; slot < kSlots; ++slot) {
    if (slots[slot] == 0) continue;
    const size_t home = hash_of(keys[slots[slot] - 1].folded) & (kSlots - 1);
    const size_t distance = (slot - home) & (kSlots - 1);
    if (distance > longest) longest = distance;
  }
  return longest;
}
static_assert(longest_probe(kNames.row_slots, kNames.row_keys) <= kMaxProbes);
static_assert(longest_probe(kNames.number_slots, kNames.number_keys) <= kMaxProbes);

// Every selection name finds its own row (the names are unique ignoring case), and the
// entry names of one number are the same text, byte for byte: the entries of one name carry
// one pointer, and a comparison that heeds case answers as it would on the row's own text.
constexpr bool names_consistent() {
  for (int row = 0; row < kCatalogueRows; ++row) {
    const resolution_def &def = kRows[row];
    const Key key = key_of(def.name, length_of(def.name));
    if (kNames.row_slots[row_slot(kNames, key, def.name, row_name)] != row + 1) return false;
    if (!same_text(kBuilt.number_names[kNames.list_name_number[row]], def.list_name)) return false;
    if (def.alias && !same_text(kBuilt.number_names[kNames.alias_number[row]], def.alias))
      return false;
  }
  for (int n = 0; n < kNames.count; ++n)
    if (kNames.blocks[n][kMaxWidths - 1] != 0) return false;  // room for the end mark
  return true;
}
static_assert(names_consistent(), "selection names unique ignoring case, entry names one text");

// The compact catalogue ---------------------------------------------------------------------
// Every text once, NUL-terminated, in one array: offset 0 holds the empty text that stands for
// no alias, then each entry name (by number), then each selection name that is not also its
// row's list name.

constexpr size_t text_size() {
  size_t n = 1;
  for (int number = 0; number < kNames.count; ++number)
    n += length_of(kBuilt.number_names[number]) + 1;
  for (int row = 0; row < kCatalogueRows; ++row)
    if (!same_text(kRows[row].name, kRows[row].list_name)) n += length_of(kRows[row].name) + 1;
  return n;
}

static_assert(text_size() == kCatalogueTextSize, "kCatalogueTextSize is the text's size");

struct Compacted {
  CompactCatalogue catalogue;
  uint16_t number_text[kMaxNumbers] = {};  // offset of each entry name
};

constexpr uint16_t append(CompactCatalogue &c, size_t &end, const char *text) {
  const size_t at = end;
  for (size_t i = 0; text[i] != '\0'; ++i) c.text[end++] = text[i];
  c.text[end++] = '\0';
  return static_cast<uint16_t>(at);
}

constexpr Compacted compact() {
  Compacted compacted;
  CompactCatalogue &c = compacted.catalogue;
  size_t end = 1;
  for (int number = 0; number < kNames.count; ++number)
    compacted.number_text[number] = append(c, end, kBuilt.number_names[number]);
  for (int row = 0; row < kCatalogueRows; ++row) {
    const resolution_def &def = kRows[row];
    CompactRow &r = c.rows[row];
    r.list_name = compacted.number_text[kNames.list_name_number[row]];
    r.name = same_text(def.name, def.list_name) ? r.list_name : append(c, end, def.name);
    r.alias = def.alias ? compacted.number_text[kNames.alias_number[row]] : 0;
    r.width = def.width;
    r.height = def.height;
    r.flags = static_cast<uint32_t>(def.flags);
  }
  return compacted;
}

constexpr Compacted kCompacted = compact();  // read at compile time only

// The offset of each entry name's text.
struct NumberTexts {
  uint16_t offsets[kMaxNumbers] = {};
};
constexpr NumberTexts number_texts() {
  NumberTexts texts;
  for (int n = 0; n < kMaxNumbers; ++n) texts.offsets[n] = kCompacted.number_text[n];
  return texts;
}
constexpr NumberTexts kNumberTexts = number_texts();

}  // namespace

constexpr CompactCatalogue compact_catalogue = kCompacted.catalogue;

namespace {

const char *text_at(uint16_t offset) { return compact_catalogue.text + offset; }

// The lookup tables -------------------------------------------------------------------------
// What run time looks names up in: every name of a table in a slot of its own, found by hash
// and displacement. The hash of a name picks a bucket and a slot; the bucket's displacement,
// chosen when the table is built, moves all of its names together to slots no other bucket
// took. A lookup reads one slot and compares once, with no probe sequence; a name of no
// slot finds one that holds another name, or none, and the comparison fails.

// A name as the tables compare it: its bytes 0..7 and 8..15 as two words (the first byte
// lowest, zero beyond the name) and its length. The bytes of longer names beyond the two
// words are compared on their own.
struct SplitKey {
  uint64_t head = 0;
  uint64_t tail = 0;
  size_t length = 0;
};
constexpr size_t kSplitLength = 16;  // the bytes that a key holds

// One slot: a name's words as written; for each word, the bits that must be equal in a name
// that equals it ignoring ASCII case (all but bit 5 of its letters); its length; the row or
// number it stands for; and that value as a word of a RowBits and the bit in it. Empty slots
// have words that no name under 16 bytes has (all of its bytes nonzero and a zero byte after
// them) and a length that no name has.
constexpr uint32_t kNoName = UINT32_MAX;
struct Slot {
  uint64_t head = ~uint64_t{0}, head_kept = ~uint64_t{0};
  uint64_t tail = ~uint64_t{0}, tail_kept = ~uint64_t{0};
  uint64_t bit = 0;
  uint32_t length = kNoName;
  uint16_t word = 0;
  int16_t value = -1;
  uint16_t text = 0;  // offset of the name's text in the compact catalogue
};

// 0x20 in each byte of the word that is an ASCII letter.
constexpr uint64_t letters_in(uint64_t word) { return letters_of(fold_word(word)); }

// Up to eight bytes as a word: at run time an 8-byte name part is one load.
constexpr uint64_t part_word(const char *text, size_t n) {
  return n == 8 ? word8_of(text) : word_of(text, n);
}

constexpr SplitKey split_key(const char *text, size_t n) {
  const size_t in_head = n < 8 ? n : 8;
  const size_t in_tail = n < 8 ? 0 : n < kSplitLength ? n - 8 : 8;
  return {part_word(text, in_head), in_tail > 0 ? part_word(text + 8, in_tail) : 0, n};
}

constexpr Slot slot_of_name(const char *text, int value) {
  const SplitKey key = split_key(text, length_of(text));
  return {key.head,
          ~letters_in(key.head),
          key.tail,
          ~letters_in(key.tail),
          uint64_t{1} << (value % 64),
          static_cast<uint32_t>(key.length),
          static_cast<uint16_t>(value / 64),
          static_cast<int16_t>(value)};
}

// Bit 5 set in every byte: capitals become small letters and digits stay as they are, so the
// hash ignores ASCII case without folding. One multiplication; names of fewer than eight
// bytes have a tail of 0, whose part the compiler works out.
constexpr uint64_t rotate_32(uint64_t word) { return word << 32 | word >> 32; }
constexpr uint64_t name_hash(uint64_t head, uint64_t tail) {
  return ((head | kCaseBits) + rotate_32(tail | kCaseBits)) * 0x9e3779b97f4a7c15ull;
}

constexpr int kSlotBits = 9;
constexpr size_t kTableSlots = size_t{1} << kSlotBits;  // about twice the names of a table
constexpr int kMostInBucket = 16;

// The hash's top bits pick the bucket, the bits below them the slot before displacement. A
// bucket's displacement is kept with the bucket's own number above it, so that one XOR with
// the top bits gives the slot (the bucket's bits cancel). The slots' fields stand in arrays
// of their own, so that a slot's field is one load from the table's address, whatever the
// field.
template <int kBucketBits>
struct NameTable {
  static constexpr size_t kBuckets = size_t{1} << kBucketBits;
  static_assert(kBucketBits + kSlotBits <= 16, "a displacement and its bucket fit 16 bits");
  static constexpr size_t top_of(uint64_t hash) { return hash >> (64 - kBucketBits - kSlotBits); }
  static constexpr size_t bucket_of(uint64_t hash) { return top_of(hash) >> kSlotBits; }
  static constexpr size_t home_of(uint64_t hash) { return top_of(hash) & (kTableSlots - 1); }
  uint16_t displacement[kBuckets] = {};
  uint64_t head[kTableSlots] = {}, head_kept[kTableSlots] = {};
  uint64_t tail[kTableSlots] = {}, tail_kept[kTableSlots] = {};
  uint64_t bit[kTableSlots] = {};
  uint32_t length[kTableSlots] = {};
  uint16_t word[kTableSlots] = {};
  int16_t value[kTableSlots] = {};
  uint16_t text[kTableSlots] = {};

  constexpr size_t slot_for(uint64_t head_word, uint64_t tail_word) const {
    const size_t top = top_of(name_hash(head_word, tail_word));
    return top ^ displacement[top >> kSlotBits];
  }
  constexpr void put(size_t slot, const Slot &s) {
    head[slot] = s.head;
    head_kept[slot] = s.head_kept;
    tail[slot] = s.tail;
    tail_kept[slot] = s.tail_kept;
    bit[slot] = s.bit;
    length[slot] = s.length;
    word[slot] = s.word;
    value[slot] = s.value;
    text[slot] = s.text;
  }

  // The key equals the slot's name ignoring ASCII case; names longer than a key holds also
  // need their bytes beyond it compared.
  constexpr bool same_key(size_t slot, const SplitKey &key) const {
    return (((key.head ^ head[slot]) & head_kept[slot]) |
            ((key.tail ^ tail[slot]) & tail_kept[slot]) | (key.length ^ length[slot])) == 0;
  }
  // The same for names without a NUL byte, of fewer than eight bytes (`head_word`, its bytes
  // and zeros) or of eight to fifteen (and `tail_word`): where a name ends, its words have
  // their first zero byte, so the words alone tell the length.
  constexpr bool same_short_name(size_t slot, uint64_t head_word) const {
    return ((head_word ^ head[slot]) & head_kept[slot]) == 0;
  }
  constexpr bool same_middle_name(size_t slot, uint64_t head_word, uint64_t tail_word) const {
    return (((head_word ^ head[slot]) & head_kept[slot]) |
            ((tail_word ^ tail[slot]) & tail_kept[slot])) == 0;
  }
  // Adds the slot's row to `rows`.
  void mark(size_t slot, RowBits &rows) const { rows[word[slot]] |= bit[slot]; }
};

template <int kBucketBits>
struct BuiltTable {
  NameTable<kBucketBits> table;
  bool complete = false;  // every name has a slot of its own
};

// Builds the table of `count` names, name(i) of value i: buckets with the most names first,
// each at the first displacement that puts all of its names into free slots.
template <int kBucketBits, int kMostNames, typename Name, typename Text>
constexpr BuiltTable<kBucketBits> build_table(int count, Name name, Text text) {
  using Table = NameTable<kBucketBits>;
  BuiltTable<kBucketBits> built;
  Slot keys[kMostNames] = {};
  for (size_t slot = 0; slot < kTableSlots; ++slot) built.table.put(slot, Slot{});
  for (size_t bucket = 0; bucket < Table::kBuckets; ++bucket)  // displacement 0 until placed
    built.table.displacement[bucket] = static_cast<uint16_t>(bucket << kSlotBits);
  size_t home[kMostNames] = {};
  int members[Table::kBuckets][kMostInBucket] = {};
  int sizes[Table::kBuckets] = {};
  for (int i = 0; i < count; ++i) {
    keys[i] = slot_of_name(name(i), i);
    keys[i].text = text(i);
    const uint64_t hash = name_hash(keys[i].head, keys[i].tail);
    const size_t bucket = Table::bucket_of(hash);
    home[i] = Table::home_of(hash);
    if (sizes[bucket] == kMostInBucket) return built;
    for (int k = 0; k < sizes[bucket]; ++k)
      if (home[members[bucket][k]] == home[i]) return built;  // no displacement parts them
    members[bucket][sizes[bucket]++] = i;
  }
  bool used[kTableSlots] = {};
  for (int size = kMostInBucket; size > 0; --size) {
    for (size_t bucket = 0; bucket < Table::kBuckets; ++bucket) {
      if (sizes[bucket] != size) continue;
      size_t d = 0;
      for (; d < kTableSlots; ++d) {
        bool fits = true;
        for (int k = 0; k < size && fits; ++k) fits = !used[home[members[bucket][k]] ^ d];
        if (fits) break;
      }
      if (d == kTableSlots) return built;
      built.table.displacement[bucket] = static_cast<uint16_t>(bucket << kSlotBits | d);
      for (int k = 0; k < size; ++k) {
        const int i = members[bucket][k];
        used[home[i] ^ d] = true;
        built.table.put(home[i] ^ d, keys[i]);
      }
    }
  }
  built.complete = true;
  return built;
}

constexpr BuiltTable<7> kBuiltRows =
    build_table<7, kCatalogueRows>(
        kCatalogueRows, [](int row) { return kRows[row].name; },
        [](int row) { return kCompacted.catalogue.rows[row].name; });
constexpr BuiltTable<7> kBuiltNumbers =
    build_table<7, kMaxNumbers>(
        kNames.count, [](int n) { return kBuilt.number_names[n]; },
        [](int n) { return kNumberTexts.offsets[n]; });
static_assert(kBuiltRows.complete && kBuiltNumbers.complete,
              "every name has a slot of its own (else change the hash's multipliers)");
constexpr NameTable<7> kRowTable = kBuiltRows.table;        // selection name -> row
constexpr NameTable<7> kNumberTable = kBuiltNumbers.table;  // entry name -> number

constexpr bool entry_names_fit_keys() {
  for (int n = 0; n < kNames.count; ++n)
    if (length_of(kBuilt.number_names[n]) > kSplitLength) return false;
  return true;
}
static_assert(entry_names_fit_keys(), "entry names are looked up by their keys alone");

constexpr bool entry_names_have_room() {
  for (int n = 0; n < kNames.count; ++n)
    if (length_of(kBuilt.number_names[n]) + 1 > kEntryNameRoom ||
        kNumberTexts.offsets[n] + kEntryNameRoom > static_cast<size_t>(kCatalogueTextSize))
      return false;
  return true;
}
static_assert(entry_names_have_room(), "kEntryNameRoom bytes from each entry name are text");

// Every selection name finds its row, and every entry name its number (each slot with the
// offset of its own text), in any letter case.
constexpr const char *kSampleCapitals[] = {"WUXGA", "D1_SQ_PAL", "1920X1080_ANAMORPHIC"};
constexpr bool tables_find_every_name() {
  for (int row = 0; row < kCatalogueRows; ++row) {
    const char *name = kRows[row].name;
    const SplitKey key = split_key(name, length_of(name));
    const size_t slot = kRowTable.slot_for(key.head, key.tail);
    if (kRowTable.value[slot] != row) return false;
    if (!same_text(kCompacted.catalogue.text + kRowTable.text[slot], name)) return false;
  }
  for (int n = 0; n < kNames.count; ++n) {
    const char *name = kBuilt.number_names[n];
    const SplitKey key = split_key(name, length_of(name));
    const size_t slot = kNumberTable.slot_for(key.head, key.tail);
    if (kNumberTable.value[slot] != n) return false;
    if (!same_text(kCompacted.catalogue.text + kNumberTable.text[slot], name)) return false;
  }
  for (const char *name : kSampleCapitals) {
    const SplitKey key = split_key(name, length_of(name));
    if (!kRowTable.same_key(kRowTable.slot_for(key.head, key.tail), key) &&
        !kNumberTable.same_key(kNumberTable.slot_for(key.head, key.tail), key))
      return false;
  }
  return true;
}
static_assert(tables_find_every_name());

// The bytes of a name beyond its key equal those of the slot's name, ignoring case.
bool same_beyond_key(size_t slot, const char *name, size_t length) {
  const char *known = text_at(kRowTable.text[slot]);
  for (size_t i = kSplitLength; i < length; ++i)
    if (fold(known[i]) != fold(name[i])) return false;
  return true;
}

int row_of_key(const SplitKey &key, const char *name) {
  const size_t slot = kRowTable.slot_for(key.head, key.tail);
  if (!kRowTable.same_key(slot, key)) return -1;
  const int row = kRowTable.value[slot];
  if (key.length > kSplitLength && !same_beyond_key(slot, name, key.length)) return -1;
  return row;
}

// Eight bytes at `p` as a word, the first lowest, in one load.
inline uint64_t load_word(const char *p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

inline void mark_row(int row, RowBits &rows) {
  rows[static_cast<size_t>(row) / 64] |= uint64_t{1} << (static_cast<unsigned>(row) % 64);
}

// mark_name_at() for a name of 16 bytes or more: rare, and out of line, so that the loop
// over the others keeps its registers.
[[gnu::noinline]] const char *mark_long_name(const char *p, const char *end, RowBits &rows) {
  const char *stop = static_cast<const char *>(
      std::memchr(p + kSplitLength, ',', static_cast<size_t>(end - p) - kSplitLength));
  if (stop == nullptr) stop = end;
  const size_t length = static_cast<size_t>(stop - p);
  const int row = row_of_key({load_word(p), load_word(p + 8), length}, p);
  if (row >= 0) mark_row(row, rows);
  return stop + 1;
}

// Marks the row of the name at `p`, which ends at the next comma or at `end`, and returns
// where the next name starts (past `end` after the last). The names hold no NUL byte, and at
// least 16 bytes from `p` on can be read; a name that they hold with its comma is read in
// place, with the loads that find the comma, and only a longer one is looked for further.
// (A build may define RESOLUTION_PORTABLE_NAME_SCAN to use the portable scan on x86-64 too,
// to test it there.)
#if defined(__SSE2__) && defined(__x86_64__) && !defined(RESOLUTION_PORTABLE_NAME_SCAN)
// With SSE2 the 16 bytes are one load, and one comparison finds the first comma among them.
struct KeyMasks {
  alignas(16) uint8_t of[kSplitLength][kSplitLength] = {};  // of[n]: n bytes of 0xff, then 0
};
constexpr KeyMasks kKeyMasks = [] {
  KeyMasks made;
  for (size_t n = 0; n < kSplitLength; ++n)
    for (size_t i = 0; i < n; ++i) made.of[n][i] = 0xff;
  return made;
}();

[[gnu::always_inline]] inline const char *mark_name_at(const char *p, const char *end,
                                                       RowBits &rows) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const unsigned commas =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')))) |
      1u << kSplitLength;
  const size_t length = static_cast<size_t>(static_cast<unsigned>(__builtin_ctzll(commas)));
  if (length == kSplitLength) return mark_long_name(p, end, rows);
  const __m128i key = _mm_and_si128(
      bytes, _mm_load_si128(reinterpret_cast<const __m128i *>(kKeyMasks.of[length])));
  const uint64_t head = static_cast<uint64_t>(_mm_cvtsi128_si64(key));
  const uint64_t tail = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(key, key)));
  const size_t slot = kRowTable.slot_for(head, tail);
  if (kRowTable.same_middle_name(slot, head, tail)) kRowTable.mark(slot, rows);
  return p + length + 1;
}
#else
// Elsewhere the two words are two loads, the second only for a name that the first does not
// hold with its comma.

// Bit 7 of the word's first comma byte set, and no bit below it (bits above it may be set).
inline uint64_t first_comma(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t x = word ^ (kOnes * ',');  // a comma's byte is 0
  return (x - kOnes) & ~x & kHigh;
}

// The bytes of the word below the byte that first_comma() marked.
inline uint64_t below_comma(uint64_t word, uint64_t comma) {
  return word & ((comma ^ (comma - 1)) >> 8);
}

// The length of a name whose first comma first_comma() marked in its word at `at`.
inline size_t comma_at(size_t at, uint64_t comma) {
  return at + static_cast<unsigned>(__builtin_ctzll(comma)) / 8;
}

[[gnu::always_inline]] inline const char *mark_name_at(const char *p, const char *end,
                                                       RowBits &rows) {
  const uint64_t head = load_word(p);
  if (const uint64_t comma = first_comma(head)) {
    const uint64_t word = below_comma(head, comma);
    const size_t slot = kRowTable.slot_for(word, 0);
    if (kRowTable.same_short_name(slot, word)) kRowTable.mark(slot, rows);
    return p + comma_at(0, comma) + 1;
  }
  const uint64_t tail = load_word(p + 8);
  if (const uint64_t comma = first_comma(tail)) {
    const uint64_t word = below_comma(tail, comma);
    const size_t slot = kRowTable.slot_for(head, word);
    if (kRowTable.same_middle_name(slot, head, word)) kRowTable.mark(slot, rows);
    return p + comma_at(8, comma) + 1;
  }
  return mark_long_name(p, end, rows);
}
#endif

}  // namespace

constexpr WidthBlocks width_blocks = make_width_blocks();

constexpr EntryNameBlocks entry_name_blocks = [] {
  EntryNameBlocks made;
  for (int n = 0; n < kMaxNumbers; ++n)
    for (int w = 0; w < kMaxWidths; ++w) made.of[n][w] = kNames.blocks[n][w];
  return made;
}();

constexpr RowBits rows_with_alias = [] {
  RowBits rows{};
  for (int row = 0; row < kCatalogueRows; ++row)
    if (kRows[row].alias != nullptr)
      rows[static_cast<size_t>(row) / 64] |= uint64_t{1} << (row % 64);
  return rows;
}();

constexpr RowEntryFields row_entry_fields = [] {
  RowEntryFields made;
  for (int row = 0; row < kCatalogueRows; ++row) {
    const CompactRow &r = compact_catalogue.rows[row];
    made.of[row] = {r.width, r.height, r.flags, 0};
    made.list_name[row] = r.list_name;
    made.alias[row] = r.alias;
  }
  return made;
}();

int catalogue_row_of(const char *name, size_t length) {
  return row_of_key(split_key(name, length), name);
}

void mark_named_rows(const char *names, size_t length, RowBits &rows) {
  const char *const end = names + length;
  const char *p = names;
  if (length >= kSplitLength) {
    const char *const last = end - kSplitLength;  // the last name start with 16 bytes to read
    while (p <= last) p = mark_name_at(p, end, rows);
    if (p > end) return;
  }
  // Fewer than 16 bytes are left: a copy of them followed by commas reads as they do, each
  // name ending at its comma, and every load stays inside the copy.
  char rest[2 * kSplitLength];
  std::memset(rest, ',', sizeof rest);
  std::memcpy(rest, p, static_cast<size_t>(end - p));
  const char *const rest_end = rest + (end - p);
  for (const char *q = rest; q < rest_end;) q = mark_name_at(q, rest_end, rows);
}

NamedEntries entries_named(const char *name) {
  const size_t length = std::strlen(name);
  if (length > kSplitLength) return {nullptr, 0, false};
  const SplitKey key = split_key(name, length);
  const size_t slot = kNumberTable.slot_for(key.head, key.tail);
  if (!kNumberTable.same_key(slot, key)) return {nullptr, 0, false};
  const int number = kNumberTable.value[slot];
  return {text_at(kNumberTable.text[slot]), static_cast<uint16_t>(number),
          key.head == kNumberTable.head[slot] && key.tail == kNumberTable.tail[slot]};
}

constexpr aspect_def aspect_table[kAspectClasses + 1] = {
    {RES_ASPECT_4_3,   "4:3"},    //  0
    {RES_ASPECT_5_4,   "5:4"},    //  1
    {RES_ASPECT_16_9,  "16:9"},   //  2
    {RES_ASPECT_16_10, "16:10"},  //  3
    {RES_ASPECT_9_16,  "9:16"},   //  4
    {RES_ASPECT_3_4,   "3:4"},    //  5
    {RES_ASPECT_8_3,   "8:3"},    //  6
    {RES_ASPECT_3_2,   "3:2"},    //  7
    {RES_ASPECT_1_1,   "1:1"},    //  8
    {RES_ASPECT_2_1,   "2:1"},    //  9
    {RES_ASPECT_32_9,  "32:9"},   // 10
    {RES_ASPECT_11_9,  "11:9"},   // 11
    {RES_ASPECT_9_4,   "9:4"},    // 12
    {RES_ASPECT_8_9,   "8:9"},    // 13
    {RES_ASPECT_4_1,   "4:1"},    // 14
    {RES_ASPECT_3_5,   "3:5"},    // 15
    {RES_ASPECT_5_3,   "5:3"},    // 16
    {RES_ASPECT_21_9,  "21:9"},   // 17
    {0,                ""},       // end
};

// A missing or extra row would shift the terminator; catch that at compile time.
static_assert(aspect_table[kAspectClasses - 1].name[0] != '\0');
static_assert(aspect_table[kAspectClasses].flag == 0);
static_assert(aspect_table[kAspectClasses].name[0] == '\0');

}  // namespace res
