// SPDX-License-Identifier: MIT
// The subcommands beyond the queries: catalogue, has, monitor and diff, each run as a
// process in both forms (text and JSON) against the example device (data/) or trees written
// by the tests.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "fixtures/emulation.h"
#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the tool as a separate process and judges it by exit status, stdout, stderr and, for
// --json, the parsed document. Queries that need no device run directly, while the others run
// against a tree that belongs to the test and is filled by its fixture, either with a copy of the
// example device or with a short configuration written in place. The monitor tests hold a process
// in the background and alternate between changing the store and reading the line which that
// change must produce, so the order of their steps matters. The exec tests are skipped where the
// machine refuses namespaces, and their link cases rearrange the tree before the program starts.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  // A line counts only if a newline ends it: "a\nb\n" gives two lines, while "a\nb" gives just
  // "a". The size checks below therefore also fail when the last newline of an output is missing.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class DeviceTest : public ToolTest {
 protected:
  // The base set-up goes first, and the example device is then copied into the test's tree.
  // Nothing is provisioned at this point, so a test that needs active sets has to run provision
  // itself.
  void SetUp() override {
    ToolTest::SetUp();
    copy_tree(data_dir());
  }
};

// ---- version --------------------------------------------------------------------------------

// The tool's version and the library's, from the header's macros, which the build holds to
// the project's version.
TEST_F(ToolTest, VersionNamesToolAndLibrary) {
  const Outcome r = run({"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  // MatchesRegex has to match the whole text, so an extra line before or after these two fails the
  // test.
  EXPECT_THAT(r.out, ::testing::MatchesRegex(
                         "resolutionctl [0-9]+\\.[0-9]+\\.[0-9]+\n"
                         "libresolution [0-9]+\\.[0-9]+\\.[0-9]+ \\(interface [0-9]+\\)\n"));
  const Outcome j = run({"--json", "--version"});
  // The document owns the nodes, and the object taken from it is a plain pointer into it, so doc
  // has to stay in scope for as long as o is read.
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  const std::string tool = member_string(o, "tool"), library = member_string(o, "library");
  EXPECT_FALSE(tool.empty());
  // The newline here and the space in the next check close the number: a JSON version 1.2 would
  // not pass against 1.2.3 in the text.
  EXPECT_THAT(r.out, HasSubstr("resolutionctl " + tool + "\n"));
  EXPECT_THAT(r.out, HasSubstr("libresolution " + library + " "));
}

// ---- catalogue ------------------------------------------------------------------------------

TEST_F(ToolTest, CatalogueListsEveryRowInBothForms) {
  const Outcome human = run({"catalogue"});
  ASSERT_EQ(human.status, 0) << human.err;
  const std::vector<std::string> lines = lines_of(human.out);
  ASSERT_EQ(lines.size(), 265u);  // heading and 264 rows
  EXPECT_EQ(lines[0].rfind("ROW  NAME", 0), 0u);
  // The symbolic row that "VGA" selects, beside the 4:3 row whose alias is VGA.
  EXPECT_THAT(lines[191], ::testing::MatchesRegex("190 +640x480 +640x480 +VGA +640x480 +4:3 +0x4"));
  EXPECT_THAT(lines[194], ::testing::MatchesRegex("193 +vga +640x480 +VGA +640x480 +- +0x102"));
  // Without the heading exactly one line goes, 265 becoming 264.
  EXPECT_EQ(lines_of(run({"--no-header", "catalogue"}).out).size(), 264u);

  const Outcome json = run({"--json", "catalogue"});
  ASSERT_EQ(json.status, 0);
  JsonNodePtr doc = parse_json(json.out);
  JsonArray *rows = member_array(object(doc.get()), "rows");
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(json_array_get_length(rows), 264u);
  // The JSON array has no heading element, so here the index and the row number are the same.
  JsonObject *vga = json_array_get_object_element(rows, 193);
  EXPECT_EQ(member_int(vga, "row"), 193);
  EXPECT_EQ(member_string(vga, "name"), "vga");
  EXPECT_EQ(member_string(vga, "list_name"), "640x480");
  EXPECT_EQ(member_string(vga, "alias"), "VGA");
  EXPECT_TRUE(member_is_null(vga, "aspect"));
  // The JSON form carries the flags as a number, while the text form prints the same value in
  // hexadecimal.
  EXPECT_EQ(member_int(vga, "flags"), 0x102);
  EXPECT_TRUE(member_bool(vga, "alias_hidden"));
  EXPECT_EQ(member_int(member_object(vga, "size"), "width"), 640);
  EXPECT_EQ(member_int(member_object(vga, "size"), "height"), 480);
  JsonObject *first = json_array_get_object_element(rows, 0);
  // A row without an alias has null for it, and alias_hidden is then false, so a reader need not
  // treat such rows apart.
  EXPECT_TRUE(member_is_null(first, "alias"));
  EXPECT_FALSE(member_bool(first, "alias_hidden"));
}

// A table of text output splits at blanks into as many fields per line as its heading has,
// for scripts that read it with awk or cut.
TEST_F(ToolTest, TextTablesHaveOneFieldPerHeadingColumn) {
  copy_tree(data_dir());
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{"catalogue"}, {"-q", "list", "--set", "1"}}) {
    SCOPED_TRACE(args.back());
    const Outcome r = run_in_tree(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    if (args[0] == "-q") lines.erase(lines.begin());  // the line that names what served
    ASSERT_GT(lines.size(), 1u);
    const auto fields = [](const std::string &line) {
      std::istringstream in(line);
      size_t count = 0;
      for (std::string field; in >> field;) ++count;
      return count;
    };
    for (const std::string &line : lines) EXPECT_EQ(fields(line), fields(lines[0])) << line;
  }
}

// ---- has ----------------------------------------------------------------------------------

struct HasCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters and digits.
  const char *name;
  std::vector<std::string> args;
  // 0 when the resolution is available and 3 when it is not, whatever the reason.
  int status;
  const char *answer;  // last line of stdout
};

