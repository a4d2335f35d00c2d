// SPDX-License-Identifier: MIT
// `resolutionctl check`, the configuration linter: a tree seeded with one fault of each kind
// (tests/tool/trees/faulty), clean trees, single faults on a small clean tree, and garbage.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;

// Runs the tool's check command on configuration trees and compares what it reports with tables of
// expected findings. JSON output goes through parse_report into a Report, whose findings become
// one-line keys of file, line, severity and code; the tables pass through the same key function,
// so a test compares two ordered lists of strings. Message texts are checked separately, by
// substring. The trees are either fixture directories or files written into the test's own tree,
// often a small clean configuration with an edit applied, so the files must be in place before
// run_in_tree is called. Exit status 1 is expected for errors, and for warnings under --strict.
struct Expected {
  // Path relative to the tree root, in the form the report prints it, such as
  // usr/share/resolutions/sets.conf.
  const char *file;
  int line;
  // Compared as text with the JSON member, so it must be spelled "error" or "warning". The
  // single-fault test also derives the expected exit status from it.
  const char *severity;
  // The same word that the text output shows in brackets and that --ignore accepts.
  const char *code;
};

std::string key(const std::string &file, gint64 line, const std::string &severity,
                const std::string &code) {
  return file + ":" + std::to_string(line) + ": " + severity + " [" + code + "]";
}

// Keeps the order and the number of the rows. Tables must therefore list findings in the order the
// tool reports them, including the order among findings on one line.
std::vector<std::string> keys(const std::vector<Expected> &expected) {
  std::vector<std::string> result;
  for (const Expected &e : expected) result.push_back(key(e.file, e.line, e.severity, e.code));
  return result;
}

// keys and messages are parallel: index i in both belongs to the same finding, which message_of
// and the checks on messages[0] rely on.
struct Report {
  std::vector<std::string> keys;      // in the order reported
  std::vector<std::string> messages;  // same order
  // Starting at -1 keeps output that could not be read apart from a clean report: a test that
  // expects 0 errors fails if the counts were not filled in.
  gint64 errors = -1, warnings = -1;
};

// Reads the two totals first and then the findings, so a report without a findings array still has
// its counts. The totals come from the tool and are not recounted here; they can exceed the number
// of findings listed, because the tool shows a limited number per code.
Report parse_report(const std::string &json) {
  Report report;
  // doc has to outlive the loop below: the object and array pointers taken from it are borrowed,
  // and only the strings copied into report remain after the return.
  JsonNodePtr doc = parse_json(json);
  JsonObject *o = object(doc.get());
  if (o == nullptr) return report;
  report.errors = member_int(o, "errors");
  report.warnings = member_int(o, "warnings");
  JsonArray *findings = member_array(o, "findings");
  if (findings == nullptr) return report;
  for (guint i = 0; i < json_array_get_length(findings); ++i) {
    // json-glib hands out a borrowed pointer here, so f must not be released.
    JsonObject *f = json_array_get_object_element(findings, i);
    report.keys.push_back(key(member_string(f, "file"), member_int(f, "line"),
                              member_string(f, "severity"), member_string(f, "code")));
    report.messages.push_back(member_string(f, "message"));
  }
  return report;
}

// The message of the finding with that key, or "".
std::string message_of(const Report &report, const std::string &k) {
  // A linear search that stops at the first match. If a key occurred twice, the later message
  // would not be seen, so callers use it for findings that occur once.
  for (size_t i = 0; i < report.keys.size(); ++i)
    if (report.keys[i] == k) return report.messages[i];
  return "";
}

// ---- the seeded tree ------------------------------------------------------------------------

const std::vector<Expected> kSeeded = {
    {kRC, 3, "warning", "indexing-mode-case"},  // IndexingMode=resolution
    {kRC, 4, "warning", "set-count-groups"},    // 6 sets declared, no [ResolutionSet4]
    {kRC, 9, "warning", "unknown-key"},         // Names=
    {kRC, 11, "warning", "unknown-name"},       // 1920-1080
    {kRC, 11, "warning", "blank-name"},         // " 640x360"
    {kRC, 11, "warning", "empty-name"},         // ",,"
    {kRC, 18, "error", "counting-rule"},        // two capture modes, one hidden item
    {kRC, 21, "warning", "duplicate-name"},     // a second "Day"
    {kRC, 22, "warning", "bad-default"},        // default only among the hidden
    {kRC, 23, "warning", "mode-count"},         // one capture mode beside two
    {kRC, 29, "warning", "empty-mode"},         // Resolutions=;1920x1080
    {kRC, 32, "warning", "missing-key"},        // [ResolutionSet6] without HiddenResolutions
    {kRC, 37, "warning", "set-count-groups"},   // [ResolutionSet7] beyond the count
    {kRC, 43, "warning", "unknown-group"},      // [ResolutionSet10]
    {kLF, 2, "warning", "bad-value"},           // NumberOfImageSources=two
    {kMR, 2, "warning", "bad-key"},             // 1920X1080
    {kMR, 3, "error", "semicolon"},             // a list with ';'
    {kMR, 4, "warning", "unknown-default"},     // first name 2592x1944x
    {kMR, 5, "warning", "unknown-name"},        // 1024x786
    {kSC, 2, "warning", "unknown-set"},         // 7
    {kSC, 3, "warning", "long-identity"},       // 23 characters
    {kSC, 4, "warning", "long-value"},          // 27 characters
    {kSC, 5, "warning", "duplicate-identity"},  // VC4200-DUAL again
    {kSC, 6, "error", "no-set"},                // 8,9
    {kSC, 7, "warning", "unknown-set"},         // " 2"
};

