// SPDX-License-Identifier: MIT
// The built-in catalogue and aspect table, checked against the facts the device's
// resolution lists depend on: which rows exist in which order, how they are named, what
// size and flags they carry and which names they share. The expectations are written as
// tables of their own (by name, by group, by row number), not copied from the row table,
// so a slip in one catalogue row shows up as a mismatch in at least one of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/entry_names.h"
#include "config/list_builder.h"
#include "resolution.h"

namespace {

using res::kCatalogueRows;
using res::resolution_catalogue;
using res::resolution_def;
using Names = std::set<std::string>;

// These are the three flags that are not aspect classes. Together with RES_ASPECT_MASK they make
// up the whole set of bits a row may carry, which FlagsHoldAtMostOneClassAndOnlyKnownBits
// enforces.
constexpr uint32_t kOtherBits = RES_FLAG_BIT0 | RES_FLAG_BIT1 | RES_FLAG_BIT8;

// The cast would drop any bit above 31, so the check for unknown bits reads row.flags itself and
// not this value.
uint32_t flags_of(const resolution_def &row) { return static_cast<uint32_t>(row.flags); }
uint32_t aspect_of(const resolution_def &row) { return flags_of(row) & RES_ASPECT_MASK; }

// The catalogue rows up to (not including) the terminator, never reading past the array.
std::vector<const resolution_def *> rows() {
  std::vector<const resolution_def *> out;
  // The bound includes index kCatalogueRows, the terminator's slot. If the terminator were
  // missing, the result would hold one row too many and the size check in HasAllRowsThenTerminator
  // would fail; a null name further up would make it too short.
  for (int i = 0; i <= kCatalogueRows && resolution_catalogue[i].name != nullptr; ++i) {
    out.push_back(&resolution_catalogue[i]);
  }
  return out;
}

// Collects the names of the rows that satisfy pred. The result is a set, so its size counts
// distinct names; it equals the number of rows only because NamesAreUniqueIgnoringCase holds.
template <typename Pred>
Names names_where(Pred pred) {
  Names out;
  for (const resolution_def *row : rows()) {
    if (pred(*row)) out.insert(row->name);
  }
  return out;
}

// Row number of the row named exactly `name`, or -1.
int row_of(const std::string &name) {
  // rows() starts at row 0 and skips nothing, so a position in its vector is also an index into
  // resolution_catalogue. Callers rely on that, but must rule out -1 before indexing.
  const auto all = rows();
  for (size_t i = 0; i < all.size(); ++i) {
    if (name == all[i]->name) return static_cast<int>(i);
  }
  return -1;
}

// Folds A to Z only and leaves every other byte as it is, whatever the locale. Digits, underscores
// and bytes with the top bit set therefore match only themselves.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(const std::string &a, const std::string &b) {
  // Lengths are compared first because the loop indexes b with positions of a. It also keeps a
  // mere prefix from counting as a match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Row number of the row whose name equals `name` ignoring ASCII case, as configuration
// selects rows; -1 when none does.
int row_selected_by(const std::string &name) {
  // This plain scan is the reference that the catalogue's own lookups are compared with in
  // NameLookupsFollowTheSelectionRule. It looks at row names alone, not at list names or aliases,
  // and the first match is the only one as long as names are unique ignoring case.
  const auto all = rows();
  for (size_t i = 0; i < all.size(); ++i) {
    if (same_ignoring_case(name, all[i]->name)) return static_cast<int>(i);
  }
  return -1;
}

// Width and height of a decimal "WxH" string, or nothing for any other text.
std::optional<std::pair<uint32_t, uint32_t>> parse_size(const std::string &text) {
  const size_t x = text.find('x');
  // An 'x' at either end would leave an empty side, on which std::stoul throws.
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the first 'x' is exempt from the digit test, so a second one rejects the text.
    // "d1_ext_pal" has an 'x' at index 4 but fails on its 'd', and "1920x1080_ANAMORPHIC" fails on
    // the underscore.
    if (i != x && (text[i] < '0' || text[i] > '9')) return std::nullopt;
  }
  // Both sides are non-empty and all digits by now. For "1920x1080" x is 4, which gives "1920" and
  // "1080".
  return std::make_pair(static_cast<uint32_t>(std::stoul(text.substr(0, x))),
                        static_cast<uint32_t>(std::stoul(text.substr(x + 1))));
}

bool named_by_size(const resolution_def &row) { return parse_size(row.name).has_value(); }

