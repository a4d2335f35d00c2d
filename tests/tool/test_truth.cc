// SPDX-License-Identifier: MIT
// What the tool says must be what the library does, in every mode, and its exit status must
// say the same: indexing mode, the cause named for a set that does not serve, mistyped sets,
// records of image sources the configuration no longer counts, what provisioning wrote,
// output that cannot be written and trouble in `diff`. Each runs the tool as a process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Appends tail to head and returns the result. head is taken by value, so a caller can pass a
// braced list and the parameters of a test case stay as they are. The tests use it to put options
// in front of a case's own arguments: {"-q", "provision"} with {"max", "3840x2160"} makes a
// command line of four arguments.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string> &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// ---- indexing mode --------------------------------------------------------------------------

struct IndexingCase {
  // Also the suffix of the test's name, which GoogleTest wants unique in the suite and made of
  // letters, digits and underscores.
  const char *name;
  // An empty list skips the provisioning run altogether, which leaves the sources without a stored
  // maximum size.
  std::vector<std::string> provision;  // "provision max ..." before, or none
  bool remove_maxresolution;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> out;      // parts of stdout
  std::vector<std::string> not_out;  // never in stdout
  // Every string contains "", so an empty value checks nothing here; it does not demand that
  // stderr be empty.
  const char *err;                   // part of stderr ("" for none)
  // nullptr, not "", stands for no check: a search for "" succeeds in any text, so its negation
  // would fail each time.
  const char *not_err = nullptr;     // never in stderr
  bool broken_store = false;         // the status cache cannot be read
};

// The hint that names the provisioning of the maximum sizes comes of what the load read of
// each source's record, not of the words the library logs: a status cache that cannot be
// read logs the same "Could not read resolution parameters.", yet nothing is missing from it.
constexpr const char kMaximumHint[] =
    "hint: the status cache holds no maximum size for an image source";

// GoogleTest finds PrintTo by the namespace of its argument, so it has to stay beside the struct.
// With it a failure shows the case's name in place of the raw bytes of the struct.
void PrintTo(const IndexingCase &c, std::ostream *os) { *os << c.name; }

class Indexing : public ToolTest, public ::testing::WithParamInterface<IndexingCase> {};

// Prepares the tree in a fixed order: copy, provision, then damage. The provisioning run therefore
// meets an intact configuration and store, and only the command under test sees the damage.
// StatusWithoutMaxResolutionConf, for instance, stores both maximum sizes first, then loses the
// file with their rows, and status has to exit with 3 while it still names the stored 3840x2160.
TEST_P(Indexing, SaysWhatTheMaximumSizesChose) {
  const IndexingCase &c = GetParam();
  copy_tree(fixture_tree("indexing"));
  if (!c.provision.empty()) {
    // An ASSERT, because without the records the checks below would fail for a reason that has
    // nothing to do with the command under test.
    ASSERT_EQ(run_in_tree(with({"-q", "provision"}, c.provision)).status, 0);
  }
  if (c.remove_maxresolution) remove(kMR);
  if (c.broken_store) break_status_cache();
  // The case's arguments run as they are, without the -q that the provisioning above has, since
  // several cases look for a hint on stderr.
  const Outcome r = run_in_tree(c.args);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  for (const std::string &part : c.out) EXPECT_THAT(r.out, HasSubstr(part));
  for (const std::string &part : c.not_out) EXPECT_THAT(r.out, Not(HasSubstr(part)));
  EXPECT_THAT(r.err, HasSubstr(c.err));
  // The matcher builds a std::string from its argument, which must not be done from a null
  // pointer.
  if (c.not_err) {
    EXPECT_THAT(r.err, Not(HasSubstr(c.not_err)));
  }
  EXPECT_THAT(r.err, Not(HasSubstr("provision sets")));  // writes nothing in this mode
}