// GoogleTest finds this by the argument's type and prints the case name in its messages; without
// it, it would dump the bytes of the struct.
void PrintTo(const HasCase &c, std::ostream *os) { *os << c.name; }

class Has : public DeviceTest, public ::testing::WithParamInterface<HasCase> {};

TEST_P(Has, AnswersByTheExitStatus) {
  // Gives source 0 set 1 and source 1 set 2. The case with --channel 2 is answered from set 2, the
  // others from set 1.
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
  std::vector<std::string> args = {"has"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Outcome r = run_in_tree(args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[1], GetParam().answer);

  // Global options come before the subcommand. With --json at the front, args[0] is the option and
  // can be exchanged for --quiet further down without touching the rest.
  args.insert(args.begin(), "--json");
  const Outcome j = run_in_tree(args);
  EXPECT_EQ(j.status, GetParam().status);
  JsonNodePtr doc = parse_json(j.out);
  // The flag in the document and the exit status must not disagree, so the expected flag is
  // derived from the expected status.
  EXPECT_EQ(member_bool(object(doc.get()), "available"), GetParam().status == 0);

  // For init scripts: nothing on stdout with --quiet, the answer in the exit status.
  args[0] = "--quiet";
  const Outcome q = run_in_tree(args);
  EXPECT_EQ(q.status, GetParam().status);
  EXPECT_EQ(q.out, "");
}

// A hidden entry and an absent one give the same status 3 and differ only in the reason after the
// second colon. 1920X1080 against 1920x1080 shows that names are compared with their letter case.
INSTANTIATE_TEST_SUITE_P(
    Tool, Has,
    ::testing::Values(
        HasCase{"Visible", {"1920x1080"}, 0, "1920x1080: available"},
        HasCase{"HiddenAlias", {"4K"}, 3, "4K: not available: hidden"},
        HasCase{"NotInTheList", {"1600x1200"}, 3, "1600x1200: not available: not in the list"},
        HasCase{"LetterCaseCounts", {"1920X1080"}, 3,
                "1920X1080: not available: not in the list"},
        HasCase{"OtherChannelsSet", {"2560x960", "--channel", "2"}, 0, "2560x960: available"},
        HasCase{"AllCodecsOfASmallSize", {"1920x1080", "--all-codecs"}, 0,
                "1920x1080: available"}),
    [](const auto &info) { return std::string(info.param.name); });

// Names compare with their letter case; the catalogue's spelling of a name the list offers
// is the hint, and only then.
TEST_F(DeviceTest, HasHintsTheListsSpellingOfAName) {
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
  const struct {
    const char *name;
    const char *hint;  // nullptr: no hint
  } cases[] = {
      {"4k", "the list has '4K' (names compare with their letter case): resolutionctl has 4K"},
      {"1920X1080", "the list has '1920x1080'"},
      {"4K", nullptr},         // as spelled: hidden, no hint of spelling
      {"1600X1200", nullptr},  // a catalogue name, but not in this list
      {"4kk", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run_in_tree({"has", c.name});
    EXPECT_EQ(r.status, 3);
    if (c.hint)
      EXPECT_THAT(r.err, HasSubstr(std::string("hint: ") + c.hint));
    else
      EXPECT_THAT(r.err, Not(HasSubstr("letter case")));
    EXPECT_THAT(run_in_tree({"-q", "has", c.name}).err, Not(HasSubstr("hint")));
  }
}

// The one size of this configuration is 10240 wide, above the 8192 of the codec limit, while its
// height of 2560 is within it. One side over the limit is enough for the refusal.
TEST_F(ToolTest, HasAllCodecsRefusesSizesAboveTheCodecLimit) {
  write(kRC,
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
        "MultiCaptureModesSupported=false\n"
        "[ResolutionSet1]\nName=Wide\nDefault=10240x2560\nResolutions=10240x2560\n"
        "HiddenResolutions=\n");
  // The same name without --all-codecs succeeds first, so the status 3 that follows can only come
  // from the option.
  EXPECT_EQ(run_in_tree({"-q", "has", "10240x2560"}).status, 0);
  const Outcome r = run_in_tree({"-q", "--no-header", "has", "10240x2560", "--all-codecs"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");  // --quiet
  // With --json the document is printed in spite of -q, unlike the text answer just above, which
  // is suppressed.
  const Outcome j = run_in_tree({"-q", "--json", "has", "10240x2560", "--all-codecs"});
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  EXPECT_FALSE(member_bool(o, "available"));
  // The entry is visible in the list and still not available, so the document tells apart a size
  // that is not offered from one that the codecs cannot take.
  EXPECT_TRUE(member_bool(o, "visible"));
  EXPECT_FALSE(member_bool(o, "all_codecs"));
  EXPECT_THAT(member_string(o, "reason"), HasSubstr("8192x8192"));
}

// Status 2 stands for wrong usage, apart from the 3 of a resolution that is not available. The
// device copy is complete, so the missing NAME is what stops the run.
TEST_F(DeviceTest, HasNeedsAName) {
  const Outcome r = run_in_tree({"has"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("has needs a resolution NAME"));
}

// ---- monitor ------------------------------------------------------------------------------

// The monitor sees a change that another process makes, and stops on SIGTERM and SIGINT.
TEST_F(DeviceTest, MonitorPrintsChangesMadeByAnotherProcess) {
  // Stored before the monitor starts, so that the first two lines it prints are known.
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
  // Each round ends with the sets back at 1,2, which is the state the second round needs for its
  // first two lines.
  for (int signal : {SIGTERM, SIGINT}) {
    std::unique_ptr<Background> monitor = start_in_tree({"-q", "monitor", "--interval", "20"});
    // The monitor reports the current state of both sources at its start, before anything has
    // changed. ACTIVE_SET counts from 0 and sets from 1, so a stored 0 is set 1.
    EXPECT_THAT(monitor->read_line(),
                ::testing::MatchesRegex("[0-9:.]+ source 0: ACTIVE_SET 0, served set 1 \\(Default\\)"));
    EXPECT_THAT(monitor->read_line(), HasSubstr(" source 1: ACTIVE_SET 1, served set 2 (Panorama)"));
    // Going from 1,2 to 3,2 changes source 0 alone, so one line is due. A needless line for source
    // 1 would be picked up by the read after the next change and fail there.
    ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "3,2"}).status, 0);
    EXPECT_THAT(monitor->read_line(), HasSubstr(" source 0: ACTIVE_SET 2, served set 3 (Corridor)"));
    ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
    EXPECT_THAT(monitor->read_line(), HasSubstr(" source 0: ACTIVE_SET 0, served set 1 (Default)"));
    // Either signal is an orderly end with status 0, not a death by signal.
    EXPECT_EQ(monitor->stop(signal), 0);
  }
}

TEST_F(DeviceTest, MonitorJsonLines) {
  std::unique_ptr<Background> monitor = start_in_tree({"-q", "--json", "monitor", "--interval", "20"});
  // Not provisioned yet: both sources fall back.
  for (int source = 0; source < 2; ++source) {
    JsonNodePtr doc = parse_json(monitor->read_line());
    JsonObject *o = object(doc.get());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(member_int(o, "source"), source);
    EXPECT_TRUE(member_is_null(o, "active_set"));
    EXPECT_TRUE(member_bool(o, "fallback"));
  }
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "5"}).status, 1);  // set 5 does not serve
  JsonNodePtr doc = parse_json(monitor->read_line());
  JsonObject *o = object(doc.get());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(member_int(o, "source"), 0);
  EXPECT_EQ(member_int(o, "active_set"), 5);
  EXPECT_EQ(member_int(o, "active_set_value"), 4);
  EXPECT_EQ(member_int(o, "served_set"), 1);
  EXPECT_TRUE(member_bool(o, "fallback"));
  EXPECT_THAT(member_string(o, "reason"), HasSubstr("set 5 does not exist"));
  EXPECT_FALSE(member_string(o, "time").empty());
  EXPECT_EQ(monitor->stop(SIGTERM), 0);
}