// The 30 rows with a lower-case symbolic name, by their flags.
const Names kSymbolicBit1Only = {
    "d1_ext_ntsc", "d1_ext_pal", "d1_pal",    "d1_ntsc",  "4cif_pal",
    "4cif_ntsc",   "2cif_pal",   "2cif_ntsc", "cif_pal",  "cif_ntsc",
    "qcif_pal",    "analyze_pal", "qcif_ntsc", "analyze_ntsc",
};
// These 16 names carry BIT1 and BIT8 (0x102), while the 14 above carry BIT1 alone (0x2). The two
// sets share no name, so joined they give 30.
const Names kSymbolicBit1Bit8 = {
    "16cif_sq_pal",  "16cif_sq_ntsc", "d1_sq_pal",   "4cif_sq_pal",    "2cif_sq_pal",
    "d1_ext_sq_pal", "d1_ext_sq_ntsc", "d1_sq_ntsc", "vga",            "4cif_sq_ntsc",
    "2cif_sq_ntsc",  "cif_sq_pal",    "qvga",        "cif_sq_ntsc",    "qcif_sq_pal",
    "qcif_sq_ntsc",
};
// This row belongs to neither symbolic group: its name has capitals and its flags are 16:9 with
// BIT8 (0x110). Expectations that cover it add it by hand.
const char *const kAnamorphic = "1920x1080_ANAMORPHIC";

Names symbolic_names() {
  Names all = kSymbolicBit1Only;
  all.insert(kSymbolicBit1Bit8.begin(), kSymbolicBit1Bit8.end());
  return all;
}

// Checks the array directly, not through rows(), because a null name in the middle would make
// rows() stop early. The literal 264 pins the constant too: inserting a row and raising
// kCatalogueRows still fails here, a reminder that the row numbers in the tables below have to
// move as well.
TEST(Catalogue, HasAllRowsThenTerminator) {
  for (int i = 0; i < kCatalogueRows; ++i) {
    ASSERT_NE(resolution_catalogue[i].name, nullptr) << "row " << i;
    ASSERT_NE(resolution_catalogue[i].list_name, nullptr) << "row " << i;
  }
  EXPECT_EQ(resolution_catalogue[kCatalogueRows].name, nullptr);
  EXPECT_EQ(kCatalogueRows, 264);
  EXPECT_EQ(rows().size(), 264u);
}

TEST(Catalogue, RowsAreNamedBySizeOrSymbolically) {
  // 233 size names, 30 symbolic names and the anamorphic one add up to the 264 rows.
  EXPECT_EQ(names_where(named_by_size).size(), 233u);

  Names expected_others = symbolic_names();
  // Guards the expectation itself: a name entered twice in the lists above would vanish silently
  // in the set.
  ASSERT_EQ(expected_others.size(), 30u);
  expected_others.insert(kAnamorphic);
  EXPECT_EQ(names_where([](const resolution_def &r) { return !named_by_size(r); }),
            expected_others);

  // Walks the test's own lists; the comparison above is what ties them to the catalogue.
  for (const std::string &name : symbolic_names()) {
    for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
  }
}

TEST(Catalogue, SizeNamedRowsMeasureTheirNameAndListUnderIt) {
  for (const resolution_def *row : rows()) {
    const auto size = parse_size(row->name);
    // Symbolic rows are skipped because their name tells no size. Their measurements are covered
    // by SharedListNames and RowsWhoseSizeDiffersFromTheirListName.
    if (!size) continue;
    SCOPED_TRACE(row->name);
    EXPECT_EQ(row->width, size->first);
    EXPECT_EQ(row->height, size->second);
    EXPECT_STREQ(row->list_name, row->name);
  }
}

TEST(Catalogue, NamesAreUniqueIgnoringCase) {
  const auto all = rows();
  for (size_t i = 0; i < all.size(); ++i) {
    // Starting at i + 1 compares each pair once and never a row with itself. Selection by name
    // ignores case, so two names differing only in case would leave the later row out of reach.
    for (size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_FALSE(same_ignoring_case(all[i]->name, all[j]->name))
          << "rows " << i << " and " << j << ": " << all[i]->name << ", " << all[j]->name;
    }
  }
}

TEST(Catalogue, ConfigurationNamesSelectRowsByNameOnly) {
  const struct {
    const char *configured;
    int row;
  } cases[] = {
      {"VGA", 193},  {"vga", 193},  {"QVGA", 230}, {"720X576", 173},
      {"1920x1080_anamorphic", 116}, {"D1", -1}, {"4CIF", -1}, {"4K", -1}, {"CIF", -1},
      {"analyze", -1}, {"736x576", -1}, {" vga", -1}, {"", -1},
  };
  // The -1 cases include aliases (D1, 4CIF, 4K, CIF) and list names (analyze, 736x576), neither of
  // which selects a row. "VGA" gives row 193 because that row is named "vga", not because of the
  // alias VGA, which row 190 holds too. A leading blank is not trimmed.
  for (const auto &c : cases) {
    EXPECT_EQ(row_selected_by(c.configured), c.row) << '"' << c.configured << '"';
  }
}