// The same missing records give different exit statuses by command. status exits with 3, for it
// judges whether the sources are served as provisioned; list, max and default exit with 0, for
// they still answer, from the list for maximum 1920x1080. Two cases expect the hint's absence: one
// where source 1, the one asked for, is provisioned, and one where the store is unreadable, so
// that nothing can be said to be missing from it.
INSTANTIATE_TEST_SUITE_P(
    Tool, Indexing,
    ::testing::Values(
        IndexingCase{"StatusWithoutMaximumSizes", {}, false, {"status"}, 3,
                     {"  source 0: maximum unset, list 1920x1080: the maximum size of source 0 "
                      "is not provisioned",
                      "  source 1: maximum unset, list 1920x1080: "},
                     {}, "provision them with 'resolutionctl provision max WxH,...'"},
        IndexingCase{"StatusProvisioned", {"max", "3840x2160,2592x1944"}, false, {"status"}, 0,
                     {"  source 0: maximum 3840x2160, list 1920x1080,3840x2160,2560x1440,"
                      "1280x720,640x360 (row 3840x2160 of maxresolution.conf)\n",
                      "  source 1: maximum 2592x1944, list 1600x1200,"},
                     {"not served"}, ""},
        IndexingCase{"StatusWithoutMaxResolutionConf", {"max", "3840x2160,2592x1944"}, true,
                     {"status"}, 3,
                     {"  source 0: maximum 3840x2160, list 3840x2160: maxresolution.conf cannot "
                      "be loaded"},
                     {}, "see 'resolutionctl check'"},
        IndexingCase{"StatusJsonWithoutMaximumSizes", {}, false, {"--json", "status"}, 3,
                     {"\"served_as_provisioned\" : false", "\"max_size\" : null"}, {}, ""},
        IndexingCase{"ListOfTheCatchAllIsNotTheActiveSet", {}, false, {"list", "--channel", "2"},
                     0,
                     {"channel 2, the list of source 1 for maximum 1920x1080 (the maximum size "
                      "of source 1 is not provisioned"},
                     {"the active set"}, "provision max"},
        IndexingCase{"ListOfAProvisionedSource", {"max", "3840x2160,2592x1944"}, false,
                     {"list", "--channel", "2"}, 0,
                     {"channel 2, the list of source 1 for maximum 2592x1944: 5 entries\n"},
                     {"the active set", "fallback"}, "", kMaximumHint},
        IndexingCase{"HintWithMessagesFiltered", {}, false,
                     {"--log-level", "emerg", "default", "--channel", "2"}, 0, {}, {},
                     kMaximumHint},
        IndexingCase{"HintWhenOneOfTwoIsProvisioned", {"max", "3840x2160"}, false,
                     {"list", "--channel", "1"}, 0, {"maximum 3840x2160"}, {}, kMaximumHint},
        IndexingCase{"HintInJson", {}, false, {"--json", "max", "--channel", "2"}, 0, {}, {},
                     kMaximumHint},
        IndexingCase{"NoHintWhenTheStoreCannotBeRead", {}, false, {"max", "--channel", "1"}, 0,
                     {"the status cache cannot be read"}, {}, "", kMaximumHint, true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the cause of a fallback ----------------------------------------------------------------

struct CauseCase {
  const char *name;
  // With nullptr the test neither sets an identity nor provisions the allowed sets; each case
  // below gives an identity.
  const char *hwid;  // provisioned allowed sets, or nullptr
  std::vector<std::string> args;
  int status;
  // Searched for in stdout and stderr joined, since a refused command explains itself on stderr
  // while an answer from a fallback names the cause in its heading.
  const char *said;      // in stdout or stderr
  // The wrong cause that could be mistaken for the right one. It must not be empty, as the negated
  // search for "" cannot succeed.
  const char *not_said;  // in neither
};

void PrintTo(const CauseCase &c, std::ostream *os) { *os << c.name; }

class Causes : public ToolTest, public ::testing::WithParamInterface<CauseCase> {};

// Tells apart two reasons for a set not serving: it is missing from resolution.conf, or it is
// there and the hardware does not allow it. Each case demands the text of one reason and forbids
// that of the other, or of a fallback where the set does serve.
TEST_P(Causes, NameWhyASetDoesNotServe) {
  const CauseCase &c = GetParam();
  copy_tree(data_dir());
  if (c.hwid) {
    // The identity goes in before the provisioning run, because the allowed sets that run stores
    // are those of the hardware: set 3 (Corridor) is allowed with VC4200-DUAL and refused with
    // VC4100-MINI.
    set_hardware_identity(c.hwid);
    ASSERT_EQ(run_in_tree({"-q", "provision", "allowed"}).status, 0);
  }
  const Outcome r = run_in_tree(with({"-q"}, c.args));
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_THAT(r.out + r.err, HasSubstr(c.said));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(c.not_said)));
}

// A raw value counts from 0 and a set number from 1, so --raw 6,0 stores set 7 for source 0 and
// set 1 for source 1. The two Corridor cases show that the exit status follows the command:
// provisioning a set that is not allowed fails with 1, while a query for it answers from the
// fallback with 0.
INSTANTIATE_TEST_SUITE_P(
    Tool, Causes,
    ::testing::Values(
        CauseCase{"DefaultOfASetBeyondTheConfigured", "VC4200-DUAL", {"default", "--set", "7"},
                  1, "set 7 does not exist in resolution.conf", "not allowed"},
        CauseCase{"StoredActiveSetBeyondTheConfigured", "VC4200-DUAL",
                  {"provision", "sets", "--raw", "6,0"}, 1,
                  "source 0: the active set 7 does not exist in resolution.conf", "not allowed"},
        CauseCase{"NameOfASetThatIsNotAllowed", "VC4100-MINI",
                  {"provision", "sets", "2,Corridor"}, 1,
                  "source 1: the active set 3 (Corridor) is not allowed on this hardware",
                  "no set of resolution.conf is named"},
        CauseCase{"QueryByNameOfASetThatIsNotAllowed", "VC4100-MINI",
                  {"max", "--set-name", "Corridor"}, 0,
                  "the fallback (set 3 (Corridor) is not allowed on this hardware",
                  "no set is named"},
        CauseCase{"AllowedButAbsent", "VC4200-DUAL", {"list", "--set", "3"}, 0,
                  "channel 1, set 3 (Corridor)", "fallback"}),
    [](const auto &info) { return std::string(info.param.name); });

// The active set that status and monitor name, and that provisioning warns about.
TEST_F(ToolTest, StatusNamesAStoredSetBeyondTheConfiguredOnes) {
  copy_tree(data_dir());
  set_hardware_identity("VC4200-DUAL");
  ASSERT_EQ(run_in_tree({"-q", "provision", "allowed"}).status, 0);
  // Exit status 1 does not mean that nothing was stored. The value 4 is in the status cache
  // afterwards, and the status run below reads it back.
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "--raw", "4,0"}).status, 1);
  const Outcome r = run_in_tree({"-q", "status"});
  EXPECT_EQ(r.status, 3);
  // The stored value, the set it means and the set served instead all appear in one line: raw 4 is
  // set 5, which is not configured, so set 1 serves.
  EXPECT_THAT(r.out, HasSubstr("  source 0: ACTIVE_SET 4 (set 5), served set 1 (Default) as "
                               "fallback: the active set 5 does not exist in resolution.conf"));
  EXPECT_THAT(r.out, Not(HasSubstr("not allowed")));
}

