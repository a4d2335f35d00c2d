// SPDX-License-Identifier: MIT
// The allowed resolution sets of this hardware: the sets.conf entry of the bootblock identity,
// written to the status cache and honoured by initialization.
#include <resolution.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::SetGroup;
using restest::set_mode_conf;

// Checks how one hardware identity picks its allowed resolution sets and what later calls make of
// them. A table-driven test writes a sets file and a bootblock file, runs the cache fill once,
// then compares the stored value and the single log line with the expected ones. Another test
// fills twice in one process, to catch text left over from the first file. The last group goes on
// to initialization and probes which sets were loaded. In each test the files must be written
// before the fill call, and the fill must come before initialization.
constexpr const char *kAllSets = "Using all resolution sets";

// A string literal with every byte, embedded NULs included.
template <size_t N>
std::string bytes(const char (&text)[N]) {
  // The length is passed explicitly because constructing from the pointer alone would stop at the
  // first NUL. N counts the literal's terminating NUL, hence N - 1: "abc=1,2\0,3\n" has N = 12 and
  // gives 11 bytes.
  return std::string(text, N - 1);
}

// A comment line of exactly `length` bytes, line feed included.
std::string filler(size_t length) { return "#" + std::string(length - 2, 'x') + "\n"; }

std::string one_mib_of_comments() {
  // Each filler line is 64 bytes, which divides 1 MiB evenly, so the loop ends at exactly 1048576
  // bytes after 16384 lines.
  std::string text;
  while (text.size() < (1u << 20)) text += filler(64);
  return text;
}

// An empty string and nullopt are different inputs: the first writes an empty file, the second
// skips the write.
struct SetsConfCase {
  const char *label;
  std::optional<std::string> sets_conf;  // nullopt: no sets.conf
  std::optional<std::string> bootblock;  // nullopt: no bootblock file
  std::string written;                   // RESOLUTIONSET read back
  // Needed beside `written`, because an empty stored value has two causes: an entry with nothing
  // after the equals sign logs the "Allowed" text, while no matching entry logs kAllSets.
  std::string info;                      // the one LOG_INFO line
  // GoogleTest prints a failing parameter through this operator; without it the report would show
  // the struct's raw bytes.
  friend std::ostream &operator<<(std::ostream &os, const SetsConfCase &c) {
    return os << c.label;
  }
};

std::string allowed(const std::string &value) { return "Allowed resolution sets: " + value; }

class SetsConf : public LibraryTest, public ::testing::WithParamInterface<SetsConfCase> {};

TEST_P(SetsConf, WritesTheEntryOfThisHardware) {
  const SetsConfCase &c = GetParam();
  if (c.sets_conf) write_sets_conf(*c.sets_conf);
  if (c.bootblock) write_bootblock(*c.bootblock);
  libs_resolution_fill_allowed_resolution_sets_cache();

  // The placeholder equals no expected value, so a read that leaves the string untouched cannot
  // pass for an empty entry.
  std::string value = "(not written)";
  EXPECT_TRUE(read_allowed_sets(&value));
  EXPECT_EQ(value, c.written);
  const std::vector<restest::LogLine> lines = restest::log_lines();
  // Fatal on purpose, since lines[0] below must exist. Exactly one line also means that no input
  // in the table may add a warning or an error.
  ASSERT_EQ(lines.size(), 1u) << log_text();
  EXPECT_EQ(lines[0].priority, LOG_INFO);
  EXPECT_EQ(lines[0].text, c.info);
  // Filling the cache must not initialize the library as a side effect.
  EXPECT_EQ(libs_resolution_is_initialized(), 0);
}

// Sixteen characters is the longest identity the table expects to match; kId17 adds one more and
// must find nothing, even though its entry is identical.
const std::string kId16 = "0123456789abcdef";
const std::string kId17 = kId16 + "g";

