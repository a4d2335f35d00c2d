// SPDX-License-Identifier: MIT
// The account of provisioning: what it says of the identity, of sets.conf and of each write
// is what the device's provisioning did on the same files and status cache.
#include <resolution.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "account/provision_account.h"
#include "fixtures/library_fixture.h"

namespace {

using res::EntryLookup;
using res::SetsConfState;
using restest::LibraryTest;

constexpr const char kSetsConf[] = "usr/share/resolutions/sets.conf";
constexpr const char kMark[] = "\xef\xbb\xbf";
const std::string kSetModeConf =
    restest::set_mode_conf(1, false, {{"One", "1920x1080", "1920x1080,1280x720", ""}});

// A comment line of exactly `length` bytes, line feed included.
std::string filler(size_t length) { return "#" + std::string(length - 2, 'x') + "\n"; }

// What stands where sets.conf is looked for.
enum class Stands { kFile, kNothing, kFolder, kFifo, kUnreadableFile };

struct AllowedCase {
  const char *label;
  Stands stands;
  std::string sets_conf;
  std::optional<std::string> identity;  // nullopt: the bootblock has no HWID
  // Expected account.
  SetsConfState state;
  int error;            // of sets.conf (0 when read)
  EntryLookup lookup;
  int line;             // of the entry, 0 when none
  std::string value;    // the entry's
  bool carriage_return;
  bool cut;
  size_t window_end;    // bytes of the file in the window
  size_t text_end;      // where a NUL ends the text (the window's end without one)
  bool byte_order_mark;
  friend std::ostream &operator<<(std::ostream &os, const AllowedCase &c) {
    return os << c.label;
  }
};

class AllowedSetsAccount : public LibraryTest, public ::testing::WithParamInterface<AllowedCase> {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    const AllowedCase &c = GetParam();
    if (c.stands == Stands::kUnreadableFile && geteuid() == 0)
      GTEST_SKIP() << "root reads a file of mode 000";
    write_bootblock(c.identity ? "HWID=" + *c.identity + "\n" : "SERIAL=1\n");
    place_sets_conf(c.stands, c.sets_conf);
  }

  // Puts sets.conf in place as `stands` says: below the test's root, as the library reads it.
  void place_sets_conf(Stands stands, const std::string &bytes) const {
    const std::string path = root() + "/" + kSetsConf;
    switch (stands) {
      case Stands::kNothing:
        return;
      case Stands::kFile:
      case Stands::kUnreadableFile:
        write_sets_conf(bytes);
        if (stands == Stands::kUnreadableFile) {
          ASSERT_EQ(chmod(path.c_str(), 0), 0);
        }
        return;
      case Stands::kFolder:
        write_sets_conf("");
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        return;
      case Stands::kFifo:
        write_sets_conf("");
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        return;
    }
  }
};

// What the account says of sets.conf and of the identity's entry.
void expect_sets_conf(const AllowedCase &c, const res::AllowedSetsAccount &a) {
  EXPECT_EQ(a.sets_conf.state, c.state);
  EXPECT_EQ(a.sets_conf.error, c.error);
  if (c.stands == Stands::kFolder) {
    EXPECT_TRUE(S_ISDIR(a.sets_conf.mode));
  }
  if (c.stands == Stands::kFifo) {
    EXPECT_TRUE(S_ISFIFO(a.sets_conf.mode));
  }
  EXPECT_EQ(a.identity_read, c.identity.has_value());
  EXPECT_EQ(a.identity, c.identity.value_or(""));
  EXPECT_EQ(a.identity_error, c.identity ? 0 : ENOENT);
  EXPECT_EQ(a.entry.lookup, c.lookup);
  EXPECT_EQ(a.entry.line, c.line);
  EXPECT_EQ(a.entry.value, c.value);
  EXPECT_EQ(a.entry.carriage_return, c.carriage_return);
  EXPECT_EQ(a.entry.cut, c.cut);
  EXPECT_EQ(a.sets_conf.window_end(), c.window_end);
  EXPECT_EQ(a.sets_conf.text_end, c.text_end);
  EXPECT_EQ(a.sets_conf.byte_order_mark, c.byte_order_mark);
  if (c.lookup == EntryLookup::kFound) {
    // The line and offsets point at the entry in the file as it is.
    const std::string file = c.sets_conf;
    EXPECT_EQ(file.substr(a.entry.line_start, a.entry.line_text.size()), a.entry.line_text);
    EXPECT_EQ(file.substr(a.entry.value_start, a.entry.value.size()), a.entry.value);
    EXPECT_EQ(a.entry.line_text, *c.identity + "=" + c.value);
  }
}

