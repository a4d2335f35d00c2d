// SPDX-License-Identifier: MIT
// The account of a load: what it says of each set slot, of the header and of each image
// source is what loading did with the tree.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "account/load_account.h"
#include "account/tool_load.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;

// One slot of an account in a few words: what loading made of it, then why.
std::string describe(const res::SlotAccount &s) {
  // A slot behind the stop keeps load at kNotCounted and carries what it would have become in
  // past_stop. The copy moves that value into load, so the nested call cannot enter this branch
  // again and the recursion ends after one step. A slot with both fields at kNotCounted falls
  // through to "not counted".
  if (s.load == res::SlotLoad::kNotCounted && s.past_stop != res::SlotLoad::kNotCounted) {
    res::SlotAccount reached = s;
    reached.load = s.past_stop;
    reached.past_stop = res::SlotLoad::kNotCounted;
    return "after the stop: " + describe(reached);
  }
  // Visible, hidden and default items in that order, so "2/1/1" is two visible items against one
  // hidden and one default.
  const std::string counts = std::to_string(s.visible_items) + "/" +
                             std::to_string(s.hidden_items) + "/" +
                             std::to_string(s.default_items);
  switch (s.load) {
    case res::SlotLoad::kNotCounted:
      return "not counted";
    case res::SlotLoad::kMissing:
      return "missing group";
    case res::SlotLoad::kNotAllowed:
      return "not allowed";
    case res::SlotLoad::kIncomplete:
      // The first operand has to be a std::string for + to join the pieces. The "(logged)" suffix
      // makes the expected text tell a gap that was logged from one that was passed over silently.
      return std::string("incomplete ") + s.missing_key + (s.logged ? " (logged)" : "");
    case res::SlotLoad::kRejected:
      return "rejected " + counts;
    case res::SlotLoad::kLoaded:
      return "loaded " + counts + (s.fallback ? " fallback" : "");
  }
  // Reached only by a load value outside the cases above; without it such a value would run off
  // the end of a function that must return a string.
  return "?";
}

// The set count is left out, so each test appends its own NumberOfResolutionSets. It has to follow
// directly, before any set_group(), because a key belongs to the group heading above it.
const char kHeader[] = "[ResolutionSet]\nIndexingMode=None\nMultiCaptureModesSupported=false\n";

// n is the number in the group heading and starts at 1, while the account's slots start at 0:
// set_group(2, ...) is checked as slots[1].
std::string set_group(int n, const char *keys) {
  return "[ResolutionSet" + std::to_string(n) + "]\n" + keys;
}
// Semicolons separate items and commas separate sizes within one item, so the two resolutions here
// are a single item. The empty HiddenResolutions also counts as one item, which is why this set is
// described as 1/1/1.
constexpr const char kGood[] =
    "Name=Good\nDefault=1280x720\nResolutions=1920x1080,1280x720\nHiddenResolutions=\n";

// One configuration with the account expected from it. The file text and the allowed sets go in,
// the remaining fields are compared after a single load.
struct SlotCase {
  const char *name;
  std::string conf;          // resolution.conf
  const char *allowed;       // RESOLUTIONSET, or nullptr for no record
  // The expected return value of load_without_exit(). It can be false although a later slot
  // loaded, as in RejectedFirstSetIsTheFallback.
  bool usable;
  // Index of the slot, counted from 0, at which loading stopped, or -1 if it ran through. A
  // rejected set does not stop it: only a missing group or a missing key does in these cases.
  int stopped_at;            // the account's stopped_at
  std::vector<std::string> slots;  // describe() of slots 0.. (the rest: "not counted")
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name on
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const SlotCase &c, std::ostream *os) { *os << c.name; }

class LoadAccountSlots : public LibraryTest, public ::testing::WithParamInterface<SlotCase> {};