// The library's warning for a source on its fallback set is said with the change that put it
// there, not at every poll (five times a second) while it stays.
TEST_F(DeviceTest, MonitorSaysAFallbacksWarningOncePerChange) {
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "5,1"}).status, 1);  // set 5 does not serve
  std::unique_ptr<Background> monitor = start_in_tree({"monitor", "--interval", "10"});
  EXPECT_THAT(monitor->read_line(), HasSubstr("source 0: ACTIVE_SET 4"));
  EXPECT_THAT(monitor->read_line(), HasSubstr("source 1: ACTIVE_SET 0"));
  for (const char *sets : {"1,1", "5,1"}) {
    g_usleep(300 * 1000);  // some thirty polls that find the same state
    run_in_tree({"-q", "provision", "sets", sets});
    EXPECT_THAT(monitor->read_line(), HasSubstr("source 0: ACTIVE_SET"));
  }
  g_usleep(300 * 1000);
  EXPECT_EQ(monitor->stop(SIGTERM), 0);
  const std::string errors = monitor->errors();
  size_t warnings = 0;
  for (size_t at = errors.find("invalid resolution set"); at != std::string::npos;
       at = errors.find("invalid resolution set", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 2u) << errors;  // at the start, and when set 5 came back
}

// With --json every line is one object, an error's too.
TEST_F(ToolTest, MonitorJsonErrorIsOneLine) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--json", "monitor", "--interval", "x"},
        std::vector<std::string>{"--json", "monitor"}}) {  // an empty tree: no usable set
    const Outcome r = run_in_tree(args);
    EXPECT_NE(r.status, 0);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_FALSE(member_string(object(parse_json(r.out).get()), "error").empty());
  }
}