// ---- a set that does not exist --------------------------------------------------------------

class MistypedSet : public ToolTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Asks for a set that is not there, once as text and once as JSON. Both sources hold valid active
// sets, so an answer from the active set would be possible; the test makes sure that a mistyped
// set is not replaced by it.
TEST_P(MistypedSet, IsAnErrorWithoutAnAnswer) {
  copy_tree(data_dir());
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
  const Outcome r = run_in_tree(with({"-q", "--no-header"}, GetParam()));
  EXPECT_EQ(r.status, 1) << r.out;
  // Compared as a whole, not searched: a script that reads a size from stdout must find nothing
  // there to take for one.
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("resolutionctl: "));
  // In JSON mode stdout is not empty: it carries a document, and its exit_status has to equal the
  // status of the process.
  const Outcome j = run_in_tree(with({"-q", "--json"}, GetParam()));
  EXPECT_EQ(j.status, 1);
  JsonNodePtr doc = parse_json(j.out);
  EXPECT_EQ(member_int(object(doc.get()), "exit_status"), 1);
}

// Covers names that match no set and numbers beyond the configured ones, for max, list and
// default. The lowest number is 4, one above the highest set that other tests provision from the
// same tree.
INSTANTIATE_TEST_SUITE_P(Tool, MistypedSet,
                         ::testing::Values(std::vector<std::string>{"max", "--set-name", "Panorma"},
                                           std::vector<std::string>{"list", "--set", "7"},
                                           std::vector<std::string>{"max", "--set", "9"},
                                           std::vector<std::string>{"default", "--set", "4"},
                                           std::vector<std::string>{"max", "--visible", "-s", "5"},
                                           std::vector<std::string>{"list", "--set", "10"},
                                           // letter case counts in a Name
                                           std::vector<std::string>{"max", "--set-name", "corridor"}));