// The window cases pin the searched text to the first 1021 bytes. With filler(1015), "abc=" takes
// offsets 1015 to 1018, so only "12" at 1019 and 1020 remains of the value. With filler(1017) the
// equals sign is the last byte inside, giving an empty value. The byte-order mark is a separate
// literal before "abc", because a hex escape would otherwise swallow those letters as digits.
// Labels become test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetsConf,
    ::testing::Values(
        SetsConfCase{"FirstLine", "abc=1,2\nxyz=3\n", "HWID=abc\n", "1,2", allowed("1,2")},
        SetsConfCase{"LastLineWithoutLineFeed", "# device table\nxyz=1\nabc=2,3", "HWID=abc\n",
                     "2,3", allowed("2,3")},
        SetsConfCase{"FirstOfSeveralCounts", "abc=4\nabc=5\n", "HWID=abc\n", "4", allowed("4")},
        SetsConfCase{"LetterCaseDiffers", "ABC=1\n", "HWID=abc\n", "", kAllSets},
        SetsConfCase{"BlankBeforeEquals", "abc =1\n", "HWID=abc\n", "", kAllSets},
        SetsConfCase{"BlankBeforeIdentity", " abc=1\n", "HWID=abc\n", "", kAllSets},
        SetsConfCase{"IdentityInsideOtherLines", "xyz=abc=4\nxabc=5\n# abc=6\n", "HWID=abc\n",
                     "", kAllSets},
        SetsConfCase{"IdentityIsOnlyAPrefix", "abcd=1\n", "HWID=abc\n", "", kAllSets},
        SetsConfCase{"BlanksStayInTheValue", "abc= 1, 2 \n", "HWID=abc\n", " 1, 2 ",
                     allowed(" 1, 2 ")},
        // An editor's byte-order mark before the first line is no part of the identity; a
        // mark anywhere else is.
        SetsConfCase{"ByteOrderMarkBeforeTheEntry", "\xef\xbb\xbf" "abc=1,2\n", "HWID=abc\n",
                     "1,2", allowed("1,2")},
        SetsConfCase{"ByteOrderMarkBeforeAComment", "\xef\xbb\xbf# devices\nabc=1,2",
                     "HWID=abc\n", "1,2", allowed("1,2")},
        SetsConfCase{"ByteOrderMarkOnly", "\xef\xbb\xbf", "HWID=abc\n", "", kAllSets},
        SetsConfCase{"ByteOrderMarkOnALaterLine", "xyz=3\n\xef\xbb\xbf" "abc=1,2\n",
                     "HWID=abc\n", "", kAllSets},
        SetsConfCase{"CarriageReturnStays", "xyz=9\r\nabc=1,2\r\nq=3\r\n", "HWID=abc\n", "1,2\r",
                     allowed("1,2\r")},
        // The bootblock file's own line ending is not part of the identity.
        SetsConfCase{"BootblockWithCrLf", "VC4100-MINI=1,2\n", "HWID=VC4100-MINI\r\n", "1,2",
                     allowed("1,2")},
        SetsConfCase{"Identity16Characters", "x=1\n" + kId16 + "=4,5\n", "HWID=" + kId16 + "\n",
                     "4,5", allowed("4,5")},
        SetsConfCase{"Identity17Characters", kId17 + "=4,5\n", "HWID=" + kId17 + "\n", "",
                     kAllSets},
        SetsConfCase{"EmptyIdentity", "abc=1\n=7,8\n", "HWID=\n", "7,8", allowed("7,8")},
        SetsConfCase{"EntryBeyondTheWindow", filler(1021) + "abc=1\n", "HWID=abc\n", "",
                     kAllSets},
        SetsConfCase{"EntryCutAtTheWindow", filler(1015) + "abc=123456\n", "HWID=abc\n", "12",
                     allowed("12")},
        SetsConfCase{"CutRightAfterEquals", filler(1017) + "abc=1\n", "HWID=abc\n", "",
                     allowed("")},
        SetsConfCase{"EmptyValue", "abc=\nabc=3\n", "HWID=abc\n", "", allowed("")},
        SetsConfCase{"ValueLongerThanInitializationReads", "abc=1,2,3,4,5,6,7,8,9,1,2,3,4\n",
                     "HWID=abc\n", "1,2,3,4,5,6,7,8,9,1,2,3,4",
                     allowed("1,2,3,4,5,6,7,8,9,1,2,3,4")},
        SetsConfCase{"EmptyFile", "", "HWID=abc\n", "", kAllSets},
        SetsConfCase{"MissingFile", std::nullopt, "HWID=abc\n", "", kAllSets},
        SetsConfCase{"NoHwidKey", "abc=1\n", "SERIAL=abc\n", "", kAllSets},
        SetsConfCase{"NoBootblockFile", "abc=1\n", std::nullopt, "", kAllSets},
        SetsConfCase{"FormatDirectivesAreBytes", "%s%n=%n%s%x\n", "HWID=%s%n\n", "%n%s%x",
                     allowed("%n%s%x")},
        SetsConfCase{"PercentIdentityDoesNotMatchOthers", "%d=1\n", "HWID=%s\n", "", kAllSets},
        SetsConfCase{"NulEndsTheText", bytes("xyz=1\n\0abc=2\n"), "HWID=abc\n", "", kAllSets},
        SetsConfCase{"NulEndsTheValue", bytes("abc=1,2\0,3\n"), "HWID=abc\n", "1,2",
                     allowed("1,2")},
        SetsConfCase{"OneMiBEntryFirst", "abc=5,6\n" + one_mib_of_comments(), "HWID=abc\n",
                     "5,6", allowed("5,6")},
        SetsConfCase{"OneMiBEntryLast", one_mib_of_comments() + "abc=5,6\n", "HWID=abc\n", "",
                     kAllSets}),
    [](const auto &info) { return std::string(info.param.label); });