// The configuration and the record are written first, since the load takes both as it finds them.
// Every slot is then turned into text, so one vector comparison shows all differing slots
// together.
TEST_P(LoadAccountSlots, SayWhatLoadingMadeOfEachSlotAndWhy) {
  const SlotCase &c = GetParam();
  write_resolution_conf(c.conf);
  // A null pointer leaves the record absent, which the account must report as kNotProvisioned and
  // not as a record that was read.
  if (c.allowed) set_allowed_sets(c.allowed);
  // A non-fatal check, because the account is also compared for loads that end unusable.
  EXPECT_EQ(res::load_without_exit(), c.usable) << log_text();
  const res::LoadAccount &account = res::last_load_account();
  // Fatal, since the remaining fields say nothing about this load if the account was not
  // completed.
  ASSERT_TRUE(account.done);
  EXPECT_EQ(account.allowed_sets.state,
            c.allowed ? res::RecordState::kRead : res::RecordState::kNotProvisioned);
  EXPECT_STREQ(account.allowed_sets_value, c.allowed ? c.allowed : "");
  std::vector<std::string> slots;
  for (const res::SlotAccount &s : account.slots) slots.push_back(describe(s));
  std::vector<std::string> expected = c.slots;
  // Pads the shorter lists of the cases to the full number of slots, so a slot that is
  // unexpectedly filled behind the listed ones also fails the comparison.
  expected.resize(res::kSetSlots, "not counted");
  EXPECT_EQ(slots, expected);
  // Compared separately because the slot texts alone do not settle it: with "1,3" allowed, set 2
  // lacks keys but is not allowed, and the expected stop is still -1.
  EXPECT_EQ(account.stopped_at, c.stopped_at);
}

// The cases vary one cause at a time around kGood. An incomplete set names the first key it lacks:
// "Name=B" alone gives Default. Item counts decide rejection: 2/1/1 has more visible than hidden
// items, and 3/3/2 fails on its defaults although the other two agree. The fallback mark goes to
// the first allowed set, so allowing only "2" moves it to slot 1. A configured count of 12 is
// expected to reach nine slots, one ending in "missing group" and seven more behind that stop.
INSTANTIATE_TEST_SUITE_P(
    Causes, LoadAccountSlots,
    ::testing::Values(
        SlotCase{"AllLoaded",
                 std::string(kHeader) + "NumberOfResolutionSets=2\n" + set_group(1, kGood) +
                     set_group(2, kGood),
                 nullptr, true, -1, {"loaded 1/1/1 fallback", "loaded 1/1/1"}},
        SlotCase{"GroupMissingStopsLoading",
                 std::string(kHeader) + "NumberOfResolutionSets=3\n" + set_group(1, kGood) +
                     set_group(3, kGood),
                 nullptr, true, 1,
                 {"loaded 1/1/1 fallback", "missing group", "after the stop: loaded 1/1/1"}},
        SlotCase{"LastDeclaredLacksAKey",
                 std::string(kHeader) + "NumberOfResolutionSets=2\n" + set_group(1, kGood) +
                     set_group(2, "Name=B\nDefault=x\nResolutions=1280x720\n"),
                 nullptr, true, 1,
                 {"loaded 1/1/1 fallback", "incomplete HiddenResolutions (logged)"}},
        SlotCase{"EarlierSetLacksItsName",
                 std::string(kHeader) + "NumberOfResolutionSets=3\n" + set_group(1, kGood) +
                     set_group(2, "Default=x\nResolutions=a\nHiddenResolutions=\n") +
                     set_group(3, kGood),
                 nullptr, true, 1,
                 {"loaded 1/1/1 fallback", "incomplete Name", "after the stop: loaded 1/1/1"}},
        SlotCase{"HiddenItemsDoNotCountAsResolutions",
                 std::string(kHeader) + "NumberOfResolutionSets=2\n" + set_group(1, kGood) +
                     set_group(2, "Name=B\nDefault=x\nResolutions=1280x720;640x480\n"
                                  "HiddenResolutions=\n"),
                 nullptr, true, -1, {"loaded 1/1/1 fallback", "rejected 2/1/1"}},
        SlotCase{"DefaultItemsNeitherOneNorEach",
                 std::string(kHeader) + "NumberOfResolutionSets=2\n" + set_group(1, kGood) +
                     set_group(2, "Name=B\nDefault=a;b\nResolutions=a;b;c\n"
                                  "HiddenResolutions=;;\n"),
                 nullptr, true, -1, {"loaded 1/1/1 fallback", "rejected 3/3/2"}},
        SlotCase{"RejectedFirstSetIsTheFallback",
                 std::string(kHeader) + "NumberOfResolutionSets=2\n" +
                     set_group(1, "Name=A\nDefault=x\nResolutions=a;b\nHiddenResolutions=\n") +
                     set_group(2, kGood),
                 nullptr, false, -1, {"rejected 2/1/1", "loaded 1/1/1"}},
        SlotCase{"NotAllowedIsNotRead",
                 std::string(kHeader) + "NumberOfResolutionSets=3\n" + set_group(1, kGood) +
                     set_group(2, kGood) + set_group(3, "Name=C\n"),
                 "2", true, -1, {"not allowed", "loaded 1/1/1 fallback", "not allowed"}},
        SlotCase{"StopEvenForSetsThatAreNotAllowed",
                 std::string(kHeader) + "NumberOfResolutionSets=3\n" + set_group(1, kGood) +
                     set_group(2, "Name=B\n") + set_group(3, kGood),
                 "1,3", true, -1, {"loaded 1/1/1 fallback", "not allowed", "loaded 1/1/1"}},
        SlotCase{"RejectedAfterTheStop",
                 std::string(kHeader) + "NumberOfResolutionSets=3\n" + set_group(1, kGood) +
                     set_group(2, "Name=B\n") +
                     set_group(3, "Name=C\nDefault=x\nResolutions=a;b\nHiddenResolutions=\n"),
                 nullptr, true, 1,
                 {"loaded 1/1/1 fallback", "incomplete Default", "after the stop: rejected 2/1/1"}},
        SlotCase{"FirstAllowedIncompleteLeavesNothing",
                 std::string(kHeader) + "NumberOfResolutionSets=2\n" +
                     set_group(1, "Name=A\nResolutions=a\nHiddenResolutions=\n") +
                     set_group(2, kGood),
                 nullptr, false, 0, {"incomplete Default", "after the stop: loaded 1/1/1"}},
        SlotCase{"CountBeyondTheSlots",
                 std::string(kHeader) + "NumberOfResolutionSets=12\n" + set_group(1, kGood),
                 nullptr, true, 1,
                 {"loaded 1/1/1 fallback", "missing group", "after the stop: missing group",
                  "after the stop: missing group", "after the stop: missing group",
                  "after the stop: missing group", "after the stop: missing group",
                  "after the stop: missing group", "after the stop: missing group"}}),
    [](const auto &info) { return std::string(info.param.name); });