// What the lookups are asked in a configuration: each catalogue name and entry name in
// several letter cases, and near misses of each: a byte more or less, a blank, a non-letter
// byte with its bit 5 flipped (the bit in which capitals differ), a byte with its top bit set.
std::vector<std::string> spellings_of(const std::string &name) {
  // The name must not be empty: substr(1) would throw and high[0] would have no byte to change.
  // The copies are overwritten byte by byte, so "vga" yields "VGA", "vga", "vGa" and "VgA".
  std::string upper = name, lower = name, mixed = name, other_mixed = name;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z';
    upper[i] = letter ? static_cast<char>(ascii_lower(c) - 'a' + 'A') : c;
    lower[i] = ascii_lower(c);
    mixed[i] = i % 2 ? upper[i] : lower[i];
    other_mixed[i] = i % 2 ? lower[i] : upper[i];
  }
  std::vector<std::string> out = {name,        upper,       lower,          mixed,
                                  other_mixed, name + "x",  name + "0",     "0" + name,
                                  " " + name,  name + " ",  name + name,    name.substr(1),
                                  name.substr(0, name.size() - 1)};
  for (size_t i = 0; i < name.size(); ++i) {
    // For a letter, flipping bit 5 only changes its case, which is covered above. For other bytes
    // it makes a different byte: '1' (0x31) becomes 0x11. A lookup that folds case by setting bit
    // 5 on every byte would wrongly take that for '1'.
    if (ascii_lower(name[i]) >= 'a' && ascii_lower(name[i]) <= 'z') continue;
    std::string flipped = name;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
    out.push_back(flipped);
  }
  // Setting the top bit turns 'v' (0x76) into 0xF6, which has to count as a different byte. A
  // lookup that dropped the top bit would match it by mistake.
  std::string high = name;
  high[0] = static_cast<char>(high[0] | 0x80);
  out.push_back(high);
  return out;
}

std::vector<std::string> asked_names() {
  std::vector<std::string> out;
  for (const resolution_def *row : rows()) {
    // A row may have no alias, hence the null check. Size-named rows have the same name and list
    // name, so many spellings are asked twice, which does no harm.
    for (const char *name : {row->name, row->list_name, row->alias}) {
      if (name == nullptr) continue;
      for (std::string &s : spellings_of(name)) out.push_back(std::move(s));
    }
  }
  out.push_back("");
  out.push_back("1920x1080_ANAMORPHI");  // longer than a key, yet short of the name
  out.push_back("1920x1080_ANAMORPHIX");
  return out;
}

// The bits start out cleared, so what comes back is exactly what this one call marked.
res::RowBits rows_marked_by(const std::string &names) {
  res::RowBits marked{};
  res::mark_named_rows(names.data(), names.size(), marked);
  return marked;
}

// Row r is bit r % 64 of word r / 64: row 193 is bit 1 of word 3. The shifted 1 must be 64 bits
// wide, since shifts go up to 63, and rows must not be negative, as -1 would turn into a huge
// index.
res::RowBits bits_of(const std::set<int> &selected) {
  res::RowBits bits{};
  for (int row : selected) bits[static_cast<size_t>(row) / 64] |= uint64_t{1} << (row % 64);
  return bits;
}