// A store deleted and made again under a running monitor (a status-cache folder on tmpfs
// that the device's start-up scripts clear and fill anew) is the store it watches from then
// on: the monitor keeps nothing of the old one open.
TEST_F(DeviceTest, MonitorFollowsAStoreDeletedAndMadeAgain) {
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,2"}).status, 0);
  std::unique_ptr<Background> monitor = start_in_tree({"-q", "monitor", "--interval", "20"});
  EXPECT_THAT(monitor->read_line(), HasSubstr(" source 0: ACTIVE_SET 0, served set 1 (Default)"));
  EXPECT_THAT(monitor->read_line(), HasSubstr(" source 1: ACTIVE_SET 1, served set 2 (Panorama)"));
  remove_status_cache();
  // The groups' files go one by one, in the folder's order: a poll between the two sees
  // either source go first.
  const std::string first = monitor->read_line(), second = monitor->read_line();
  const bool in_order = first.find(" source 0: ACTIVE_SET unset") != std::string::npos;
  EXPECT_THAT(in_order ? first : second, HasSubstr(" source 0: ACTIVE_SET unset"));
  EXPECT_THAT(in_order ? second : first, HasSubstr(" source 1: ACTIVE_SET unset"));
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "3,1"}).status, 0);
  EXPECT_THAT(monitor->read_line(), HasSubstr(" source 0: ACTIVE_SET 2, served set 3 (Corridor)"));
  EXPECT_THAT(monitor->read_line(), HasSubstr(" source 1: ACTIVE_SET 0, served set 1 (Default)"));
  EXPECT_EQ(monitor->stop(SIGTERM), 0);
}

// ---- diff ---------------------------------------------------------------------------------