TEST_F(ToolTest, SeededTreeReportsEachFaultOnceInFileAndLineOrder) {
  const Outcome r = run({"--root", fixture_tree("faulty"), "--json", "check"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1) << r.err;
  const Report report = parse_report(r.out);
  EXPECT_EQ(report.keys, keys(kSeeded));
  EXPECT_EQ(report.errors, 3);
  // kSeeded has 25 rows, 3 of them errors, which leaves 22 warnings. A new seeded error changes
  // the 3 here and on the line above, and any new row changes the summary text expected by the
  // human-form test.
  EXPECT_EQ(report.warnings, static_cast<gint64>(kSeeded.size()) - 3);
  for (const std::string &message : report.messages) EXPECT_FALSE(message.empty());
}

// Covers wording that the keys leave out: the suggested spelling, the consequence for the set, and
// the reference to an earlier line. Only the part of the message that matters is given, so the
// rest of a sentence may be reworded.
TEST_F(ToolTest, SeededTreeMessagesExplainAndSuggest) {
  const Outcome r = run({"--root", fixture_tree("faulty"), "--json", "check"});
  const Report report = parse_report(r.out);
  struct Case {
    Expected finding;
    const char *text;
  };
  // The finding in each Case repeats a row of kSeeded and is used to look its message up. If a row
  // there gets another line number or code, the copy here has to follow.
  for (const Case &c : {
           Case{{kRC, 9, "warning", "unknown-key"}, "(did you mean Name?)"},
           Case{{kRC, 11, "warning", "unknown-name"}, "(did you mean '1920x1080'?)"},
           Case{{kRC, 11, "warning", "blank-name"}, "write '640x360'"},
           Case{{kRC, 18, "error", "counting-rule"}, "the set is rejected"},
           Case{{kRC, 22, "warning", "bad-default"}, "is hidden in capture mode 0"},
           Case{{kRC, 23, "warning", "mode-count"},
                "has 1 capture mode, [ResolutionSet1] 2: each set answers a channel beyond its "
                "own capture modes from its capture mode 0"},
           Case{{kMR, 4, "warning", "unknown-default"}, "(did you mean '2592x1944'?)"},
           Case{{kMR, 5, "warning", "unknown-name"}, "(did you mean '1024x768'?)"},
           Case{{kSC, 5, "warning", "duplicate-identity"}, "line 2"},
           Case{{kSC, 7, "warning", "unknown-set"}, "not written as set 2"},
       }) {
    const Expected &f = c.finding;
    // The code is printed on failure because the same source line serves the whole table.
    EXPECT_THAT(message_of(report, key(f.file, f.line, f.severity, f.code)), HasSubstr(c.text))
        << f.code;
  }
}

// The text form must carry the same findings as the JSON form, one per line, followed by a summary
// line. Without --strict the status is still 1 here, since the tree holds errors.
TEST_F(ToolTest, SeededTreeInHumanForm) {
  const Outcome r = run({"--root", fixture_tree("faulty"), "check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("usr/share/resolutions/maxresolution.conf:3: error: the list of "
                               "'3840x2160' contains ';'"));
  EXPECT_THAT(r.out, HasSubstr("[semicolon]\n"));
  // Splits at each newline and keeps only lines that end in one: "a\nb\n" gives "a" and "b", while
  // a last piece without a newline is dropped. A summary printed without its newline would
  // therefore fail the checks below.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> result;
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1)
      result.push_back(r.out.substr(start, end - start));
    return result;
  }();
  // 25 findings and the summary make 26 lines. The count would also be off if a message contained
  // a line break. It is an ASSERT because lines.back() is undefined on an empty vector.
  ASSERT_EQ(lines.size(), kSeeded.size() + 1);
  EXPECT_EQ(lines.back(), "3 errors, 22 warnings");
  EXPECT_EQ(r.err, "");  // the library's own messages are not repeated
}

// ---- clean trees ------------------------------------------------------------------------------

TEST_F(ToolTest, CleanTreesHaveNoFindings) {
  // The two roots cover both ways of indexing that the tool must accept without complaint: the
  // example data and the indexing fixture. root is printed on failure to tell them apart.
  for (const std::string &root : {data_dir(), fixture_tree("indexing")}) {
    const Outcome human = run({"--root", root, "check"});
    EXPECT_EQ(human.status, 0) << root << "\n" << human.out;
    EXPECT_EQ(human.out, "no findings\n") << root;
    // Here --json follows the subcommand, while other tests put it in front, so both positions are
    // exercised.
    const Outcome json = run({"--root", root, "check", "--json"});
    EXPECT_EQ(json.status, 0) << root;
    const Report report = parse_report(json.out);
    EXPECT_TRUE(report.keys.empty()) << root << "\n" << json.out;
    // Needed beside the empty list: output that is not a JSON object would also give no keys, but
    // it would leave errors at -1.
    EXPECT_EQ(report.errors, 0);
  }
}

// ---- single faults on a small clean tree ------------------------------------------------------

constexpr const char kCleanConf[] =
    "[ResolutionSet]\n"
    "IndexingMode=Set\n"
    "NumberOfResolutionSets=2\n"
    "MultiCaptureModesSupported=true\n"
    "\n"
    "[ResolutionSet1]\n"
    "Name=Day\n"
    "Default=1920x1080\n"
    "Resolutions=1920x1080,1280x720\n"
    "HiddenResolutions=640x360\n"
    "\n"
    "[ResolutionSet2]\n"
    "Name=Night\n"
    "Default=1280x720\n"
    "Resolutions=1280x720\n"
    "HiddenResolutions=\n";

// Must stay byte for byte the same as the first set's block in kCleanConf, blank line included,
// because replaced() searches for it there in order to cut the whole group out.
constexpr const char kSet1Group[] =
    "[ResolutionSet1]\n"
    "Name=Day\n"
    "Default=1920x1080\n"
    "Resolutions=1920x1080,1280x720\n"
    "HiddenResolutions=640x360\n"
    "\n";

// text with the first `from` replaced by `to`; `from` must be there.
std::string replaced(const std::string &text, const std::string &from, const std::string &to) {
  // Only the first occurrence counts, so `from` has to be long enough to pick the intended line.
  // "HiddenResolutions=\n" with its newline finds the empty value of the second set and passes
  // over "HiddenResolutions=640x360" of the first.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // EXPECT_NE records the failure but goes on, and std::string::replace throws std::out_of_range
  // for npos. Returning the text unchanged ends the case as an ordinary test failure.
  if (at == std::string::npos) return text;
  return std::string(text).replace(at, from.size(), to);
}

// Switches from sets to indexing by resolution, which makes maxresolution.conf count: the clean
// tree passes without writing that file, whereas with this text its absence is reported as a
// warning.
constexpr const char kIndexingConf[] = "[ResolutionSet]\nIndexingMode=Resolution\n";

// One change to the tree. With remove set the file is deleted and bytes is not used; otherwise
// bytes becomes the whole content. A std::string is used so that the content may hold NUL bytes,
// as the garbage and NUL cases need.
struct FileContent {
  const char *path;
  std::string bytes;
  bool remove = false;
};

struct FaultCase {
  // Becomes the last part of the test's name, so GoogleTest requires letters, digits and
  // underscores, and no two cases of the suite may share one.
  const char *name;
  std::vector<FileContent> files;  // written over the clean tree
  // The complete list in report order. An empty list means that the tree must pass without
  // findings.
  std::vector<Expected> expected;
  const char *message = "";  // part of the first finding's message
};

// GoogleTest finds this overload through the argument's namespace when it prints a parameter.
// Without it the output would show the raw bytes of the struct instead of the case's name.
void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