// The catalogue's name lookups answer by the one rule (row_selected_by(): whole name,
// ASCII case ignored), whether a name is looked up alone or found among the comma-separated
// names of an item, wherever in the item it stands.
TEST(Catalogue, NameLookupsFollowTheSelectionRule) {
  // No spelling contains a comma, so each name stays one field when they are joined below. The
  // empty name becomes an empty field and must mark nothing.
  const std::vector<std::string> asked = asked_names();
  std::set<int> expected_rows;
  std::string joined;
  for (const std::string &name : asked) {
    const int expected = row_selected_by(name);
    EXPECT_EQ(res::find_catalogue_row(name.c_str()), expected) << '"' << name << '"';
    EXPECT_EQ(rows_marked_by(name), bits_of(expected >= 0 ? std::set<int>{expected}
                                                          : std::set<int>{}))
        << '"' << name << '"';
    // Collects the union of all selected rows, which the one long item must mark. Different
    // spellings of a name give the same row and merge in the set.
    if (expected >= 0) expected_rows.insert(expected);
    joined += name + ",";
  }
  // The same names in one item, shifted by empty names so that each meets the item's end and
  // every 16-byte boundary at every offset.
  for (size_t shift = 0; shift <= 16; ++shift) {
    // The trailing comma is cut off so that the last name is ended by the item's length and not by
    // a separator.
    const std::string item = std::string(shift, ',') + joined.substr(0, joined.size() - 1);
    EXPECT_EQ(rows_marked_by(item), bits_of(expected_rows)) << "shift " << shift;
    // Takes every 97th name with its neighbour, so that many different names come last in an item
    // and not just the final one of the long item. The bound from + 1 keeps the neighbour inside
    // the vector.
    for (size_t from = 0; from + 1 < asked.size(); from += 97) {
      const std::string pair = std::string(shift, ',') + asked[from] + "," + asked[from + 1];
      std::set<int> pair_rows;
      for (size_t i : {from, from + 1})
        if (row_selected_by(asked[i]) >= 0) pair_rows.insert(row_selected_by(asked[i]));
      EXPECT_EQ(rows_marked_by(pair), bits_of(pair_rows)) << '"' << pair << '"';
    }
  }
}

// An entry name (a list name or alias) finds the catalogue's one text of it in any letter
// case, and tells whether it was asked for exactly as that text is written.
TEST(Catalogue, EntryNameLookupFindsTheOneTextOfEachName) {
  for (const std::string &name : asked_names()) {
    // The first matching text wins, in row order and with the list name before the alias. A row's
    // own name does not count: "vga" finds the alias text "VGA", since no list name reads that
    // way.
    const char *expected = nullptr;
    for (const resolution_def *row : rows()) {
      for (const char *text : {row->list_name, row->alias}) {
        if (expected == nullptr && text != nullptr && same_ignoring_case(name, text))
          expected = text;
      }
    }
    const res::NamedEntries named = res::entries_named(name.c_str());
    if (expected == nullptr) {
      EXPECT_EQ(named.text, nullptr) << '"' << name << '"';
      // Without a text there is nothing to compare, and name == named.text must not run on a null
      // pointer.
      continue;
    }
    ASSERT_NE(named.text, nullptr) << '"' << name << '"';
    // Both sides are char pointers, so this compares addresses, not characters. Returning another
    // copy of the same text would fail.
    EXPECT_EQ(named.text, expected) << '"' << name << '"';
    // exact is true only when the letter case matches too: "D1" is exact, while "d1" finds the
    // same text with exact false.
    EXPECT_EQ(named.exact, name == named.text) << '"' << name << '"';
  }
}

TEST(Catalogue, AliasesAndTheirRows) {
  using RowsByNumber = std::vector<std::pair<int, std::string>>;
  const std::map<std::string, RowsByNumber> expected = {
      {"8K", {{4, "7680x4320"}}},
      {"6K", {{10, "6144x3456"}}},
      {"5K", {{15, "5120x2880"}}},
      {"4K", {{27, "3840x2160"}}},
      {"3K", {{47, "3072x1728"}}},
      {"WQXGA", {{67, "2560x1600"}}},
      {"QXGA", {{84, "2048x1536"}}},
      {"WUXGA", {{97, "1920x1200"}}},
      {"UXGA", {{107, "1600x1200"}}},
      {"16CIF", {{112, "16cif_sq_pal"}, {121, "1408x1152"}, {127, "16cif_sq_ntsc"}}},
      {"WXGA", {{128, "1280x800"}}},
      {"XGA", {{140, "1024x768"}}},
      {"FWVGA", {{154, "854x480"}}},
      {"SVGA", {{156, "800x600"}}},
      {"D1",
       {{163, "d1_sq_pal"}, {173, "720x576"}, {174, "d1_pal"}, {175, "d1_ntsc"},
        {192, "d1_sq_ntsc"}}},
      {"4CIF",
       {{164, "4cif_sq_pal"}, {177, "704x576"}, {178, "4cif_pal"}, {179, "4cif_ntsc"},
        {194, "4cif_sq_ntsc"}}},
      {"2CIF",
       {{166, "2cif_sq_pal"}, {181, "704x288"}, {182, "2cif_pal"}, {183, "2cif_ntsc"},
        {199, "2cif_sq_ntsc"}}},
      {"ExtendedD1",
       {{167, "d1_ext_sq_pal"}, {168, "d1_ext_ntsc"}, {169, "d1_ext_pal"},
        {191, "d1_ext_sq_ntsc"}}},
      {"VGA", {{190, "640x480"}, {193, "vga"}}},
      {"CIF",
       {{219, "cif_sq_pal"}, {222, "352x288"}, {223, "cif_pal"}, {225, "cif_ntsc"},
        {231, "cif_sq_ntsc"}}},
      {"QVGA", {{230, "qvga"}}},
      {"QCIF",
       {{245, "qcif_sq_pal"}, {248, "176x144"}, {249, "qcif_pal"}, {252, "qcif_ntsc"},
        {257, "qcif_sq_ntsc"}}},
  };
  // A map keeps only one of two equal keys in its initializer, so this count catches an alias
  // entered twice in the table above.
  ASSERT_EQ(expected.size(), 22u);

  std::map<std::string, RowsByNumber> actual;
  size_t with_alias = 0;
  // Rows are visited in ascending order and the vectors compare in order, so the row numbers
  // within each alias above must ascend as well.
  const auto all = rows();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i]->alias == nullptr) continue;
    ++with_alias;
    actual[all[i]->alias].emplace_back(static_cast<int>(i), all[i]->name);
  }
  EXPECT_EQ(with_alias, 48u);
  EXPECT_EQ(actual, expected);
}