// A firmware update of the example device: set 1 gets another default in capture mode 0,
// set 2 loses its widest entry of capture mode 0 and shows a hidden one, set 3 goes.
TEST_F(ToolTest, DiffShowsWhatAFirmwareUpdateChanges) {
  copy_tree(data_dir());
  const std::string before = tree();
  const std::string conf = before + "/" + kRC;
  gchar *text = nullptr;
  ASSERT_TRUE(g_file_get_contents(conf.c_str(), &text, nullptr, nullptr));
  std::string after_conf = text;
  g_free(text);
  // Replaces the first occurrence only, so each search text must be long enough to hit the
  // intended set first. A text that is not found fails the test instead of leaving the
  // configuration unchanged unnoticed.
  const auto edit = [&](const std::string &from, const std::string &to) {
    const size_t at = after_conf.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    after_conf.replace(at, from.size(), to);
  };
  edit("Default=1920x1080;", "Default=1280x720;");
  edit("NumberOfResolutionSets=3", "NumberOfResolutionSets=2");
  // Takes 3840x1080 out and puts 2048x576 among the visible sizes. The next edit removes 2048x576
  // from the hidden ones, so that it moves rather than standing in both lists.
  edit("Resolutions=3840x1080,2560x720,", "Resolutions=2560x720,2048x576,");
  edit("HiddenResolutions=3072x864,2048x576;", "HiddenResolutions=3072x864;");
  // The copy lies beside the tree, not in it: cp would otherwise copy a folder into itself, and
  // the first tree would change as well.
  const std::string after = before + "-after";
  ASSERT_EQ(system(("cp -r '" + before + "' '" + after + "'").c_str()), 0);
  // The length -1 makes GLib write up to the terminating null character.
  ASSERT_TRUE(g_file_set_contents((after + "/" + kRC).c_str(), after_conf.c_str(), -1, nullptr));

  // Comparing a tree with itself gives status 0; 1 is kept for differences, as with the usual diff
  // command.
  const Outcome same = run({"-q", "diff", before, before});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "no changes\n");

  const Outcome r = run({"-q", "diff", before, after});
  EXPECT_EQ(r.status, 1) << r.err;
  // The two maxima of set 2 part here: with 3840x1080 gone, the largest size counting hidden ones
  // is 3072x864, while the largest visible one is 2560x720.
  EXPECT_EQ(r.out,
            "set 1, capture mode 0 (channel 1): default 1920x1080 -> 1280x720\n"
            "set 2, capture mode 0 (channel 1): removed 3840x1080\n"
            "set 2, capture mode 0 (channel 1): now visible 2048x576\n"
            "set 2, capture mode 0 (channel 1): maximum 3840x1080 -> 3072x864\n"
            "set 2, capture mode 0 (channel 1): visible maximum 3840x1080 -> 2560x720\n"
            "set 3: set removed Corridor\n");

  const Outcome j = run({"-q", "--json", "diff", before, after});
  EXPECT_EQ(j.status, 1);
  JsonNodePtr doc = parse_json(j.out);
  JsonArray *changes = member_array(object(doc.get()), "changes");
  ASSERT_NE(changes, nullptr);
  // One element for each of the six text lines, in the same order, so index 0 is the changed
  // default and index 5 the removed set.
  ASSERT_EQ(json_array_get_length(changes), 6u);
  JsonObject *first = json_array_get_object_element(changes, 0);
  EXPECT_EQ(member_int(first, "set"), 1);
  EXPECT_EQ(member_int(first, "capture_mode"), 0);
  EXPECT_EQ(member_int(first, "channel"), 1);
  EXPECT_EQ(member_string(first, "change"), "default");
  EXPECT_EQ(member_string(first, "before"), "1920x1080");
  EXPECT_EQ(member_string(first, "after"), "1280x720");
  JsonObject *last = json_array_get_object_element(changes, 5);
  // The removal concerns the whole set, so no single capture mode applies and the member is null.
  EXPECT_TRUE(member_is_null(last, "capture_mode"));
  EXPECT_EQ(member_string(last, "change"), "set removed");
  EXPECT_EQ(member_string(last, "before"), "Corridor");
  // The second tree is outside the test's own one, so the test removes it itself.
  ASSERT_EQ(system(("rm -rf '" + after + "'").c_str()), 0);
}