// Provisioning writes what the account says, and the account says what reading it back gave.
TEST_P(AllowedSetsAccount, TellsWhatProvisioningFoundAndWrote) {
  const AllowedCase &c = GetParam();
  const res::AllowedSetsAccount a = res::provision_allowed_sets();
  expect_sets_conf(c, a);
  EXPECT_TRUE(a.identity_from_lookup == (c.state == SetsConfState::kRead));
  EXPECT_TRUE(a.wrote);
  EXPECT_EQ(a.written, c.lookup == EntryLookup::kFound ? c.value : "");
  EXPECT_TRUE(a.write.written);
  std::string stored = "(not written)";
  ASSERT_TRUE(read_allowed_sets(&stored));
  EXPECT_EQ(stored, a.written);
  EXPECT_EQ(a.read_back.state, res::RecordState::kRead);
  EXPECT_EQ(a.read_back_value, stored);
  EXPECT_TRUE(logged(LOG_INFO, c.lookup == EntryLookup::kFound
                                   ? "Allowed resolution sets: " + c.value
                                   : std::string("Using all resolution sets")))
      << log_text();
}

// The lookup alone finds the same and leaves the status cache and the log alone.
TEST_P(AllowedSetsAccount, LookingUpWritesNothing) {
  const AllowedCase &c = GetParam();
  const res::AllowedSetsAccount a = res::look_up_allowed_sets(1 << 20);
  expect_sets_conf(c, a);
  EXPECT_FALSE(a.wrote);
  std::string stored;
  EXPECT_FALSE(read_allowed_sets(&stored));
  EXPECT_TRUE(restest::log_lines().empty()) << log_text();
  // The bytes after the window are the rest of the file.
  if (c.state == SetsConfState::kRead) {
    EXPECT_EQ(a.sets_conf.bytes + a.sets_conf.beyond, c.sets_conf);
  }
}

const std::string kId16 = "0123456789abcdef";
const std::string kId17 = kId16 + "g";
constexpr size_t kWindow = 1021;