TEST(Catalogue, AspectTableInPriorityOrder) {
  const struct {
    uint32_t flag;
    const char *name;
  } expected[] = {
      {0x4, "4:3"},      {0x8, "5:4"},     {0x10, "16:9"},    {0x400, "16:10"},
      {0x20000, "9:16"}, {0x40000, "3:4"}, {0x80, "8:3"},     {0x1000, "3:2"},
      {0x2000, "1:1"},   {0x4000, "2:1"},  {0x8000, "32:9"},  {0x800, "11:9"},
      {0x10000, "9:4"},  {0x80000, "8:9"}, {0x100000, "4:1"}, {0x200000, "3:5"},
      {0x400000, "5:3"}, {0x800000, "21:9"},
  };
  // The loop below indexes expected up to kAspectClasses, so the two lengths have to agree. A
  // class added to the catalogue stops the build here until it is listed.
  static_assert(sizeof expected / sizeof expected[0] == res::kAspectClasses);
  uint32_t union_of_bits = 0;
  for (int prio = 0; prio < res::kAspectClasses; ++prio) {
    SCOPED_TRACE(prio);
    EXPECT_EQ(res::aspect_table[prio].flag, expected[prio].flag);
    EXPECT_STREQ(res::aspect_table[prio].name, expected[prio].name);
    // The expected flags are distinct single bits, so a union equal to RES_ASPECT_MASK shows that
    // no class bit of the mask is left without an entry.
    union_of_bits |= res::aspect_table[prio].flag;
  }
  EXPECT_EQ(union_of_bits, RES_ASPECT_MASK);
  // The table has one entry beyond the classes. Its flag 0 is used by no class, so it cannot be
  // mistaken for one.
  EXPECT_EQ(res::aspect_table[res::kAspectClasses].flag, 0u);
  EXPECT_STREQ(res::aspect_table[res::kAspectClasses].name, "");
}

TEST(Catalogue, RowsPerAspectClass) {
  const std::map<uint32_t, size_t> expected = {
      {RES_ASPECT_4_3, 34},   {RES_ASPECT_5_4, 5},   {RES_ASPECT_16_9, 33},
      {RES_ASPECT_16_10, 11}, {RES_ASPECT_9_16, 5},  {RES_ASPECT_3_4, 5},
      {RES_ASPECT_8_3, 21},   {RES_ASPECT_3_2, 15},  {RES_ASPECT_1_1, 28},
      {RES_ASPECT_2_1, 16},   {RES_ASPECT_32_9, 12}, {RES_ASPECT_11_9, 1},
      {RES_ASPECT_9_4, 3},    {RES_ASPECT_8_9, 3},   {RES_ASPECT_4_1, 8},
      {RES_ASPECT_3_5, 1},    {RES_ASPECT_5_3, 1},   {RES_ASPECT_21_9, 6},
      {0, 56},
  };
  // The expected counts add up to all 264 rows: 208 with a class and 56 without. Those 56 are the
  // 15 rows with flags 0, the 11 with BIT0 and the 30 symbolic ones.
  std::map<uint32_t, size_t> actual;
  for (const resolution_def *row : rows()) ++actual[aspect_of(*row)];
  EXPECT_EQ(actual, expected);
}