// Every entry of thousands of capture modes changes (a tree of megabytes): what diff prints
// is bounded by the sets it shows, the rest counted, whatever the number of capture modes
// and the length of a Name.
TEST_F(ToolTest, DiffOfAnyTreeShowsABoundedPartAndCountsTheRest) {
  // Per capture mode 13 entries removed and 13 added (aliases such as 4K and QXGA among
  // them), and the default and both maxima: 29.
  const std::string wide = "3840x2160,2560x1440,1920x1080,1280x720,1024x576,800x448,640x360,"
                           "480x270,320x180";
  const std::string narrow = "2592x1944,2048x1536,1600x1200,1280x960,1024x768,800x600,640x480,"
                             "320x240";
  constexpr size_t kChangesPerMode = 29;
  const auto make = [&](const std::string &name, int modes, const std::string &visible,
                        const std::string &hidden, const std::string &defaults,
                        const std::string &set_name) {
    std::string v, h, d;
    for (int m = 0; m < modes; ++m) {
      v += (m ? ";" : "") + visible;
      h += (m ? ";" : "") + hidden;
      d += (m ? ";" : "") + defaults;
    }
    write(name + "/" + kLF, "[Imaging]\nNumberOfImageSources=1\n");
    write(name + "/" + kRC,
          "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
          "MultiCaptureModesSupported=true\n[ResolutionSet1]\nName=" + set_name + "\nDefault=" + d +
              "\nResolutions=" + v + "\nHiddenResolutions=" + h + "\n");
    return tree() + "/" + name;
  };
  const auto diff = [&](int modes, bool json) {
    const std::string before =
        make("before", modes, wide, "2688x1520,2304x1296,960x540", "1920x1080", "Big");
    // A Name of any length costs a line of 200 characters.
    const std::string after = make("after", modes, narrow, "", "1600x1200", std::string(100000, 'N'));
    const Outcome r = run(json ? std::vector<std::string>{"-q", "--json", "diff", before, after}
                               : std::vector<std::string>{"-q", "diff", before, after});
    EXPECT_EQ(r.status, 1) << r.err;
    return r.out;
  };
  const std::string few = diff(11, false), many = diff(4000, false);
  EXPECT_EQ(few.substr(0, few.find('\n') + 1), "set 1: name Big -> " + std::string(200, 'N') + "...\n");
  EXPECT_THAT(few, HasSubstr("set 1, capture mode 0 (channel 1): 9 more changes not shown\n"));
  EXPECT_THAT(few, HasSubstr("set 1: 29 changes of 1 more capture mode not shown\n"));
  EXPECT_THAT(many, HasSubstr("set 1: 115710 changes of 3990 more capture modes not shown\n"));
  // 4000 capture modes print what 11 do, but for the counts' digits.
  EXPECT_LE(many.size(), few.size() + 16);

  JsonNodePtr doc = parse_json(diff(4000, true));
  JsonObject *top = object(doc.get());
  EXPECT_EQ(member_int(top, "total"), static_cast<gint64>(4000 * kChangesPerMode + 1));
  JsonArray *changes = member_array(top, "changes");
  JsonArray *omitted = member_array(top, "omitted");
  ASSERT_NE(changes, nullptr);
  ASSERT_NE(omitted, nullptr);
  EXPECT_EQ(json_array_get_length(changes), 1 + 10 * 20u);
  EXPECT_EQ(member_string(json_array_get_object_element(changes, 0), "after"),
            std::string(200, 'N') + "...");
  gint64 counted = json_array_get_length(changes);
  for (guint i = 0; i < json_array_get_length(omitted); ++i)
    counted += member_int(json_array_get_object_element(omitted, i), "changes");
  EXPECT_EQ(counted, static_cast<gint64>(4000 * kChangesPerMode + 1));
  JsonObject *rest = json_array_get_object_element(omitted, json_array_get_length(omitted) - 1);
  EXPECT_TRUE(member_is_null(rest, "capture_mode"));
  EXPECT_EQ(member_int(rest, "capture_modes"), 3990);
}

// ---- exec ---------------------------------------------------------------------------------

class ExecTest : public ToolTest {
 protected:
  // A skip in SetUp returns from it at once and keeps the test body from running.
  void SetUp() override {
    // The program that exec starts is one built for the target: without the emulator
    // registered with the kernel (binfmt_misc), the tool's execve of it cannot work there.
    if (!emulation::emulator_command().empty()) GTEST_SKIP() << "exec under an emulator";
    ToolTest::SetUp();
    // The sizes are split between visible and hidden, with the largest one hidden. The string
    // query must merge both, largest first: 1920x1080,1280x720,640x360,320x180.
    write(kRC,
          "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
          "MultiCaptureModesSupported=true\n"
          "[ResolutionSet1]\nName=Edges\nDefault=1280x720\nResolutions=1280x720,640x360\n"
          "HiddenResolutions=1920x1080,320x180\n");
    // A count of three is what the status run looks for to show that this second file is seen too.
    write("etc/sysconfig/le-framework.conf", "[Imaging]\nNumberOfImageSources=3\n");
  }
  // The tool itself (or the given copy of it) as the program, without --root: it reads the
  // fixed paths.
  std::vector<std::string> exec_tool(const std::vector<std::string> &args,
                                     const std::string &tool = RESOLUTIONCTL_PATH) const {
    // What stands before '--' belongs to the outer tool, which alone gets --root. The inner one
    // gets -q and the given arguments.
    std::vector<std::string> all = {"--root", tree(), "exec", "--", tool, "-q"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  // Whether the machine refused the namespace or its mounts to this user (a container
  // without the capability, user namespaces switched off): the test is skipped then.
  static bool namespaces_refused(const std::string &err) {
    // Both parts are needed: the message must come from exec itself and name one of these causes.
    // Any other failure of exec still fails the test.
    return err.find("resolutionctl: exec: ") != std::string::npos &&
           (err.find("Operation not permitted") != std::string::npos ||
            err.find("Permission denied") != std::string::npos ||
            err.find("Invalid argument") != std::string::npos);
  }
  // A refusal ends with status 1, which none of the expected results in these tests uses, so a
  // skip cannot hide an expected status.
  static bool namespaces_refused(const Outcome &r) { return r.status == 1 && namespaces_refused(r.err); }
};

TEST_F(ExecTest, RunsAProgramThatSeesTheTreesConfiguration) {
  // The host may have this folder already, so its state is noted before the run and compared
  // afterwards instead of being expected absent.
  const bool existed = g_file_test("/usr/share/resolutions", G_FILE_TEST_EXISTS);
  const Outcome r = run(exec_tool({"--no-header", "string"}));
  if (namespaces_refused(r)) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1920x1080,1280x720,640x360,320x180\n");
  const Outcome status = run(exec_tool({"status"}));
  EXPECT_THAT(status.out, HasSubstr("image sources:  3\n"));
  EXPECT_THAT(status.out, HasSubstr("  1  Edges: loaded, 1 capture mode\n"));
  // Nothing of it reaches the host.
  EXPECT_EQ(g_file_test("/usr/share/resolutions", G_FILE_TEST_EXISTS), existed);
}

// Without root the namespace is entered through a user namespace; as root that path is
// taken by running the tool as another user.
TEST_F(ExecTest, WorksForAnotherUserThroughAUserNamespace) {
  if (getuid() != 0) GTEST_SKIP() << "RunsAProgramThatSeesTheTreesConfiguration covers it";
  std::string refused;
  // Runs the copy of the tool meant for the other user, as the program inside too. When the switch
  // of user is not possible, the reason is left in refused, which is looked at before the outcome.
  const Outcome r = run_as_other_user(
      exec_tool({"--no-header", "string"}, other_user_program()), &refused);
  if (!refused.empty()) GTEST_SKIP() << refused;
  if (namespaces_refused(r)) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1920x1080,1280x720,640x360,320x180\n") << r.err;
}

// The kernel gives no user namespace to a process with more than one thread, and every
// program that qemu-user runs is one: the refusal names that cause, not the machine's settings.
TEST_F(ExecTest, NamesWhyAProcessWithThreadsGetsNoUserNamespace) {
  gchar *bytes = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(THREAD_PROBE_PATH, &bytes, &length, nullptr));
  write("thread_probe.so", std::string(bytes, length));
  g_free(bytes);
  preload(tree() + "/thread_probe.so");  // where another user can read it
  std::string refused;
  const Outcome r = getuid() == 0
                        ? run_as_other_user(exec_tool({"string"}, other_user_program()), &refused)
                        : run(exec_tool({"string"}));
  if (!refused.empty()) GTEST_SKIP() << refused;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("through a user namespace (the kernel gives none to a process "
                               "with more than one thread, such as one that qemu-user runs"));
  EXPECT_THAT(r.err, Not(HasSubstr("may not allow")));
}