class LoadAccountTest : public LibraryTest {};

// The header as read: each switch, its error, and the count as configured and as clamped.
TEST_F(LoadAccountTest, HeaderReadsAndTheirErrors) {
  // A count of 0 is readable but too low: the account keeps 0 as configured and 1 as counted, and
  // set 1 still loads.
  write_resolution_conf(std::string(kHeader) + "NumberOfResolutionSets=0\n" +
                        set_group(1, kGood));
  ASSERT_TRUE(res::load_without_exit());
  // This is a reference, and the checks after the two later loads use it without fetching it
  // again. They rely on each load refilling the same object.
  const res::LoadAccount &a = res::last_load_account();
  EXPECT_TRUE(a.conf_loaded);
  EXPECT_TRUE(a.indexing_mode.read);
  EXPECT_EQ(a.indexing_value, "None");
  EXPECT_FALSE(a.indexing);
  EXPECT_TRUE(a.set_count.read);
  EXPECT_EQ(a.configured_sets, 0);
  EXPECT_EQ(a.counted_sets, 1);
  EXPECT_TRUE(a.multi_capture_modes.read);
  EXPECT_FALSE(a.multi);
  EXPECT_FALSE(a.sources_file_reached) << "le-framework.conf is read only with multi capture";

  // The count is missing here, and it is read before the multi-capture switch. The unusual value
  // "yes" is therefore never looked at.
  write_resolution_conf("[ResolutionSet]\nIndexingMode=None\nMultiCaptureModesSupported=yes\n");
  EXPECT_FALSE(res::load_without_exit());
  EXPECT_TRUE(a.indexing_mode.read);
  EXPECT_FALSE(a.set_count.read);
  EXPECT_THAT(a.set_count.error, ::testing::HasSubstr("NumberOfResolutionSets"));
  EXPECT_FALSE(a.multi_capture_modes.reached) << "loading stops at the unreadable count";

  // Without IndexingMode the load ends at its first switch: reached but not read. The count that
  // follows is valid, yet it must be reported as not even reached.
  write_resolution_conf("[ResolutionSet]\nNumberOfResolutionSets=1\n");
  EXPECT_FALSE(res::load_without_exit());
  EXPECT_TRUE(a.conf_loaded);
  EXPECT_TRUE(a.indexing_mode.reached);
  EXPECT_FALSE(a.indexing_mode.read);
  EXPECT_FALSE(a.set_count.reached);
}