TEST(Catalogue, FlagsHoldAtMostOneClassAndOnlyKnownBits) {
  for (const resolution_def *row : rows()) {
    SCOPED_TRACE(row->name);
    const uint32_t aspect = aspect_of(*row);
    // Subtracting 1 and masking clears the lowest set bit, so anything left means a second class:
    // 0x10 & 0x0f is 0, but 0x14 & 0x13 is 0x10. A row without a class passes too, as 0 & anything
    // is 0.
    EXPECT_EQ(aspect & (aspect - 1), 0u) << "more than one aspect bit";
    EXPECT_EQ(row->flags >> 24, 0u);
    // The known bits are widened before the complement. Complemented as 32 bits and widened
    // afterwards, the upper half would be zero and unknown bits up there would go unnoticed.
    EXPECT_EQ(row->flags & ~static_cast<uint64_t>(RES_ASPECT_MASK | kOtherBits), 0u);
    // BIT8 is left out of this rule because the anamorphic row combines it with 16:9.
    if (row->flags & (RES_FLAG_BIT0 | RES_FLAG_BIT1)) {
      EXPECT_EQ(aspect, 0u) << "BIT0 or BIT1 together with an aspect class";
    }
  }
}

TEST(Catalogue, RowsCarryingEachOtherFlag) {
  const Names flags_zero = {"8192x1792", "8192x1728", "4096x896", "4096x864", "4056x3040",
                            "3414x720",  "3072x768",  "2048x448", "2048x432", "1504x320",
                            "1216x256",  "1024x128",  "768x162",  "608x128",  "304x64"};
  const Names bit0 = {"1408x1152", "1408x960", "704x576", "704x480", "704x288", "704x240",
                      "672x512",   "352x288",  "352x240", "336x256", "176x120"};
  Names bit8 = kSymbolicBit1Bit8;
  bit8.insert(kAnamorphic);

  // Most flags are tested twice, as "carries the bit" and as "is exactly this value". When both
  // give the same names, as for BIT0, the flag stands alone wherever it occurs; for BIT8 the sets
  // differ by the anamorphic row.
  const struct {
    const char *what;
    bool (*pred)(const resolution_def &);
    Names expected;
  } cases[] = {
      {"flags 0", [](const resolution_def &r) { return r.flags == 0; }, flags_zero},
      {"BIT0", [](const resolution_def &r) { return (r.flags & RES_FLAG_BIT0) != 0; }, bit0},
      {"flags exactly BIT0", [](const resolution_def &r) { return r.flags == RES_FLAG_BIT0; },
       bit0},
      {"BIT1", [](const resolution_def &r) { return (r.flags & RES_FLAG_BIT1) != 0; },
       symbolic_names()},
      {"flags exactly BIT1", [](const resolution_def &r) { return r.flags == 0x2; },
       kSymbolicBit1Only},
      {"flags BIT1|BIT8", [](const resolution_def &r) { return r.flags == 0x102; },
       kSymbolicBit1Bit8},
      {"BIT8", [](const resolution_def &r) { return (r.flags & RES_FLAG_BIT8) != 0; }, bit8},
      {"flags 16:9|BIT8", [](const resolution_def &r) { return r.flags == 0x110; },
       {kAnamorphic}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(names_where(c.pred), c.expected) << c.what;
  }
  // These sizes check the literals above, where a repeated name would be lost in the set.
  EXPECT_EQ(flags_zero.size(), 15u);
  EXPECT_EQ(bit0.size(), 11u);
  EXPECT_EQ(bit8.size(), 17u);
}

TEST(Catalogue, NominalAspectClassOfSelectedRows) {
  // The class is a value stored with the row, not one computed from its size. 2688x1520 is about
  // 1.768 yet counts as 16:9 (1.778), and 352x288 has no class although its ratio equals that of
  // 176x144, the one 11:9 row.
  const struct {
    const char *name;
    uint32_t aspect;
  } cases[] = {
      {"7680x3240", RES_ASPECT_21_9}, {"5760x2400", RES_ASPECT_21_9},
      {"5120x2160", RES_ASPECT_21_9}, {"3840x1600", RES_ASPECT_21_9},
      {"3440x1440", RES_ASPECT_21_9}, {"2560x1080", RES_ASPECT_21_9},
      {"2720x1536", RES_ASPECT_16_9}, {"2688x1520", RES_ASPECT_16_9},
      {"854x480", RES_ASPECT_16_9},   {"800x448", RES_ASPECT_16_9},
      {"720x576", RES_ASPECT_5_4},    {kAnamorphic, RES_ASPECT_16_9},
      {"176x144", RES_ASPECT_11_9},   {"3072x768", 0},
      {"704x576", 0},                 {"352x288", 0},
      {"1408x1152", 0},
  };
  for (const auto &c : cases) {
    const int row = row_of(c.name);
    // row_of() gives -1 for a missing name, which would index before the array, so the test has to
    // stop here.
    ASSERT_GE(row, 0) << c.name;
    EXPECT_EQ(aspect_of(resolution_catalogue[row]), c.aspect) << c.name;
  }
  EXPECT_EQ(names_where([](const resolution_def &r) { return aspect_of(r) == RES_ASPECT_11_9; }),
            Names{"176x144"});
  EXPECT_EQ(names_where([](const resolution_def &r) { return aspect_of(r) == RES_ASPECT_21_9; }),
            (Names{"7680x3240", "5760x2400", "5120x2160", "3840x1600", "3440x1440", "2560x1080"}));
}

TEST(Catalogue, SharedListNames) {
  // Row number, name, width, height, flags of every row of a list name held by several.
  using Row = std::tuple<int, std::string, uint32_t, uint32_t, uint32_t>;
  // Rows under one list name need not have one size: "720x576" covers d1_sq_pal at 768 wide as
  // well as two rows at 720. Each vector is in row order, because that is how the rows are
  // gathered below.
  const std::map<std::string, std::vector<Row>> expected = {
      {"1920x1080", {{98, "1920x1080", 1920, 1080, 0x10}, {116, kAnamorphic, 1440, 1080, 0x110}}},
      {"1280x960", {{126, "1280x960", 1280, 960, 0x4}, {127, "16cif_sq_ntsc", 1280, 960, 0x102}}},
      {"720x576",
       {{163, "d1_sq_pal", 768, 576, 0x102}, {173, "720x576", 720, 576, 0x8},
        {174, "d1_pal", 720, 576, 0x2}}},
      {"704x576",
       {{164, "4cif_sq_pal", 768, 576, 0x102}, {177, "704x576", 704, 576, 0x1},
        {178, "4cif_pal", 704, 576, 0x2}}},
      {"704x288",
       {{166, "2cif_sq_pal", 768, 288, 0x102}, {181, "704x288", 704, 288, 0x1},
        {182, "2cif_pal", 704, 288, 0x2}}},
      {"736x576",
       {{167, "d1_ext_sq_pal", 768, 576, 0x102}, {169, "d1_ext_pal", 736, 576, 0x2}}},
      {"752x480",
       {{168, "d1_ext_ntsc", 752, 480, 0x2}, {191, "d1_ext_sq_ntsc", 640, 480, 0x102}}},
      {"720x480",
       {{175, "d1_ntsc", 720, 480, 0x2}, {176, "720x480", 720, 480, 0x1000},
        {192, "d1_sq_ntsc", 640, 480, 0x102}}},
      {"704x480",
       {{179, "4cif_ntsc", 704, 480, 0x2}, {180, "704x480", 704, 480, 0x1},
        {194, "4cif_sq_ntsc", 640, 480, 0x102}}},
      {"704x240",
       {{183, "2cif_ntsc", 704, 240, 0x2}, {184, "704x240", 704, 240, 0x1},
        {199, "2cif_sq_ntsc", 640, 240, 0x102}}},
      {"640x480", {{190, "640x480", 640, 480, 0x4}, {193, "vga", 640, 480, 0x102}}},
      {"352x288",
       {{219, "cif_sq_pal", 384, 288, 0x102}, {222, "352x288", 352, 288, 0x1},
        {223, "cif_pal", 352, 288, 0x2}}},
      {"352x240",
       {{224, "352x240", 352, 240, 0x1}, {225, "cif_ntsc", 352, 240, 0x2},
        {231, "cif_sq_ntsc", 320, 240, 0x102}}},
      {"320x240", {{229, "320x240", 320, 240, 0x4}, {230, "qvga", 320, 240, 0x102}}},
      {"176x144",
       {{245, "qcif_sq_pal", 192, 144, 0x102}, {248, "176x144", 176, 144, 0x800},
        {249, "qcif_pal", 176, 144, 0x2}}},
      {"analyze", {{250, "analyze_pal", 176, 144, 0x2}, {253, "analyze_ntsc", 176, 120, 0x2}}},
      {"176x120",
       {{251, "176x120", 176, 120, 0x1}, {252, "qcif_ntsc", 176, 120, 0x2},
        {257, "qcif_sq_ntsc", 160, 120, 0x102}}},
  };
  ASSERT_EQ(expected.size(), 17u);

  std::map<std::string, std::vector<Row>> by_list_name;
  const auto all = rows();
  for (size_t i = 0; i < all.size(); ++i) {
    const resolution_def &r = *all[i];
    by_list_name[r.list_name].emplace_back(static_cast<int>(i), r.name, r.width, r.height,
                                           flags_of(r));
  }
  // List names held by a single row are dropped, so a row that newly shares a list name appears as
  // an extra key and fails the comparison.
  std::map<std::string, std::vector<Row>> shared;
  for (const auto &[list_name, members] : by_list_name) {
    if (members.size() > 1) shared.emplace(list_name, members);
  }
  EXPECT_EQ(shared, expected);
}

TEST(Catalogue, RowsWhoseSizeDiffersFromTheirListName) {
  // The "_sq_" rows other than the two 16CIF ones, the anamorphic row and the two rows
  // listed as "analyze": for these the list name does not tell the size.
  const Names expected = {
      "d1_sq_pal",    "4cif_sq_pal",  "2cif_sq_pal", "d1_ext_sq_pal", "d1_ext_sq_ntsc",
      "d1_sq_ntsc",   "4cif_sq_ntsc", "2cif_sq_ntsc", "cif_sq_pal",   "cif_sq_ntsc",
      "qcif_sq_pal",  "qcif_sq_ntsc", kAnamorphic,    "analyze_pal",  "analyze_ntsc",
  };
  ASSERT_EQ(expected.size(), 15u);
  // A list name that is no size at all, such as "analyze", counts as different. The two 16CIF rows
  // stay out because their list names, 1536x1152 and 1280x960, are their true sizes.
  EXPECT_EQ(names_where([](const resolution_def &r) {
              const auto size = parse_size(r.list_name);
              return !size || size->first != r.width || size->second != r.height;
            }),
            expected);

  const int anamorphic = row_of(kAnamorphic);
  ASSERT_GE(anamorphic, 0);
  EXPECT_STREQ(resolution_catalogue[anamorphic].list_name, "1920x1080");
  EXPECT_EQ(resolution_catalogue[anamorphic].width, 1440u);
  EXPECT_EQ(resolution_catalogue[anamorphic].height, 1080u);

  // The counterpart to the anamorphic row: the list name here does give the true size.
  const int sq16 = row_of("16cif_sq_pal");
  ASSERT_GE(sq16, 0);
  EXPECT_STREQ(resolution_catalogue[sq16].list_name, "1536x1152");
  EXPECT_EQ(resolution_catalogue[sq16].width, 1536u);
  EXPECT_EQ(resolution_catalogue[sq16].height, 1152u);
}

TEST(Catalogue, ListNamesThatNameNoRow) {
  const std::map<std::string, Names> expected = {
      {"1536x1152", {"16cif_sq_pal"}},
      {"736x576", {"d1_ext_sq_pal", "d1_ext_pal"}},
      {"752x480", {"d1_ext_ntsc", "d1_ext_sq_ntsc"}},
      {"analyze", {"analyze_pal", "analyze_ntsc"}},
  };
  std::map<std::string, Names> actual;
  for (const resolution_def *row : rows()) {
    // Configuration selects by row name, so these list names select nothing;
    // ConfigurationNamesSelectRowsByNameOnly shows it for 736x576 and analyze.
    if (row_of(row->list_name) < 0) actual[row->list_name].insert(row->name);
  }
  EXPECT_EQ(actual, expected);
}

TEST(Catalogue, WidestFirstInCatalogueOrder) {
  const auto all = rows();
  // front() and back() on an empty vector are undefined, so the test must end here if there are no
  // rows.
  ASSERT_FALSE(all.empty());
  for (size_t i = 1; i < all.size(); ++i) {
    // Equal widths are allowed, since many sizes share one. Only a row wider than the one before
    // it breaks the order.
    EXPECT_LE(all[i]->width, all[i - 1]->width) << "row " << i << " " << all[i]->name;
  }
  EXPECT_STREQ(all.front()->name, "10240x2560");

  // Within one width the catalogue keeps its own order, not the order of heights.
  const std::pair<const char *, const char *> follows[] = {
      {"8192x1728", "8192x2048"}, {"1536x1536", "1536x2048"}, {"d1_ext_pal", "736x736"}};
  for (const auto &[before, after] : follows) {
    // Without this check a missing first name would give -1 + 1 = 0, and whatever is in row 0
    // could pass as its successor. A missing second name fails by itself, as -1 can then never
    // equal the sum.
    ASSERT_GE(row_of(before), 0) << before;
    EXPECT_EQ(row_of(after), row_of(before) + 1) << after << " after " << before;
  }

  // Pins the end of the list, so that a row appended after 60x80 is noticed even if it is just as
  // narrow.
  const resolution_def &last = *all.back();
  EXPECT_STREQ(last.name, "60x80");
  EXPECT_EQ(last.width, 60u);
  EXPECT_EQ(last.height, 80u);
  EXPECT_EQ(last.flags, RES_ASPECT_3_4);
}

}  // namespace