TEST_F(ExecTest, ExitStatusIsTheProgramsAndUsageIsChecked) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *err;
  };
  // Status 7 shows that the program's own status is passed on, and 127 is the shell's usual status
  // for a command that cannot be run. The three usage errors give 2. An empty err matches any
  // stderr.
  for (const Case &c : {Case{{"--root", tree(), "exec", "--", "sh", "-c", "exit 7"}, 7, ""},
                        Case{{"--root", tree(), "exec", "--", "/nonexistent/program"}, 127,
                             "cannot run /nonexistent/program"},
                        Case{{"exec", "--", "true"}, 2, "exec needs --root DIR"},
                        Case{{"--root", tree(), "exec", "true"}, 2, "the program comes after '--'"},
                        Case{{"--root", tree(), "exec"}, 2, "exec needs '--' and a PROGRAM"}}) {
    const Outcome r = run(c.args);
    if (namespaces_refused(r)) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
}

// The links of the tree lead below it inside the namespace too; none of the targets exist on
// a host.
struct ExecLinkCase {
  const char *name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and get the
  // tree's path as an argument.
  void (*arrange)(const std::string &tree);
  std::vector<std::string> args;  // of the tool that exec runs
  const char *out;                // part of its stdout
};

void PrintTo(const ExecLinkCase &c, std::ostream *os) { *os << c.name; }

// Takes the configuration that ExecTest writes as its starting point; each case then moves or
// replaces one part of it.
class ExecLinks : public ExecTest, public ::testing::WithParamInterface<ExecLinkCase> {};

