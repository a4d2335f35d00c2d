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

// The name tables ---------------------------------------------------------------------------
// Open addressing over kSlots slots with linear probing; a slot holds 1 + its name's row or
// number, 0 when empty.

constexpr size_t kSlots = 1024;  // a power of two, about four times the names of each table
constexpr int kMaxNumbers = 2 * kCatalogueRows;  // a list name and an alias per row at most
constexpr int kMaxWidths = 8;  // rows of different widths that carry one entry name, at most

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
constexpr NameIndex kNames = kBuilt.index;  // what run time reads: no pointers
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
const uint16_t *const kNumberText = kNumberTexts.offsets;

}  // namespace

constexpr CompactCatalogue compact_catalogue = kCompacted.catalogue;
constexpr WidthBlocks width_blocks = make_width_blocks();

namespace {

const char *text_at(uint16_t offset) { return compact_catalogue.text + offset; }

}  // namespace

namespace {

// Inlined into both callers below, so that the one for names as long as their keys has no
// loop over the bytes between.
[[gnu::always_inline]] inline int row_of(const char *name, size_t length) {
  const size_t slot = row_slot(kNames, key_of(name, length), name,
                               [](int row) { return text_at(compact_catalogue.rows[row].name); });
  return kNames.row_slots[slot] - 1;
}

// Few names are longer than their keys; out of line, their loop costs the lookup of every
// other name no saved registers.
[[gnu::noinline]] int long_row_of(const char *name, size_t length) { return row_of(name, length); }

}  // namespace

int catalogue_row_of(const char *name, size_t length) {
  return length > kKeyedLength ? long_row_of(name, length) : row_of(name, length);
}

namespace {

// As row_of() and long_row_of() for the selection names.
[[gnu::always_inline]] inline NamedEntries named(const char *name, size_t length) {
  const size_t slot = number_slot(kNames, key_of(name, length), name,
                                  [](int n) { return text_at(kNumberText[n]); });
  const int number = kNames.number_slots[slot] - 1;
  if (number < 0) return {nullptr, nullptr};
  return {text_at(kNumberText[number]), kNames.blocks[number]};
}

[[gnu::noinline]] NamedEntries long_named(const char *name, size_t length) {
  return named(name, length);
}

}  // namespace

NamedEntries entries_named(const char *name) {
  const size_t length = std::strlen(name);
  return length > kKeyedLength ? long_named(name, length) : named(name, length);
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