// One set for two sensors: a 16:9 one on capture mode 0 and a 4:3 one on capture mode 1,
// with the visible and hidden items given; Resolutions is line 9, HiddenResolutions line 10.
FaultCase two_sensors(const char *name, const std::string &visible, const std::string &hidden,
                      std::vector<Expected> expected, const char *message = "",
                      const std::string &defaults = "1920x1080;1600x1200") {
  // In the values ';' separates capture modes and ',' separates names within one. sets.conf is
  // rewritten as well, because the one of the clean tree allows set 2, which this configuration
  // does not have and which would add a finding of its own. resolution.conf must remain the first
  // file: the test of the list command takes its text from files[0].
  return FaultCase{name,
                   {{kRC, "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
                          "MultiCaptureModesSupported=true\n\n[ResolutionSet1]\nName=Day\n"
                          "Default=" + defaults + "\nResolutions=" + visible +
                          "\nHiddenResolutions=" + hidden + "\n"},
                    {kSC, "HW-A=1\n"}},
                   std::move(expected), message};
}

// The clean configuration with an empty group [group] added at line 18, which the check
// reports as no set group.
FaultCase unread_group(const char *name, const std::string &group) {
  static std::deque<std::string> messages;  // the cases keep pointers into them; never moved
  // The text is built at run time, but FaultCase holds only a pointer to it, so the string needs
  // static storage. Adding to the end of a deque leaves references to its elements valid, which a
  // growing vector would not.
  messages.push_back("[" + group + "] is never read: set groups are [ResolutionSet1] to "
                     "[ResolutionSet9]");
  return FaultCase{name,
                   {{kRC, std::string(kCleanConf) + "\n[" + group + "]\n"}},
                   {{kRC, 18, "warning", "unknown-group"}},
                   messages.back().c_str()};
}

// Reserving the final size first avoids repeated copying while the text grows; the largest caller
// builds 18,000,000 bytes.
std::string repeated(const std::string &text, size_t times) {
  std::string result;
  result.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) result += text;
  return result;
}