class SetsConfCalls : public LibraryTest {};

TEST_F(SetsConfCalls, EachCallSeesOnlyTheCurrentFile) {
  write_bootblock("HWID=abc\n");
  // The entry starts at offset 900, far past the end of the 5-byte second file, so a buffer that
  // kept old bytes would still reveal it.
  write_sets_conf(filler(900) + "abc=7,8,9\n");
  libs_resolution_fill_allowed_resolution_sets_cache();
  std::string value;
  ASSERT_TRUE(read_allowed_sets(&value));
  EXPECT_EQ(value, "7,8,9");

  // A shorter file without the entry: nothing of the first one may be found.
  write_sets_conf("xyz=1");
  libs_resolution_fill_allowed_resolution_sets_cache();
  ASSERT_TRUE(read_allowed_sets(&value));
  EXPECT_EQ(value, "");
  // The first call found an entry and logs the "Allowed" text, so this message can only stem from
  // the second.
  EXPECT_TRUE(logged(LOG_INFO, kAllSets)) << log_text();
}

struct HonouredCase {
  const char *label;
  const char *sets_conf;
  // Keep the numbers ascending: the test collects them in that order and compares whole vectors.
  std::vector<int> loaded;  // set numbers 1..3 that initialization loads
  friend std::ostream &operator<<(std::ostream &os, const HonouredCase &c) {
    return os << c.label;
  }
};

class AllowedSetsHonoured : public LibraryTest,
                            public ::testing::WithParamInterface<HonouredCase> {};

TEST_P(AllowedSetsHonoured, InitializationLoadsOnlyTheAllowedSets) {
  const SetGroup first = {"First", "1920x1080", "1920x1080,1280x720", ""};
  const SetGroup second = {"Second", "1280x720", "1280x720,640x480", ""};
  const SetGroup third = {"Third", "640x480", "640x480,320x240", ""};
  write_resolution_conf(set_mode_conf(3, false, {first, second, third}));
  write_bootblock("HWID=abc\n");
  write_sets_conf(GetParam().sets_conf);
  // Initialization takes the restriction from the cache, so this call has to come first.
  libs_resolution_fill_allowed_resolution_sets_cache();

  libs_resolution_init();
  std::vector<int> loaded;
  for (int n = 1; n <= 3; ++n) {
    uint32_t w = 0, h = 0;
    // A set counts as loaded when its maximum for channel 1 can be queried; the size itself is not
    // compared.
    if (get_max_resolution_index(&w, &h, n, 1) == 1) loaded.push_back(n);
  }
  EXPECT_EQ(loaded, GetParam().loaded) << log_text();
}

// In the editor-saved case the mark is skipped and the value becomes "2,3\r". It splits into "2"
// and "3\r", so only set 2 loads. Without an entry the cached value is empty, which restricts
// nothing, and all three sets load.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllowedSetsHonoured,
    ::testing::Values(HonouredCase{"TwoOfThree", "xyz=1\nabc=2,3\n", {2, 3}},
                      // "3\r" names no set.
                      HonouredCase{"CarriageReturnHidesTheLastSet", "abc=1,3\r\n", {1}},
                      // Saved by an editor: mark, CR LF line ends, no final line end.
                      HonouredCase{"EditorSavedFile", "\xef\xbb\xbf" "abc=2,3\r\nxyz=1", {2}},
                      HonouredCase{"NoEntry", "xyz=2\n", {1, 2, 3}}),
    [](const auto &info) { return std::string(info.param.label); });

}  // namespace