INSTANTIATE_TEST_SUITE_P(
    Cases, AllowedSetsAccount,
    ::testing::Values(
        AllowedCase{"Found", Stands::kFile, "xyz=3\nabc=1,2\n", "abc", SetsConfState::kRead, 0,
                    EntryLookup::kFound, 2, "1,2", false, false, 14, 14, false},
        AllowedCase{"IdentityMissing", Stands::kFile, "abc=1\n", std::nullopt,
                    SetsConfState::kRead, 0, EntryLookup::kNotLookedUp, 0, "", false, false, 6,
                    6, false},
        AllowedCase{"IdentityTooLong", Stands::kFile, kId17 + "=4\n", kId17,
                    SetsConfState::kRead, 0, EntryLookup::kIdentityTooLong, 0, "", false, false,
                    20, 20, false},
        AllowedCase{"NoEntry", Stands::kFile, "ABC=1\nabc =2\n", "abc", SetsConfState::kRead,
                    0, EntryLookup::kNone, 0, "", false, false, 13, 13, false},
        // Without sets.conf the identity is never asked for; the account asks all the same.
        AllowedCase{"SetsConfMissing", Stands::kNothing, "", "abc", SetsConfState::kMissing,
                    ENOENT, EntryLookup::kNotLookedUp, 0, "", false, false, 0, 0, false},
        AllowedCase{"SetsConfFolder", Stands::kFolder, "", "abc", SetsConfState::kNotRegular, 0,
                    EntryLookup::kNotLookedUp, 0, "", false, false, 0, 0, false},
        AllowedCase{"SetsConfFifo", Stands::kFifo, "", "abc", SetsConfState::kNotRegular, 0,
                    EntryLookup::kNotLookedUp, 0, "", false, false, 0, 0, false},
        AllowedCase{"SetsConfUnreadable", Stands::kUnreadableFile, "abc=1\n", "abc",
                    SetsConfState::kUnreadable, EACCES, EntryLookup::kNotLookedUp, 0, "", false,
                    false, 0, 0, false},
        AllowedCase{"EntryBeyondTheWindow", Stands::kFile, filler(kWindow) + "abc=1\n", "abc",
                    SetsConfState::kRead, 0, EntryLookup::kNone, 0, "", false, false, kWindow,
                    kWindow, false},
        AllowedCase{"EntryCutByTheWindow", Stands::kFile, filler(kWindow - 6) + "abc=123\n",
                    "abc", SetsConfState::kRead, 0, EntryLookup::kFound, 2, "12", false, true,
                    kWindow, kWindow, false},
        // The mark is among the bytes read: the entry ends at the window's last byte.
        AllowedCase{"EntryEndingAtTheWindowAfterAMark", Stands::kFile,
                    kMark + filler(kWindow - 3 - 6) + "abc=12\nxyz=3\n", "abc",
                    SetsConfState::kRead, 0, EntryLookup::kFound, 2, "12", false, false,
                    kWindow, kWindow, true},
        AllowedCase{"EntryCutByTheWindowAfterAMark", Stands::kFile,
                    kMark + filler(kWindow - 3 - 6) + "abc=123\n", "abc", SetsConfState::kRead,
                    0, EntryLookup::kFound, 2, "12", false, true, kWindow, kWindow, true},
        AllowedCase{"MarkBeforeTheFirstEntry", Stands::kFile, std::string(kMark) + "abc=5\n",
                    "abc", SetsConfState::kRead, 0, EntryLookup::kFound, 1, "5", false, false, 9,
                    9, true},
        AllowedCase{"HashLineIsAnEntry", Stands::kFile, "# abc=1\n#cam=4\n", "#cam",
                    SetsConfState::kRead, 0, EntryLookup::kFound, 2, "4", false, false, 15, 15,
                    false},
        AllowedCase{"CrLf", Stands::kFile, "xyz=9\r\nabc=1,2\r\nq=3\r\n", "abc",
                    SetsConfState::kRead, 0, EntryLookup::kFound, 2, "1,2\r", true,
                    false, 21, 21, false},
        AllowedCase{"EmptyValue", Stands::kFile, "abc=\nabc=3\n", "abc", SetsConfState::kRead,
                    0, EntryLookup::kFound, 1, "", false, false, 11, 11, false},
        AllowedCase{"LastLineWithoutLineFeed", Stands::kFile, "x=1\nabc=2,3", "abc",
                    SetsConfState::kRead, 0, EntryLookup::kFound, 2, "2,3", false, false, 11, 11,
                    false},
        AllowedCase{"NulEndsTheText", Stands::kFile, std::string("xyz=1\n\0abc=2\n", 13), "abc",
                    SetsConfState::kRead, 0, EntryLookup::kNone, 0, "", false, false, 13, 6,
                    false},
        AllowedCase{"Identity16Characters", Stands::kFile, "x=1\n" + kId16 + "=4,5\n", kId16,
                    SetsConfState::kRead, 0, EntryLookup::kFound, 2, "4,5", false, false, 25, 25,
                    false}),
    [](const auto &info) { return std::string(info.param.label); });

// Any identity of a window is looked up as provisioning looks this hardware's up: for each
// line of a file, the account's entry is what provisioning writes on hardware of that identity.
TEST_F(LibraryTest, EntriesOfOtherIdentitiesAreWhatProvisioningWritesForThem) {
  const std::string file = std::string(kMark) + "a=1\nb=2\r\na=3\n#c=4\n" + filler(990) +
                           "d=56789\ne=7\n";
  write_sets_conf(file);
  const res::AllowedSetsAccount account = res::look_up_allowed_sets(1 << 20);
  for (const char *identity : {"a", "b", "#c", "d", "e", "f", ""}) {
    SCOPED_TRACE(identity);
    const res::SetsConfEntry entry = res::sets_conf_entry(account.sets_conf, identity);
    write_bootblock(std::string("HWID=") + identity + "\n");
    libs_resolution_fill_allowed_resolution_sets_cache();
    std::string stored;
    ASSERT_TRUE(read_allowed_sets(&stored));
    EXPECT_EQ(entry.value, stored);
    EXPECT_EQ(entry.lookup == EntryLookup::kFound,
              logged(LOG_INFO, "Allowed resolution sets: " + stored));
    restest::clear_log();
  }
}