TEST_P(ExecLinks, LeadBelowTheTree) {
  // The links must be in place before exec starts, since the tool is to find them when it sets up
  // the program's view of the tree.
  GetParam().arrange(tree());
  const Outcome r = run(exec_tool(GetParam().args));
  if (namespaces_refused(r)) GTEST_SKIP() << r.err;
  EXPECT_THAT(r.out, HasSubstr(GetParam().out)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ExecLinks,
    ::testing::Values(
        ExecLinkCase{"AbsoluteLinkToTheFile",
                     [](const std::string &tree) {
                       move_within(tree, kRC, "firmware/resolution.conf.real");
                       // Read from the host's root this target does not exist; read from the
                       // tree's root it is the file moved there a line earlier.
                       make_link(tree, kRC, "/firmware/resolution.conf.real");
                     },
                     {"--no-header", "string"}, "1920x1080,1280x720,640x360,320x180\n"},
        ExecLinkCase{"AbsoluteLinkToAFolderAbove",
                     [](const std::string &tree) {
                       // Here a folder on the way to the file is the link, not the file itself, so
                       // each part of a path has to be resolved, not just the last.
                       move_within(tree, "etc/sysconfig", "vendor/sysconfig");
                       make_link(tree, "etc/sysconfig", "/vendor/sysconfig");
                     },
                     {"status"}, "image sources:  3\n"},
        ExecLinkCase{"DotDotStopsAtTheTree",
                     [](const std::string &tree) {
                       move_within(tree, kRC, "firmware/resolution.conf");
                       // Seven '..' climb further than the link's folder is deep. At the root '..'
                       // stays where it is, so the path ends in the tree's own firmware folder.
                       make_link(tree, kRC, "../../../../../../../firmware/resolution.conf");
                     },
                     {"--no-header", "string"}, "1920x1080,1280x720,640x360,320x180\n"},
        ExecLinkCase{"Loop",
                     [](const std::string &tree) {
                       // The file goes first to free its name. The two links then point at each
                       // other, and check must report the loop rather than follow it without end.
                       std::remove((tree + "/" + kRC).c_str());
                       make_link(tree, kRC, "/firmware/resolution.conf");
                       make_link(tree, "firmware/resolution.conf", std::string("/") + kRC);
                     },
                     {"check"}, "Too many levels of symbolic links"}),
    [](const auto &info) { return std::string(info.param.name); });

// Whoever owns the tree can change it while exec sets up its mounts: a folder or file on the
// way exchanged, over and over, with a link to one outside the tree. What the program sees
// comes from inside the tree all the same.
struct ExecSwapCase {
  const char *name;
  const char *swapped;  // below the tree
  const char *outside;  // what the link leads to, below the test's folder
  const char *inside;   // part of what the program shows of the tree's own file
};

void PrintTo(const ExecSwapCase &c, std::ostream *os) { *os << c.name; }

class ExecSwaps : public ExecTest, public ::testing::WithParamInterface<ExecSwapCase> {};

TEST_P(ExecSwaps, ShowNothingOutsideTheTree) {
  const ExecSwapCase &c = GetParam();
  const bool root = geteuid() == 0;
  const std::string base = tree().substr(0, tree().rfind('/'));
  const std::string outside = base + "/outside";
  const char kMarker[] = "OUTSIDE-THE-TREE-0815";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  for (const char *name : {"resolution.conf", "le-framework.conf"}) {
    const std::string path = outside + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, kMarker, sizeof kMarker - 1), static_cast<ssize_t>(sizeof kMarker - 1));
    close(fd);
  }
  const std::string swapped = tree() + "/" + c.swapped;
  const std::string link = swapped + ".link";
  ASSERT_EQ(symlink((base + "/" + c.outside).c_str(), link.c_str()), 0);
  if (root) {
    // Another user's tree, whose owner cannot read what the link leads to.
    ASSERT_EQ(chmod(base.c_str(), 0711), 0);
    ASSERT_EQ(lchown(tree().c_str(), kOtherUser, kOtherUser), 0);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(tree()))
      ASSERT_EQ(lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0) << entry.path();
  }

  const std::vector<std::string> args = {"--root", tree(), "exec", "--", "cat",
                                         "/" + std::string(kRC), "/" + std::string(kLF)};
  const Outcome before = run(args);
  if (namespaces_refused(before)) GTEST_SKIP() << before.err;
  ASSERT_THAT(before.out, HasSubstr(c.inside)) << before.err;

  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    if (root && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) _exit(1);
    for (;;)
      if (renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0)
        _exit(2);
  }
  std::string shown;
  int inside = 0;  // runs that saw the tree's file while it kept changing
  for (int i = 0; i < 100 && shown.empty(); ++i) {
    const Outcome r = run(args);
    if (r.out.find(kMarker) != std::string::npos) shown = r.out;
    if (r.out.find(c.inside) != std::string::npos) ++inside;
  }
  kill(owner, SIGKILL);
  int status = 0;
  waitpid(owner, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the tree's owner could not swap " << c.swapped;
  EXPECT_EQ(shown, "");
  if (shown.empty()) {
    EXPECT_GT(inside, 0) << "the swaps left the program nothing of the tree";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ExecSwaps,
    ::testing::Values(
        ExecSwapCase{"TheFolderOfTheLibrary", "usr/share/resolutions", "outside", "Name=Edges"},
        ExecSwapCase{"AFolderAboveAFile", "etc/sysconfig", "outside", "NumberOfImageSources=3"},
        ExecSwapCase{"AFileInTheFolder", kRC, "outside/resolution.conf", "Name=Edges"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tooltest