// Bytes of every value, deterministic.
std::string garbage(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char &c : bytes) {
    // Unsigned 32-bit arithmetic wraps around by definition, so the sequence is the same on each
    // platform. The top byte is taken because the low bits of such a generator repeat after short
    // periods. From 12345 the first step gives 3554416254, whose top byte is 211, so garbage(1) is
    // the single byte 0xD3.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The small clean tree.
class CleanTree : public ToolTest {
 protected:
  // The base class sets up first, before files are written into its tree. A derived fixture with
  // its own SetUp must call this one, or its tests start without the clean files.
  void SetUp() override {
    ToolTest::SetUp();
    write(kRC, kCleanConf);
    // One image source: the clean sets have one capture mode.
    write(kLF, "[Imaging]\nNumberOfImageSources=1\n");
    // Both sets are named here, so a case that takes a set out of resolution.conf usually writes
    // its own sets.conf too. Removing the first set's group, for instance, comes with "HW-A=2";
    // otherwise the reference to set 1 could be reported as a second fault.
    write(kSC, "HW-A=1,2\nHW-B=2\n");
  }
};

// GoogleTest builds a new fixture for each parameter, so a case starts from the clean files and
// not from what the previous case left.
class SingleFaults : public CleanTree, public ::testing::WithParamInterface<FaultCase> {};

// Applies the case's changes, runs the check once, and compares findings, exit status and the
// wording of the first message.
TEST_P(SingleFaults, ReportedOnceWithFileLineAndSeverity) {
  for (const FileContent &f : GetParam().files) {
    if (f.remove)
      remove(f.path);
    else
      write(f.path, f.bytes);
  }
  const Outcome r = run_in_tree({"--json", "check"});
  ASSERT_TRUE(r.exited);
  const Report report = parse_report(r.out);
  EXPECT_EQ(report.keys, keys(GetParam().expected)) << r.out;
  bool error = false;
  // The expected status is not stored in the table but derived from it: one error among the
  // findings makes it 1, while warnings alone leave it 0 because --strict is not given.
  for (const Expected &e : GetParam().expected) error = error || std::string(e.severity) == "error";
  EXPECT_EQ(r.status, error ? 1 : 0);
  // Guards the access to messages[0] for clean cases. Where a case has several findings, the given
  // text belongs to the first one in report order, such as the byte-order mark in the case that
  // also has a cut entry.
  if (!report.messages.empty()) {
    EXPECT_THAT(report.messages[0], HasSubstr(GetParam().message));
  }
}

// The sets.conf limit cases count bytes against the 1021 that are read, offsets 0 to 1020. With
// '#', 1029 fillers and a newline, the entry starts at offset 1031, past the limit. With 1013
// fillers it starts at 1015, so the '1' is at 1020, the last byte read, and ",2" is lost. With the
// three-byte mark and 1009 fillers it starts at 1014 and the cut falls after "1,". Without the
// mark it would start at 1011 and fit. Changing an identity's length shifts these sums.
INSTANTIATE_TEST_SUITE_P(
    Check, SingleFaults,
    ::testing::Values(
        FaultCase{"CleanTree", {}, {}},
        // resolution.conf
        FaultCase{"ResolutionConfMissing", {{kRC, "", true}}, {{kRC, 0, "error", "unreadable"}},
                  "is missing: initialization fails"},
        FaultCase{"ResolutionConfGarbage", {{kRC, garbage(4096)}},
                  {{kRC, 0, "error", "unreadable"}}, "is not a valid key file"},
        FaultCase{"NoHeaderGroup", {{kRC, "[Header]\nIndexingMode=Set\n"}},
                  {{kRC, 0, "error", "missing-key"}}, "[ResolutionSet] is missing"},
        FaultCase{"IndexingModeMissing", {{kRC, "# header\n[ResolutionSet]\nNumberOfResolutionSets=1\n"}},
                  {{kRC, 2, "error", "missing-key"}}, "lacks the key IndexingMode"},
        FaultCase{"SetCountNotANumber",
                  {{kRC, replaced(kCleanConf, "Sets=2", "Sets=two")}},
                  {{kRC, 3, "error", "bad-value"}}, "'two', which is not an integer"},
        FaultCase{"MultiCaptureNotBoolean",
                  {{kRC, replaced(kCleanConf, "Supported=true", "Supported=yes")}},
                  {{kRC, 4, "error", "bad-value"}}, "not a boolean"},
        FaultCase{"SetCountBelowRange",
                  {{kRC, replaced(kCleanConf, "Sets=2", "Sets=0")}, {kSC, "HW-A=1\n"}},
                  {{kRC, 3, "warning", "set-count-range"}, {kRC, 12, "warning", "set-count-groups"}},
                  "the library reads 1 set group"},
        FaultCase{"FirstSetGroupMissing",
                  {{kRC, replaced(kCleanConf, kSet1Group, "")}, {kSC, "HW-A=2\n"}},
                  {{kRC, 3, "error", "set-count-groups"}},
                  "no set loads and initialization fails"},
        FaultCase{"FirstSetRejected",
                  {{kRC, replaced(kCleanConf, "HiddenResolutions=640x360", "HiddenResolutions=;")}},
                  {{kRC, 10, "error", "counting-rule"}},
                  "as the first set loaded it makes initialization fail"},
        FaultCase{"FirstSetNameNotText",
                  {{kRC, replaced(kCleanConf, "Name=Day", "Name=\xff")}, {kSC, "HW-A=2\n"}},
                  {{kRC, 7, "error", "bad-value"}}, "not valid UTF-8"},
        FaultCase{"LaterSetLacksKey",
                  {{kRC, replaced(kCleanConf, "HiddenResolutions=\n", "")}, {kSC, "HW-A=1\n"}},
                  {{kRC, 12, "warning", "missing-key"}},
                  "lacks the key HiddenResolutions: loading stops at this set"},
        FaultCase{"DoubledCommasReportedOnce",
                  {{kRC, replaced(kCleanConf, "Resolutions=1920x1080,1280x720",
                                  "Resolutions=1920x1080,,1280x720,")}},
                  {{kRC, 9, "warning", "empty-name"}}, "doubled or trailing ','"},
        FaultCase{"SyntaxErrorAtItsLine",
                  {{kRC, replaced(kCleanConf, "\n\n[ResolutionSet2]", "\nnot a key line\n[ResolutionSet2]")}},
                  {{kRC, 11, "error", "unreadable"}}, "is not a valid key file"},
        FaultCase{"KeyGivenTwice",
                  {{kRC, replaced(kCleanConf, "Resolutions=1280x720\n",
                                  "Resolutions=1280x720\nResolutions=1280x720,640x360\n")}},
                  {{kRC, 16, "warning", "duplicate-key"}}, "the one on line 15 is ignored"},
        FaultCase{"GroupNameInWrongCase",
                  {{kRC, replaced(kCleanConf, "[ResolutionSet2]", "[Resolutionset2]")}},
                  {{kRC, 12, "warning", "misspelled-group"}},
                  "did you mean [ResolutionSet2]?"},
        // Set groups are [ResolutionSet1] to [ResolutionSet9], the number written plainly:
        // a group just outside that range, or with a leading zero, is never read.
        unread_group("GroupBelowTheSetNumbers", "ResolutionSet0"),
        unread_group("GroupAboveTheSetNumbers", "ResolutionSet10"),
        unread_group("GroupNumberWithLeadingZero", "ResolutionSet01"),
        FaultCase{"LastSetGroupBeyondTheCount",
                  {{kRC, std::string(kCleanConf) + "\n[ResolutionSet9]\n"}},
                  {{kRC, 18, "warning", "set-count-groups"}},
                  "[ResolutionSet9] is never read: NumberOfResolutionSets is 2"},
        FaultCase{"FirstSetKeyMisspelled",
                  {{kRC, replaced(kCleanConf, "Resolutions=1920x1080,1280x720",
                                  "Resolution=1920x1080,1280x720")}},
                  {{kRC, 9, "error", "misspelled-key"}}, "did you mean Resolutions?"},
        // The set is in resolution.conf, rejected: sets.conf naming it is no second fault.
        FaultCase{"LaterSetKeyMisspelled",
                  {{kRC, replaced(kCleanConf, "HiddenResolutions=\n", "HiddenResolution=\n")}},
                  {{kRC, 16, "warning", "misspelled-key"}}, "did you mean HiddenResolutions?"},
        FaultCase{"RejectedSetNamedInSetsConfReportedOnce",
                  {{kRC, replaced(kCleanConf, "HiddenResolutions=\n", "")}},
                  {{kRC, 12, "warning", "missing-key"}}, "lacks the key HiddenResolutions"},
        FaultCase{"NameTwiceInOneList",
                  {{kRC, replaced(kCleanConf, "Resolutions=1920x1080,1280x720",
                                  "Resolutions=1920x1080,1280x720,1920X1080")}},
                  {{kRC, 9, "warning", "repeated-name"}}, "'1920X1080' is given twice"},
        FaultCase{"SymbolicRow",
                  {{kRC, replaced(kCleanConf, "HiddenResolutions=640x360",
                                  "HiddenResolutions=640x360,VGA")}},
                  {{kRC, 10, "warning", "symbolic-name"}},
                  "selects the symbolic row 'vga' (640x480, flags 0x102, no aspect class); "
                  "write '640x480'"},
        FaultCase{"DefaultWithCommaBetweenCaptureModes",
                  {{kRC, replaced(kCleanConf, "Default=1920x1080", "Default=1920x1080,1280x720")}},
                  {{kRC, 8, "warning", "bad-default"}}, "use ';' between capture modes"},
        FaultCase{"VideoStandardName",
                  {{kRC, replaced(kCleanConf, "HiddenResolutions=640x360",
                                  "HiddenResolutions=640x360,720p")}},
                  {{kRC, 10, "warning", "unknown-name"}}, "(did you mean '1280x720'?)"},
        FaultCase{"OtherSeparatorBetweenNames",
                  {{kRC, replaced(kCleanConf, "HiddenResolutions=640x360",
                                  "HiddenResolutions=640x360|320x180")}},
                  {{kRC, 10, "warning", "unknown-name"}},
                  "'|' separates nothing; use ',' between names"},
        // An empty capture-mode item repeats the one before it, also into a capture mode of
        // another sensor; "none" names nothing and repeats nothing.
        two_sensors("RepeatedItemOfAnotherAspectClass", "3840x2160,1920x1080;2592x1944,1600x1200",
                    "2560x1440;", {{kRC, 10, "warning", "repeated-item"}},
                    "HiddenResolutions of [ResolutionSet1] has an empty item for capture mode 1, "
                    "which repeats the item of capture mode 0: 2560x1440 (16:9) in a capture "
                    "mode whose own entries are 4:3 up to 2592x1944; write 'none' for no "
                    "HiddenResolutions in that capture mode"),
        two_sensors("RepeatedItemLargerThanTheMode", "3840x2160,1920x1080;1280x720,640x360",
                    "2560x1440;", {{kRC, 10, "warning", "repeated-item"}},
                    "own entries are 16:9 up to 1280x720", "1920x1080;1280x720"),
        two_sensors("RepeatedVisibleItem", "2592x1944,1600x1200;", "960x540;1920x1080",
                    {{kRC, 9, "warning", "repeated-item"}},
                    "Resolutions of [ResolutionSet1] has an empty item for capture mode 1",
                    "1600x1200"),
        two_sensors("RepeatedItemThatFits", "3840x2160,1920x1080;1920x1080,1280x720", "960x540;",
                    {}, "", "1920x1080"),
        two_sensors("NothingForOneCaptureMode", "3840x2160,1920x1080;2592x1944,1600x1200",
                    "2560x1440;none", {}),
        FaultCase{"MoreImageSourcesThanCaptureModes",
                  {{kLF, "[Imaging]\nNumberOfImageSources=3\n"}},
                  {{kLF, 2, "warning", "sources-beyond-modes"}},
                  "more than the 1 capture modes of the sets: channel 2 and above get"},
        FaultCase{"DefaultIsAnotherRowsSelectionName",
                  {{kRC, replaced(kCleanConf, "Default=1920x1080\nResolutions=1920x1080,",
                                 "Default=1920x1080_ANAMORPHIC\n"
                                 "Resolutions=1920x1080_ANAMORPHIC,")}},
                  {{kRC, 8, "warning", "bad-default"}}, "entries are called '1920x1080'"},
        // le-framework.conf
        FaultCase{"ImageSourcesFileMissing", {{kLF, "", true}},
                  {{kLF, 0, "warning", "unreadable"}}, "one image source"},
        FaultCase{"ImageSourcesOutOfRange", {{kLF, "[Imaging]\nNumberOfImageSources=2000\n"}},
                  {{kLF, 2, "warning", "sources-range"}}, "outside 1..1024"},
        FaultCase{"ImagingGroupMissing", {{kLF, "[Camera]\nNumberOfImageSources=2\n"}},
                  {{kLF, 0, "warning", "missing-key"}}, "[Imaging] is missing"},
        // maxresolution.conf
        FaultCase{"IndexingWithoutMaxResolution", {{kRC, kIndexingConf}},
                  {{kMR, 0, "warning", "unreadable"}}, "falls back"},
        FaultCase{"IndexingListWithSemicolon",
                  {{kRC, kIndexingConf},
                   {kMR, "[MaxResolution]\n1920x1080=1920x1080;1280x720\n"}},
                  {{kMR, 2, "error", "semicolon"}}, "initialization fails"},
        FaultCase{"MaxResolutionGroupMissing",
                  {{kRC, kIndexingConf}, {kMR, "[Max]\n1920x1080=1920x1080\n"}},
                  {{kMR, 0, "warning", "missing-key"}}, "[MaxResolution] is missing"},
        FaultCase{"MaxResolutionKeyWithLeadingZero",
                  {{kMR, "[MaxResolution]\n1920x1080=1920x1080\n01280x720=1280x720\n"}},
                  {{kMR, 3, "warning", "bad-key"}}, "never looked up"},
        FaultCase{"MaxResolutionDefaultIsNoEntryName",
                  {{kMR, "[MaxResolution]\n1920x1080=1920x1080_ANAMORPHIC,1280x720\n"}},
                  {{kMR, 2, "warning", "unknown-default"}}, "entries are called '1920x1080'"},
        FaultCase{"MaxResolutionKeyGivenTwice",
                  {{kMR, "[MaxResolution]\n1920x1080=1920x1080,1280x720\n1920x1080=1920x1080\n"}},
                  {{kMR, 3, "warning", "duplicate-key"}}, "this one counts"},
        FaultCase{"MaxResolutionBlankName",
                  {{kMR, "[MaxResolution]\n1920x1080=1920x1080, 1280x720\n"}},
                  {{kMR, 2, "warning", "blank-name"}}, "write '1280x720'"},
        // sets.conf
        FaultCase{"SetsCrLfHidesLastItem", {{kSC, "HW-A=1,2\r\n"}},
                  {{kSC, 1, "warning", "crlf"}}, "last item '2' is not recognised"},
        FaultCase{"SetsCrLfHidesOnlyItem", {{kSC, "# sets\r\nHW-A=1\r\n"}},
                  {{kSC, 2, "error", "crlf"}}, "initialization fails on this hardware"},
        FaultCase{"SetsCrLfOnEmptyValue", {{kSC, "HW-A=\r\n"}}, {{kSC, 1, "error", "crlf"}},
                  "allows no set"},
        FaultCase{"SetsNulByte", {{kSC, std::string("HW-A=1\n\0HW-B=9\n", 16)}},
                  {{kSC, 2, "warning", "nul-byte"}}, "at byte 7"},
        FaultCase{"SetsEntryPastLimit",
                  {{kSC, "#" + std::string(1029, 'c') + "\nHW-B=9\n"}},
                  {{kSC, 2, "warning", "past-limit"}}, "never found"},
        FaultCase{"SetsEntryCutAtLimit",
                  {{kSC, "#" + std::string(1013, 'c') + "\nHW-B=1,2\n"}},
                  {{kSC, 2, "warning", "cut-entry"}}, "reads as '1'"},
        // The byte-order mark is among the 1021 bytes read: an entry that ends at byte 1019
        // after it is cut at '1,', set 2 lost.
        FaultCase{"SetsByteOrderMarkCountsInTheWindow",
                  {{kSC, "\xEF\xBB\xBF#" + std::string(1009, 'c') + "\nHW-B=1,2\n"}},
                  {{kSC, 1, "warning", "byte-order-mark"},
                   {kSC, 2, "warning", "cut-entry"},
                   {kSC, 2, "warning", "unknown-set"}},
                  "not part of any entry"},
        // sets.conf has no comments: a line beginning with '#' that has an '=' is an entry,
        // which a later line of the same identity repeats.
        FaultCase{"SetsHashLineIsAnEntry", {{kSC, "#HW-A=1\n#HW-A=2\nHW-A=1\n"}},
                  {{kSC, 1, "warning", "comment-entry"},
                   {kSC, 2, "warning", "duplicate-identity"}},
                  "reads it as the entry for '#HW-A', allowing '1'"},
        FaultCase{"SetsLeadingZero", {{kSC, "HW-A=1,02\n"}}, {{kSC, 1, "warning", "unknown-set"}},
                  "not written as set 2"},
        FaultCase{"SetsMissingIsFine", {{kSC, "", true}}, {}},
        // Mistakes that leave the lists other than they read.
        FaultCase{"ModeWithOnlyUnknownVisibleNames",
                  {{kRC, replaced(kCleanConf, "Resolutions=1280x720\n", "Resolutions=720p\n")}},
                  {{kRC, 14, "warning", "bad-default"},
                   {kRC, 15, "warning", "unknown-name"},
                   {kRC, 15, "warning", "empty-mode"}},
                  "Default '1280x720' of [ResolutionSet2] is not among the visible"},
        FaultCase{"NameBothVisibleAndHidden",
                  {{kRC, replaced(kCleanConf, "HiddenResolutions=640x360\n",
                                  "HiddenResolutions=640x360,1280X720\n")}},
                  {{kRC, 10, "warning", "hidden-and-visible"}},
                  "'1280X720' is in both Resolutions and HiddenResolutions of [ResolutionSet1] "
                  "for capture mode 0: it stays visible"},
        // The library's key-file reader fails on a mark that nobody sees in an editor.
        FaultCase{"ResolutionConfByteOrderMark", {{kRC, std::string("\xEF\xBB\xBF") + kCleanConf}},
                  {{kRC, 1, "error", "byte-order-mark"}},
                  "UTF-8 byte-order mark, which key files do not allow, so the library does "
                  "not load it (initialization fails): save it without the mark"},
        FaultCase{"ImageSourcesByteOrderMark",
                  {{kLF, "\xEF\xBB\xBF# sources\n[Imaging]\nNumberOfImageSources=2\n"}},
                  {{kLF, 1, "warning", "byte-order-mark"}},
                  "(the library counts one image source): save it without the mark"},
        FaultCase{"MaxResolutionByteOrderMark",
                  {{kRC, kIndexingConf},
                   {kMR, "\xEF\xBB\xBF[MaxResolution]\n1920x1080=1920x1080\n"}},
                  {{kMR, 1, "warning", "byte-order-mark"}},
                  "(every image source falls back to the first catalogue size that fits)"},
        FaultCase{"SetsByteOrderMark", {{kSC, "\xEF\xBB\xBFHW-A=1,7\nHW-B=2\n"}},
                  {{kSC, 1, "warning", "byte-order-mark"}, {kSC, 1, "warning", "unknown-set"}},
                  "UTF-8 byte-order mark"}),
    [](const auto &info) { return std::string(info.param.name); });

// What the linter's advice gives on the device: the library repeats an empty item into the
// 4:3 capture mode, and matches "none", which no catalogue row is named, to no entry.
TEST_F(ToolTest, NothingForOneCaptureModeGivesItNoEntriesWhereAnEmptyItemRepeats) {
  // The advice to write 'none' works only as long as no catalogue row has that name. The whole
  // catalogue is searched, ignoring case, so that a row added under this name makes the test fail.
  const Outcome catalogue = run({"--json", "catalogue"});
  JsonNodePtr rows_doc = parse_json(catalogue.out);
  JsonArray *rows = member_array(object(rows_doc.get()), "rows");
  ASSERT_NE(rows, nullptr);
  for (guint i = 0; i < json_array_get_length(rows); ++i)
    EXPECT_NE(g_ascii_strcasecmp(member_string(json_array_get_object_element(rows, i), "name").c_str(),
                                 "none"),
              0);
  // Two image sources are needed for the query on channel 2 below.
  write(kLF, "[Imaging]\nNumberOfImageSources=2\n");
  // The bool says whether 2560x1440 is expected in the second capture mode: true for the empty
  // item after ';', which repeats the one before it, and false for 'none'.
  for (const auto &[hidden, repeated] : {std::pair<const char *, bool>{"2560x1440;", true},
                                         std::pair<const char *, bool>{"2560x1440;none", false}}) {
    SCOPED_TRACE(hidden);
    // Only the configuration text of the case is used here; its name, its sets.conf and its
    // expected findings play no part.
    write(kRC, two_sensors("", "3840x2160,1920x1080;2592x1944,1600x1200", hidden, {})
                   .files[0].bytes);
    // Channel 2 is answered from the second item of each list, the 4:3 capture mode, so a 16:9
    // entry found there can only come from the repeated item.
    const Outcome r = run_in_tree({"-q", "--json", "list", "--set", "1", "--channel", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    JsonNodePtr doc = parse_json(r.out);
    JsonArray *entries = member_array(object(doc.get()), "entries");
    ASSERT_NE(entries, nullptr);
    bool found = false;
    for (guint i = 0; i < json_array_get_length(entries); ++i)
      found = found || member_string(json_array_get_object_element(entries, i), "name") == "2560x1440";
    // Compares in both directions: the repeated size must be listed for the empty item and must be
    // absent for 'none'.
    EXPECT_EQ(found, repeated);
    // Ties the linter to what list has just shown: it warns exactly for the text where the size
    // was carried over, and passes the spelling it recommends.
    EXPECT_EQ(run_in_tree({"-q", "check", "--strict"}).status, repeated ? 1 : 0);
  }
}

// A key file larger than any device holds is not parsed. The 18 MB of it are built here,
// in the one test that needs them.
TEST_F(ToolTest, HugeResolutionConfIsNotParsed) {
  // 15 bytes times 1,200,000 are 18,000,000, above the limit of 16 MiB, which is 16,777,216. A
  // shorter line or a smaller count must keep the product above that.
  write(kRC, repeated("# comment line\n", 1200000));
  const Outcome r = run_in_tree({"--json", "check"});
  ASSERT_TRUE(r.exited);
  const Report report = parse_report(r.out);
  // The content is nothing but comments, and a file that parses without [ResolutionSet] is
  // reported as "missing-key". The code "unreadable" therefore shows that the size was what
  // stopped it.
  EXPECT_EQ(report.keys, std::vector<std::string>{key(kRC, 0, "error", "unreadable")});
  EXPECT_THAT(message_of(report, key(kRC, 0, "error", "unreadable")),
              HasSubstr("larger than 16 MiB"));
  EXPECT_EQ(r.status, 1);
}

// Hundreds of thousands of unknown keys or names cost a count each: the first 100 of a code
// are shown, the rest counted (and still fail --strict), in text and JSON; --ignore drops both.
TEST_F(ToolTest, ManyFindingsOfOneCodeShowTheFirstAndCountTheRest) {
  // These strings are spliced into the file below. Each name brings its comma in front, so the
  // list can follow directly after 1280x720. In this test the local keys hides the function of
  // that name.
  std::string keys, names;
  for (int i = 0; i < 3000; ++i) {
    keys += "Key" + std::to_string(i) + "=1\n";
    names += ",Name" + std::to_string(i);
  }
  write(kLF, "[Imaging]\nNumberOfImageSources=1\n");
  // The generated keys are appended at the end of the file and so belong to [ResolutionSet1], the
  // last group opened. The first name in the list is a real one and equals the default, so the set
  // itself raises no further warnings.
  write(kRC, "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
             "MultiCaptureModesSupported=true\n[ResolutionSet1]\nName=Many\nDefault=1280x720\n"
             "Resolutions=1280x720" + names + "\nHiddenResolutions=\n" + keys);
  const Outcome text = run_in_tree({"-q", "check", "--strict"});
  EXPECT_EQ(text.status, 1);
  // Numbering starts at 0, so the hundredth and last name shown is Name99, and Name100 must be
  // absent.
  EXPECT_THAT(text.out, HasSubstr("'Name99' in Resolutions of [ResolutionSet1] matches no "
                                  "catalogue resolution and is ignored (did you mean"));
  EXPECT_THAT(text.out, ::testing::Not(HasSubstr("'Name100'")));
  // 3000 findings less the 100 shown leave 2900. The limit applies to each code by itself, so both
  // codes get their own line.
  EXPECT_THAT(text.out, HasSubstr("\n2900 more warnings of this code not shown [unknown-name]\n"));
  EXPECT_THAT(text.out, HasSubstr("\n2900 more warnings of this code not shown [unknown-key]\n"));
  // The totals include what was not shown: 3000 names and 3000 keys.
  EXPECT_THAT(text.out, HasSubstr("\n0 errors, 6000 warnings\n"));
  // Bounds the output as a whole, so that a message which quoted the full list of names would be
  // noticed.
  EXPECT_LT(text.out.size(), 64u * 1024);

  const Outcome json = run_in_tree({"-q", "--json", "check", "--ignore", "unknown-key"});
  JsonNodePtr doc = parse_json(json.out);
  JsonObject *top = object(doc.get());
  // The ignored code is gone from the total as well as from the list: 6000 less 3000.
  EXPECT_EQ(member_int(top, "warnings"), 3000);
  EXPECT_EQ(json_array_get_length(member_array(top, "findings")), 100u);
  JsonArray *omitted = member_array(top, "omitted");
  // One element only, since the ignored code must not turn up among the omitted ones either. The
  // ASSERT stops the test before element 0 of an empty array is read.
  ASSERT_EQ(json_array_get_length(omitted), 1u);
  JsonObject *rest = json_array_get_object_element(omitted, 0);
  EXPECT_EQ(member_string(rest, "code"), "unknown-name");
  EXPECT_EQ(member_string(rest, "severity"), "warning");
  EXPECT_EQ(member_int(rest, "count"), 2900);
}

// The silent mistakes are warnings: --strict fails on each of them.
TEST_F(ToolTest, StrictFailsOnSilentListMistakes) {
  struct Case {
    const char *path;
    std::string bytes;
  };
  // The cases are a visible list whose only name is unknown, a name both visible and hidden, and a
  // byte-order mark in front of the first sets.conf entry.
  for (const Case &c : {
           Case{kRC, replaced(kCleanConf, "Resolutions=1280x720\n", "Resolutions=720p\n")},
           Case{kRC, replaced(kCleanConf, "HiddenResolutions=640x360\n",
                              "HiddenResolutions=640x360,1920x1080\n")},
           Case{kSC, "\xEF\xBB\xBFHW-A=1,2\n"},
       }) {
    // All three files are written again for each case, so the fault of the previous one does not
    // carry over.
    write(kRC, kCleanConf);
    write(kLF, "[Imaging]\nNumberOfImageSources=1\n");
    write(kSC, "HW-A=1,2\n");
    // Shows that the tree passes --strict before the change; the failure afterwards is then due to
    // the one file written in between.
    ASSERT_EQ(run_in_tree({"check", "--strict"}).status, 0);
    write(c.path, c.bytes);
    const Outcome r = run_in_tree({"check", "--strict"});
    EXPECT_EQ(r.status, 1) << r.out;
    // Without --strict the same tree exits with 0, which proves that the finding is a warning and
    // not an error.
    EXPECT_EQ(run_in_tree({"check"}).status, 0) << r.out;
  }
}

// ---- CI use ---------------------------------------------------------------------------------

// A tree with the realistic mistakes that the library passes over silently
// (tests/tool/trees/mistakes): --strict fails on them, naming each once with its line.
const std::vector<Expected> kMistakes = {
    {kRC, 10, "warning", "repeated-name"},       // 1920x1080 twice
    {kRC, 10, "warning", "symbolic-name"},       // VGA
    {kRC, 11, "warning", "unknown-name"},        // 720p
    {kRC, 12, "warning", "duplicate-key"},       // Default again
    {kRC, 14, "warning", "misspelled-group"},    // [Resolutionset2]
    {kRC, 23, "warning", "misspelled-key"},      // Resolution=
    {kRC, 28, "warning", "bad-default"},         // ',' between capture modes
    {kRC, 29, "warning", "unknown-name"},        // 1280x720|2592x1944
    {kRC, 36, "warning", "misspelled-key"},      // HiddenResolution=
    {kLF, 2, "warning", "sources-beyond-modes"}, // 3 sources, 2 capture modes
    {kMR, 3, "warning", "duplicate-key"},        // 1920x1080 again
};

// The option may change the exit status and nothing else: both runs must list the same findings,
// and the total must equal the 11 rows of kMistakes.
TEST_F(ToolTest, StrictFailsOnWarningsAndNamesEachMistakeOnce) {
  const std::string tree = fixture_tree("mistakes");
  const Outcome plain = run({"--root", tree, "--json", "check"});
  EXPECT_EQ(plain.status, 0) << plain.out;  // warnings only
  EXPECT_EQ(parse_report(plain.out).keys, keys(kMistakes));
  const Outcome strict = run({"--root", tree, "--json", "check", "--strict"});
  EXPECT_EQ(strict.status, 1);
  const Report report = parse_report(strict.out);
  EXPECT_EQ(report.keys, keys(kMistakes));
  EXPECT_EQ(report.warnings, static_cast<gint64>(kMistakes.size()));
}

// The example data has to hold to the stricter standard too, so that a change there which adds
// even one warning is noticed.
TEST_F(ToolTest, StrictPassesOnTheExampleDevice) {
  const Outcome r = run({"--root", data_dir(), "check", "--strict"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "no findings\n");
}

// Checks three things in turn: some codes ignored, all codes of the tree ignored, and a code that
// does not exist.
TEST_F(ToolTest, IgnoreSilencesSingleCodes) {
  const std::string tree = fixture_tree("mistakes");
  // Uses both ways of naming several codes: a comma-separated value, here with a space after the
  // comma, and the option given again in its short form. Their effects must add up.
  const Outcome some = run({"--root", tree, "--json", "check", "--strict", "--ignore",
                            "duplicate-key, misspelled-key", "-i", "unknown-name"});
  EXPECT_EQ(some.status, 1);
  const Report report = parse_report(some.out);
  for (const std::string &k : report.keys) {
    EXPECT_THAT(k, ::testing::Not(HasSubstr("[duplicate-key]")));
    EXPECT_THAT(k, ::testing::Not(HasSubstr("[misspelled-key]")));
    EXPECT_THAT(k, ::testing::Not(HasSubstr("[unknown-name]")));
  }
  // The three ignored codes occur twice each in kMistakes, which makes 6 of its 11 rows. The 5
  // that remain are why the strict run still exits with 1.
  EXPECT_EQ(report.keys.size(), kMistakes.size() - 6);

  std::vector<std::string> args = {"--root", tree, "check", "--strict"};
  // These are the 8 different codes in kMistakes. A row with a new code there needs its code added
  // here, or the run below does not come out clean.
  for (const char *code : {"repeated-name", "symbolic-name", "unknown-name", "duplicate-key",
                           "misspelled-group", "misspelled-key", "bad-default",
                           "sources-beyond-modes"})
    args.insert(args.end(), {"--ignore", code});
  const Outcome all = run(args);
  // Ignored warnings no longer count for --strict, so the status drops to 0 and the text is that
  // of a clean tree.
  EXPECT_EQ(all.status, 0) << all.out;
  EXPECT_EQ(all.out, "no findings\n");

  const Outcome unknown = run({"--root", tree, "check", "--ignore", "no-such-code"});
  // Status 2 marks a usage error, apart from the 1 used for findings. A mistyped code is refused,
  // so it cannot pass unnoticed as an option without effect.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.err, HasSubstr("--ignore: 'no-such-code' is not a finding code"));
}

// A FIFO (or device) where a configuration file belongs is reported and never opened for
// reading: reading it would wait for a writer forever.
TEST_F(ToolTest, FifoInTheTreeIsReportedNotRead) {
  write(kRC, kCleanConf);
  write(kLF, "[Imaging]\nNumberOfImageSources=1\n");
  // mkfifo fails with EEXIST if the path is taken, so the name has to be free first.
  remove(kMR);
  // The path constants are relative to the tree and need its root in front. mkfifo creates no
  // directories, so the parent must be there already.
  ASSERT_EQ(mkfifo((tree() + "/" + kMR).c_str(), 0600), 0);
  const Outcome r = run_in_tree({"--json", "check"});
  ASSERT_TRUE(r.exited);
  const Report report = parse_report(r.out);
  // The file is reported although the sets are in use and maxresolution.conf may be absent in that
  // mode: a wrong file type is a finding of its own, and the only one expected here.
  EXPECT_EQ(report.keys, std::vector<std::string>{key(kMR, 0, "warning", "not-regular")});
  EXPECT_THAT(message_of(report, key(kMR, 0, "warning", "not-regular")), HasSubstr("a FIFO"));
}

// ---- garbage --------------------------------------------------------------------------------

TEST_F(ToolTest, GarbageInEveryFileNeverCrashes) {
  // 1021 is exactly the number of bytes read from sets.conf. The largest size, 3 << 20, is
  // 3,145,728 bytes and stays below the 16 MiB limit, so that the content is not turned away for
  // its size.
  for (size_t size : {size_t{1}, size_t{1021}, size_t{70000}, size_t{3} << 20}) {
    const std::string bytes = garbage(size);
    for (const char *path : {kRC, kLF, kMR, kSC}) write(path, bytes);
    const Outcome r = run_in_tree({"--json", "check"});
    // A run that ends in a crash must not count as a result, so the test stops here and prints the
    // size that caused it.
    ASSERT_TRUE(r.exited) << size;
    EXPECT_EQ(r.status, 1) << size;  // resolution.conf is no key file
    const Report report = parse_report(r.out);
    EXPECT_FALSE(report.keys.empty()) << size;
  }
}

// With a valid resolution.conf the run is not dominated by its errors, so the 2 MiB of garbage in
// sets.conf have to be dealt with on their own.
TEST_F(ToolTest, GarbageSetsConfBesideAValidConfiguration) {
  write(kRC, kCleanConf);
  write(kSC, garbage(2u << 20));
  const Outcome r = run_in_tree({"check"});
  ASSERT_TRUE(r.exited);
  // Whether the garbage amounts to an error or to warnings is left open, so 0 and 1 are both
  // accepted. A usage error, status 2, is not.
  EXPECT_LE(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("usr/share/resolutions/sets.conf"));
}

}  // namespace
}  // namespace tooltest

namespace tooltest {
namespace {

// Control bytes from a configuration or an argument never reach the terminal as they are:
// the text output writes them as \xNN (ESC as \x1b), in GLib's parse message, in the group
// names of findings, and in usage errors that echo what was given.
struct TerminalCase {
  // Forms the last part of the test's name and follows the same GoogleTest rules as in FaultCase.
  const char *name;
  const char *from;  // replaced in the clean resolution.conf; nullptr: left as it is
  // Used only when from is set, as the replacement passed to replaced().
  const char *to;
  std::vector<std::string> args;  // after --root tree
  // Written as the terminal should show it, so a backslash is doubled in the C++ source: "\\x1b"
  // is the four characters \x1b in the output.
  const char *expected;           // in stdout or stderr
};

// Prints the name alone, which also keeps the control bytes held in the other members out of the
// test log.
void PrintTo(const TerminalCase &c, std::ostream *os) { *os << c.name; }

// Starts from the clean tree, so in the cases that only pass odd arguments the configuration adds
// no findings to the output.
class TerminalText : public CleanTree, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalText, ShowsControlBytesEscaped) {
  const TerminalCase &c = GetParam();
  // Done once, outside the loop, as both locales read the same file.
  if (c.from) write(kRC, replaced(kCleanConf, c.from, c.to));
  // What counts as a printable character can depend on the locale, so the escaping must hold in a
  // plain C locale and in a UTF-8 one. The locale is set before the run that is to use it.
  for (const char *locale : {"C", "C.UTF-8"}) {
    set_locale(locale);
    const Outcome r = run_in_tree(c.args);
    ASSERT_TRUE(r.exited);
    // Findings and usage errors arrive on different streams, so the two are joined and searched
    // together.
    const std::string both = r.out + r.err;
    // The bytes searched for are ESC, BEL, a byte that cannot occur in UTF-8, and the UTF-8 form
    // of U+009B, a control character that some terminals read like ESC followed by '['.
    for (const char *raw : {"\x1b", "\x07", "\xff", "\xc2\x9b"})
      EXPECT_EQ(both.find(raw), std::string::npos) << locale << ": " << both;
    EXPECT_THAT(both, HasSubstr(c.expected)) << locale;
  }
}

// In UnknownGroupName the literal is split after \x9b because a hex escape takes in all hex digits
// that follow, and the '2' would become part of it. The expected text of ParseMessage ends before
// the 0xff byte, whose absence in raw form the search in the test covers. The check and list cases
// put control bytes into the same file, so the messages of the linter and of the library are both
// covered.
INSTANTIATE_TEST_SUITE_P(
    Check, TerminalText,
    ::testing::Values(
        TerminalCase{"ParseMessage", "\n\n[ResolutionSet2]", "\nbad \x1b]0;x\x07 line \xff\n[ResolutionSet2]",
                     {"check"}, "bad \\x1b]0;x\\x07 line "},
        TerminalCase{"ParseMessageOfTheLibrary", "\n\n[ResolutionSet2]", "\nbad \x1b[2J line\n[ResolutionSet2]",
                     {"list"}, "bad \\x1b[2J line"},
        TerminalCase{"MisspelledGroup", "[ResolutionSet2]", "[Resolution\xc2\x9bset2]", {"check"},
                     "[Resolution\\xc2\\x9bset2]"},
        TerminalCase{"UnknownGroupName", "[ResolutionSet2]", "[ResolutionSet2]\n[ResolutionSet\xc2\x9b" "2J\xff]\nA=1\n[ResolutionSet2]",
                     {"check"}, "[ResolutionSet\\xc2\\x9b2J\\xff]"},
        TerminalCase{"IgnoredCode", nullptr, nullptr, {"check", "--ignore", "x\x1b[2J"}, "'x\\x1b[2J'"},
        TerminalCase{"UnknownSubcommand", nullptr, nullptr, {"li\x1b[2Jst"}, "'li\\x1b[2Jst'"},
        TerminalCase{"UnknownOption", nullptr, nullptr, {"list", "--x\x1b[2J"}, "--x\\x1b[2J"},
        TerminalCase{"UnexpectedArgument", nullptr, nullptr, {"report", "\x07\xff"}, "'\\x07\\xff'"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tooltest