// The groups of the image sources: the set or size asked, what was written, how the write
// went and what ACTIVE_SET reads back.
TEST_F(LibraryTest, ActiveSetsAccountTellsWhatEachSourceGot) {
  write_resolution_conf(kSetModeConf);
  const int sets[] = {3, 9, -1, 8};
  const res::SourcesAccount a = res::provision_active_sets(4, sets);
  EXPECT_EQ(a.result, 1);
  EXPECT_FALSE(a.indexing);
  EXPECT_FALSE(a.resolution_conf_error);
  ASSERT_EQ(a.sources.size(), 4u);
  const int written[] = {3, 0, 0, 8};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.sources[i].asked, sets[i]);
    EXPECT_EQ(a.sources[i].active_set, written[i]);
    EXPECT_TRUE(a.sources[i].write.written);
    int active = -1, width = -1, height = -1;
    ASSERT_TRUE(read_source_record(i, &active, &width, &height));
    EXPECT_EQ(active, written[i]);
    EXPECT_EQ(a.sources[i].read_back.state, res::RecordState::kRead);
    EXPECT_EQ(a.sources[i].read_back.value, active);
  }
  // The first write of a group creates it.
  EXPECT_LT(a.sources[0].write.set, 0);
  EXPECT_EQ(a.sources[0].write.create, 0);
  EXPECT_EQ(a.sources[0].write.set_params, 3);

  // Written again, the groups exist.
  const res::SourcesAccount again = res::provision_active_sets(1, sets);
  ASSERT_EQ(again.sources.size(), 1u);
  EXPECT_EQ(again.sources[0].write.set, 3);
  EXPECT_EQ(again.sources[0].write.create, res::GroupWrite::kNotCalled);
}

TEST_F(LibraryTest, ActiveSetsAccountOfIndexingModeWritesNothing) {
  write_resolution_conf("[ResolutionSet]\nIndexingMode=Resolution\n");
  const int sets[] = {1};
  const res::SourcesAccount a = res::provision_active_sets(1, sets);
  EXPECT_EQ(a.result, 0);
  EXPECT_TRUE(a.indexing);
  EXPECT_TRUE(a.sources.empty());
  int active = -1, width = -1, height = -1;
  EXPECT_FALSE(read_source_record(0, &active, &width, &height));
}

TEST_F(LibraryTest, MaxSizesAccountTellsWhichRowsAreThere) {
  write_maxresolution_conf("[MaxResolution]\n1920x1080=1920x1080,1280x720\n");
  const resolution_size sizes[] = {{1920, 1080}, {1234, 567}};
  const res::SourcesAccount a = res::provision_max_sizes(2, sizes);
  EXPECT_EQ(a.result, 0);
  ASSERT_EQ(a.sources.size(), 2u);
  EXPECT_TRUE(a.sources[0].has_row);
  EXPECT_FALSE(a.sources[1].has_row);
  EXPECT_EQ(a.sources[1].key, "1234x567");
  EXPECT_TRUE(logged(LOG_CRIT, "1234x567 is missing in /usr/share/resolutions/maxresolution.conf"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.sources[i].width, sizes[i].width);
    EXPECT_EQ(a.sources[i].height, sizes[i].height);
    EXPECT_EQ(a.sources[i].active_set, 0);
    EXPECT_TRUE(a.sources[i].write.written);
    int active = -1, width = -1, height = -1;
    ASSERT_TRUE(read_source_record(i, &active, &width, &height));
    EXPECT_EQ(static_cast<uint32_t>(width), sizes[i].width);
    EXPECT_EQ(static_cast<uint32_t>(height), sizes[i].height);
  }
}

// A status cache where nothing can be created: each account says which call failed, with
// its errno, and that nothing reads back.
TEST_F(LibraryTest, AccountsTellAFailedWrite) {
  write("blocker", "a regular file");
  setenv("STATUSCACHE_DIR", (root() + "/blocker/statuscache").c_str(), 1);
  write_bootblock("HWID=abc\n");
  write_sets_conf("abc=1\n");
  const res::AllowedSetsAccount allowed = res::provision_allowed_sets();
  EXPECT_EQ(allowed.written, "1");
  EXPECT_FALSE(allowed.write.written);
  EXPECT_LT(allowed.write.create, 0);
  EXPECT_EQ(allowed.write.set_params, res::GroupWrite::kNotCalled);
  EXPECT_NE(allowed.write.error, 0);
  EXPECT_NE(allowed.read_back.state, res::RecordState::kRead);
  EXPECT_TRUE(logged(LOG_ERR, "Could not write resolutionset allowed to status cache."));

  write_resolution_conf(kSetModeConf);
  const int sets[] = {2, 4};
  const res::SourcesAccount a = res::provision_active_sets(2, sets);
  EXPECT_EQ(a.result, 1);
  ASSERT_EQ(a.sources.size(), 2u);
  for (const res::SourceProvision &p : a.sources) {
    EXPECT_FALSE(p.write.written);
    EXPECT_LT(p.write.create, 0);
    EXPECT_EQ(p.write.error, allowed.write.error);
    EXPECT_NE(p.read_back.state, res::RecordState::kRead);
  }
  EXPECT_EQ(a.sources[1].active_set, 4);
}

}  // namespace