// Image sources as read, and their clamp.
TEST_F(LoadAccountTest, ImageSourcesAsConfiguredAndAsCounted) {
  // Multi capture has to be on, as le-framework.conf is not consulted otherwise.
  write_resolution_conf("[ResolutionSet]\nIndexingMode=None\nNumberOfResolutionSets=1\n"
                        "MultiCaptureModesSupported=true\n" + set_group(1, kGood));
  struct Case {
    const char *le_framework;
    int configured, counted;
    bool read;
  };
  // A value that is too large falls back to one source and is not cut down to a maximum: 2000 is
  // kept as configured and counted as 1. Text that is no number also counts as 1, but with read
  // false.
  for (const Case &c : {Case{"[Imaging]\nNumberOfImageSources=3\n", 3, 3, true},
                        Case{"[Imaging]\nNumberOfImageSources=2000\n", 2000, 1, true},
                        Case{"[Imaging]\nNumberOfImageSources=many\n", 0, 1, false}}) {
    write_le_framework(c.le_framework);
    ASSERT_TRUE(res::load_without_exit()) << log_text();
    const res::LoadAccount &a = res::last_load_account();
    // Holds for "many" too: the file itself loads, only the value in it cannot be read.
    EXPECT_TRUE(a.sources_file_loaded) << c.le_framework;
    EXPECT_EQ(a.image_sources.read, c.read) << c.le_framework;
    // The 0 in the unreadable case is only a filler, so the configured number is compared just
    // where one was read.
    if (c.read) {
      EXPECT_EQ(a.configured_sources, c.configured) << c.le_framework;
    }
    EXPECT_EQ(a.counted_sources, c.counted) << c.le_framework;
  }
}

// Per capture mode: the items its list and default came from (an empty item repeats the one
// before), and the entry the default query answers with.
TEST_F(LoadAccountTest, CaptureModesNameTheItemsTheyWereBuiltFrom) {
  // Both lists and the defaults have four items, one per capture mode. The visible items 1 and 3
  // are empty and repeat items 0 and 2, giving list_from 0, 0, 2, 2. The defaults give
  // default_from 0, 1, 1, 3: item 0 is empty with nothing before it, and item 2 repeats item 1.
  // "640X480" still matches the entry 640x480 in mode 2, while "nothing" matches no entry and
  // leaves -1.
  write_resolution_conf(std::string(kHeader) + "NumberOfResolutionSets=1\n" +
                        set_group(1, "Name=A\nDefault=;640X480;;nothing\n"
                                     "Resolutions=1920x1080,1280x720;;640x480;\n"
                                     "HiddenResolutions=;;;\n"));
  ASSERT_TRUE(res::load_without_exit()) << log_text();
  const res::SlotAccount &s = res::last_load_account().slots[0];
  ASSERT_EQ(s.load, res::SlotLoad::kLoaded);
  std::vector<std::string> modes;
  for (const res::ModeAccount &m : s.modes)
    modes.push_back(std::to_string(m.list_from) + " " + std::to_string(m.default_from) + " " +
                    std::to_string(m.default_entry));
  // Capture mode 1's default 640X480 is not among its entries (it repeats capture mode 0's
  // list); capture mode 2's list has it, as its first entry.
  EXPECT_EQ(modes, (std::vector<std::string>{"0 0 -1", "0 1 -1", "2 1 0", "2 3 -1"}));
  EXPECT_EQ(res::last_load_account().capture_modes, 4);
}