// ---- records of image sources the configuration no longer counts ----------------------------

struct LostSourceCase {
  const char *name;
  // A plain function pointer, so the lambdas given for it cannot capture and receive the tree's
  // path as an argument. It returns void because the ASSERT macros need that; a failing ASSERT
  // inside leaves the damage function, not the test that called it.
  void (*damage)(const ToolTest &, const std::string &tree);
};

void PrintTo(const LostSourceCase &c, std::ostream *os) { *os << c.name; }

class LostSource : public ToolTest, public ::testing::WithParamInterface<LostSourceCase> {
 public:
  // Hands the running case the path of its own tree, which is not known yet when the parameters
  // are built.
  void damage() { GetParam().damage(*this, tree()); }
};

// No query reads a record beyond the counted sources: status names it in a note, and its
// exit status stays that of the sources that are counted.
TEST_P(LostSource, IsNamedInANote) {
  copy_tree(data_dir());
  // Stores ACTIVE_SET 0 for source 0 and ACTIVE_SET 1 for source 1; the second is the record that
  // loses its source below.
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
  // Shows that status is content while both sources count, so whatever it says later comes of the
  // damage alone.
  ASSERT_EQ(run_in_tree({"-q", "status"}).status, 0);
  damage();
  const Outcome r = run_in_tree({"-q", "status"});
  EXPECT_EQ(r.status, 0) << r.out;
  // All the damages have to end in a count of one, whether the file is gone, cannot be read as
  // meant, or says 1 itself.
  EXPECT_THAT(r.out, HasSubstr("image sources:  1\n"));
  EXPECT_THAT(r.out, HasSubstr("  note: source 1: a record is stored (ACTIVE_SET 1), but the "
                               "configuration counts no such image source: channel 2 reads the "
                               "record of source 0\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("not served as provisioned")));
  const Outcome j = run_in_tree({"-q", "--json", "status"});
  EXPECT_EQ(j.status, 0);
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  EXPECT_TRUE(member_bool(o, "served_as_provisioned"));
  JsonArray *strays = member_array(o, "stray_sources");
  // An ASSERT, since the lines below read from the array.
  ASSERT_NE(strays, nullptr);
  ASSERT_EQ(json_array_get_length(strays), 1u);
  EXPECT_EQ(member_int(json_array_get_object_element(strays, 0), "source"), 1);
}

// Records written for three image sources, of which the configuration now counts two: no
// source reads the third; status names it and says that no command removes it.
TEST_F(ToolTest, RecordsBeyondTheSourcesAreNamedWithWhatBecomesOfThem) {
  copy_tree(data_dir());
  // The count is 3 only while the records are written, then drops to 2. Sets 1,2,3 become the
  // values 0, 1 and 2, so the record left over is that of source 2 with ACTIVE_SET 2.
  write(kLF, "[Imaging]\nNumberOfImageSources=3\n");
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2,3"}).status, 0);
  write(kLF, "[Imaging]\nNumberOfImageSources=2\n");
  // Runs without -q, unlike the status runs of the test above, since the hints on stderr are part
  // of what is checked.
  const Outcome r = run_in_tree({"status"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("  note: source 2: a record is stored (ACTIVE_SET 2), but the "
                               "configuration counts no such image source"));
  EXPECT_THAT(r.err, HasSubstr("hint: no command removes the records of image sources beyond "
                               "the configured ones: they stay until the status cache is "
                               "emptied"));
  EXPECT_THAT(r.err, HasSubstr("and no query reads them"));
}

INSTANTIATE_TEST_SUITE_P(
    Tool, LostSource,
    ::testing::Values(
        LostSourceCase{"Removed",
                       [](const ToolTest &, const std::string &tree) {
                         ASSERT_EQ(unlink((tree + "/" + kLF).c_str()), 0);
                       }},
        LostSourceCase{"ByteOrderMark",
                       [](const ToolTest &, const std::string &tree) {
                         const std::string path = tree + "/" + kLF;
                         // The text after the mark still says two sources, yet the test expects
                         // one to be counted: the three bytes in front of the group header are
                         // enough to lose the setting. The length -1 tells GLib that the text ends
                         // at its NUL.
                         ASSERT_TRUE(g_file_set_contents(
                             path.c_str(), "\xEF\xBB\xBF[Imaging]\nNumberOfImageSources=2\n", -1,
                             nullptr));
                       }},
        LostSourceCase{"Folder",
                       [](const ToolTest &, const std::string &tree) {
                         const std::string path = tree + "/" + kLF;
                         // mkdir fails on a name that exists, so the file has to go first. After
                         // that the path is there but cannot be read as a file.
                         ASSERT_EQ(unlink(path.c_str()), 0);
                         ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
                       }},
        LostSourceCase{"OneSource",
                       [](const ToolTest &, const std::string &tree) {
                         const std::string path = tree + "/" + kLF;
                         ASSERT_TRUE(g_file_set_contents(
                             path.c_str(), "[Imaging]\nNumberOfImageSources=1\n", -1, nullptr));
                       }}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- what provisioning reports --------------------------------------------------------------

struct ProvisionCase {
  const char *name;
  // With "" neither copy below runs, so the tool finds no configuration at all.
  const char *tree;  // "data", "indexing" or "" (an empty tree)
  // Leaves records for the run under test to replace; its own output is not looked at, only that
  // it succeeds.
  std::vector<std::string> before;  // a provisioning run first, or none
  std::vector<std::string> args;
  int status;
  const char *out;  // part of stdout
  const char *err;  // part of stderr
};

void PrintTo(const ProvisionCase &c, std::ostream *os) { *os << c.name; }

class Provisioning : public ToolTest, public ::testing::WithParamInterface<ProvisionCase> {};

// Holds the exit status against what the device ends up with, not against whether the write itself
// worked. The hardware identity is set for all trees, the empty one included.
TEST_P(Provisioning, SaysWhatItWroteAndFailsWhenTheDeviceDoesNotGetIt) {
  const ProvisionCase &c = GetParam();
  if (std::string(c.tree) == "data") copy_tree(data_dir());
  if (std::string(c.tree) == "indexing") copy_tree(fixture_tree("indexing"));
  set_hardware_identity("VC4200-DUAL");
  if (!c.before.empty()) {
    ASSERT_EQ(run_in_tree(with({"-q", "provision"}, c.before)).status, 0);
  }
  const Outcome r = run_in_tree(with({"provision"}, c.args));
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr(c.out));
  EXPECT_THAT(r.err, HasSubstr(c.err));
}

// The first two cases write their records and still exit with 1, because the configuration cannot
// make use of them: one has no resolution set, the other works by sets and not by maximum sizes.
// In the second, sets 3,2 were stored before as 2 and 1, so the warning names the 2 of source 0
// that turns into 0. One size for two sources is only a warning, and the status stays 0.
INSTANTIATE_TEST_SUITE_P(
    Tool, Provisioning,
    ::testing::Values(
        ProvisionCase{"SetsWithoutConfiguration", "", {}, {"sets", "1,2"}, 1,
                      "source 0: set 1, ACTIVE_SET 0\nsource 1: set 2, ACTIVE_SET 1\n",
                      "resolutionctl: ACTIVE_SET written for 2 image sources, but the library "
                      "found no usable resolution set"},
        ProvisionCase{"MaxInResolutionSetMode", "data", {"sets", "3,2"}, {"max", "3840x2160,2592x1944"},
                      1, "failed: written, but resolution.conf configures resolution-set mode",
                      "warning: source 0: ACTIVE_SET 2 (set 3 (Corridor)) is replaced by 0 "
                      "(set 1 (Default))"},
        ProvisionCase{"MaxWithTooFewSizes", "indexing", {}, {"max", "3840x2160"}, 0, "written\n",
                      "warning: 1 size given for 2 image sources"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- names in the terminal ------------------------------------------------------------------

// A set Name is shown as it is in a UTF-8 locale, and escaped where the terminal cannot show
// it or where it holds control characters.
TEST_F(ToolTest, SetNamesAreShownAsWrittenInAUtf8Locale) {
  struct Case {
    const char *locale;
    const char *name;
    const char *heading;
  };
  // The same three bytes of a moon sign pass unchanged in the UTF-8 locale and come out as three
  // escapes in the C locale. The last name holds an ESC that would start a terminal sequence; it
  // is escaped even in UTF-8, while the printable [2J behind it stays.
  for (const Case &c : {Case{"C.UTF-8", "Nacht \xE2\x98\xBE", "set 1 (Nacht \xE2\x98\xBE)"},
                        Case{"C", "Nacht \xE2\x98\xBE", "set 1 (Nacht \\xe2\\x98\\xbe)"},
                        Case{"C.UTF-8", "Nacht\x1b[2J", "set 1 (Nacht\\x1b[2J)"}}) {
    write("usr/share/resolutions/resolution.conf",
          std::string("[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
                      "MultiCaptureModesSupported=false\n[ResolutionSet1]\nName=") +
              c.name + "\nDefault=640x480\nResolutions=640x480\nHiddenResolutions=\n");
    // Set anew in each round, so that the C locale of the second case does not carry over into the
    // third.
    set_locale(c.locale);
    const Outcome r = run_in_tree({"-q", "max", "--set", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The newline belongs to the search: it shows that the heading ends after the name, with no
    // remark about a fallback behind it.
    EXPECT_THAT(r.out, HasSubstr(std::string("channel 1, ") + c.heading + "\n")) << c.locale;
  }
}

// ---- output that cannot be written ----------------------------------------------------------

class FullDisk : public ToolTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Output is often held in a buffer until the program ends, so a failed write may first show at the
// last flush. The commands cover text and JSON, and all of them have to report it.
TEST_P(FullDisk, IsAWriteError) {
  copy_tree(data_dir());
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
  const Outcome r = run_in_tree_to_full(GetParam());
  // The status below means something only if the process ended by itself and not by a signal.
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("resolutionctl: write error"));
  // "Success" is the C library's text for errno 0. It would appear if errno were lost between the
  // failed write and the message.
  EXPECT_THAT(r.err, Not(HasSubstr("Success")));
}

INSTANTIATE_TEST_SUITE_P(Tool, FullDisk,
                         ::testing::Values(std::vector<std::string>{"catalogue"},
                                           std::vector<std::string>{"--json", "catalogue"},
                                           std::vector<std::string>{"check"},
                                           std::vector<std::string>{"--json", "status"},
                                           std::vector<std::string>{"list"}));

// ---- diff -----------------------------------------------------------------------------------

TEST_F(ToolTest, DiffTroubleIsNotADifference) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *err;
  };
  const std::string file = tree() + "/a-file";
  write("a-file", "x");
  // Follows the convention of diff: 0 for equal trees, 1 for a difference, 2 for trouble. The
  // third case names a folder that exists but holds only a-file, so it gets past the checks of the
  // path and fails for want of a configuration.
  for (const Case &c : {
           Case{{"diff", data_dir(), tree() + "/nonexistent"}, 2, "no such configuration tree"},
           Case{{"diff", file, data_dir()}, 2, "not a folder"},
           Case{{"diff", data_dir(), tree()}, 2, "no usable resolution set"},
           Case{{"diff", data_dir(), data_dir()}, 0, ""},
           Case{{"diff", data_dir(), fixture_tree("indexing")}, 1, ""},
       }) {
    // Uses run and not run_in_tree, since diff takes both of its trees as arguments.
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[2] << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_THAT(r.err, Not(HasSubstr("Could not read resolutionset allowed")));
  }
}

// The comparison is of the trees: with the device's own status cache (which a build on the
// device's platform libraries reads whatever STATUSCACHE_DIR says) no record is read at all.
TEST_F(ToolTest, DiffReadsNoRecordOfTheDevice) {
  preload_scache_probe("forbid");
  for (const std::string &after : {data_dir(), fixture_tree("indexing")}) {
    const Outcome r = run({"diff", data_dir(), after});
    // The exact status shows that the comparison was carried through, 0 for the tree against
    // itself and 1 against the other. Without it, a run that broke off early would also pass the
    // check below.
    EXPECT_EQ(r.status, after == data_dir() ? 0 : 1) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("status cache read"))) << after;
  }
}

}  // namespace
}  // namespace tooltest