// Indexing mode: each source's record as read and the row it chose.
TEST_F(LoadAccountTest, IndexingSourcesSayTheirMaximumAndRow) {
  // Neither a set count nor a set group is needed in this mode; the one set is built from the
  // sources' records and the rows of the maxresolution file.
  write_resolution_conf("[ResolutionSet]\nIndexingMode=Resolution\n");
  write_image_sources(4);
  write_maxresolution_conf("[MaxResolution]\n3840x2160=3840x2160,1920x1080\n");
  set_source_record(0, 0, 3840, 2160);
  set_source_record(1, 0, 3840, 2160);
  // Source 2 is skipped and stays without a record, so it shows up as unread with the key
  // 1920x1080. Source 3 has a maximum for which the file has no row, and still gets a list,
  // 1920x1200.
  set_source_record(3, 0, 2000, 1200);
  ASSERT_TRUE(res::load_without_exit()) << log_text();
  const res::LoadAccount &a = res::last_load_account();
  EXPECT_TRUE(a.indexing);
  EXPECT_TRUE(a.maxresolution_loaded);
  std::vector<std::string> sources;
  for (const res::SourceAccount &s : a.sources)
    sources.push_back(std::string(s.maximum.state == res::RecordState::kRead ? "read " : "unread ") +
                      s.key + (s.repeated ? " repeated " : " ") + (s.row_found ? "row " : "no row ") +
                      s.list_text);
  EXPECT_EQ(sources, (std::vector<std::string>{
                         "read 3840x2160 row 3840x2160,1920x1080",
                         "read 3840x2160 repeated row 3840x2160,1920x1080",
                         "unread 1920x1080 no row 1920x1080",
                         "read 2000x1200 no row 1920x1200"}));
  EXPECT_EQ(a.slots[0].load, res::SlotLoad::kLoaded);
  // One capture mode per source, the repeated one made from its predecessor's item.
  ASSERT_EQ(a.slots[0].modes.size(), 4u);
  // Source 1 has the same maximum as source 0, so its mode points back to item 0. Source 3 differs
  // from its predecessor and keeps its own item, 3.
  EXPECT_EQ(a.slots[0].modes[1].list_from, 0);
  EXPECT_EQ(a.slots[0].modes[3].list_from, 3);
}

// A load from no record reads none, and says so.
TEST_F(LoadAccountTest, WithoutRecordsNothingIsRead) {
  write_resolution_conf("[ResolutionSet]\nIndexingMode=Resolution\n");
  write_image_sources(1);
  // Both records exist before the load, so the empty results below show that they were left alone
  // and not merely that there was nothing to read.
  set_source_record(0, 0, 3840, 2160);
  set_allowed_sets("2");
  ASSERT_TRUE(res::load_without_exit(res::RecordSource::kNone)) << log_text();
  const res::LoadAccount &a = res::last_load_account();
  EXPECT_FALSE(a.records_read);
  EXPECT_STREQ(a.allowed_sets_value, "");
  ASSERT_EQ(a.sources.size(), 1u);
  // With kNone even an existing record is reported as not provisioned, and the key falls back to
  // 1920x1080 as for a source without a record.
  EXPECT_EQ(a.sources[0].maximum.state, res::RecordState::kNotProvisioned);
  EXPECT_EQ(a.sources[0].key, "1920x1080");
  // Leaving the records out on request is no failure, so the message for an unreadable record must
  // not appear.
  EXPECT_EQ(log_count("Could not read resolution parameters."), 0);
}

// What the file declares is the account of a load from no record, kept apart from the state.
TEST_F(LoadAccountTest, DeclaredAccountLeavesTheStateAndLogsNothing) {
  write_resolution_conf(std::string(kHeader) + "NumberOfResolutionSets=3\n" +
                        set_group(1, kGood) + set_group(2, "Name=Half\n") +
                        set_group(3, "Name=Beyond\nDefault=x\nResolutions=a\n"
                                     "HiddenResolutions=\n"));
  // Makes the two accounts differ: the real load passes over set 2 as not allowed, whereas the
  // declared account ignores the record and finds set 2 incomplete.
  set_allowed_sets("1");
  ASSERT_TRUE(res::load_without_exit());
  // Taken after the load, so the comparison covers only what declared_account() adds to the log.
  const std::string before = log_text();
  const res::LoadAccount declared = res::declared_account();
  EXPECT_EQ(log_text(), before);
  // Checked after the declared account was made, which shows that making it did not replace the
  // account of the last load.
  EXPECT_EQ(res::last_load_account().slots[1].load, res::SlotLoad::kNotAllowed);
  EXPECT_EQ(declared.slots[1].load, res::SlotLoad::kIncomplete);
  EXPECT_EQ(declared.slots[2].load, res::SlotLoad::kNotCounted) << "after the stop";
  // The slot behind the stop is not counted, but its group and name are still recorded.
  EXPECT_TRUE(declared.slots[2].group_present);
  EXPECT_EQ(declared.slots[2].name, "Beyond");
  // The result is a slot index from 0, so set 2 gives 1, and an incomplete set can be found as
  // well. No match gives -1.
  EXPECT_EQ(res::declared_slot_named(declared, "Half"), 1);
  EXPECT_EQ(res::declared_slot_named(declared, "half"), -1) << "letter case counts";
}

}  // namespace
