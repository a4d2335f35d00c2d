// SPDX-License-Identifier: MIT
// resolutionctl's subcommands, run as a process against the example device (data/), the
// indexing-mode fixture tree and small trees written by the tests.
//
// The example device: two image sources; set 1 "Default" (16:9 sensor on source 0, 4:3 on
// source 1), set 2 "Panorama", set 3 "Corridor"; sets.conf allows 1,2,3 for VC4200-DUAL and
// 1,3 for VC4200-DUAL-IR.
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Channel 1 in set 1 of the example device, in catalogue order: the visible names, the
// hidden ones and the alias "4K" of 3840x2160 (always hidden).
const std::vector<std::pair<std::string, bool>> kSet1Channel1 = {
    {"3840x2160", false}, {"4K", true},       {"2688x1520", true}, {"2560x1440", false},
    {"2304x1296", true},  {"1920x1080", false}, {"1280x720", false}, {"1024x576", false},
    {"960x540", true},    {"800x448", false},  {"640x360", false},  {"480x270", false},
    {"320x180", false}};

// Each test starts from a fresh copy of the example device with no provisioned sets. Tests that
// need the sources on given sets call provision_active_sets() themselves; the tests about fallback
// and "unset" output rely on that call being absent, so provisioning must not move into SetUp().
class DeviceTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    copy_tree(data_dir());
  }
  // Source 0 uses set 1, source 1 set 2.
  void provision_active_sets() {
    // The list is 1-based and ordered by source, so "1,2" stores ACTIVE_SET 0 for source 0 and 1
    // for source 1. Set 2 has to be allowed at this moment, or the command exits with 1; a test
    // that narrows the allowed sets does so after this call. A failed ASSERT ends only this
    // helper, and the calling test runs on.
    const Outcome r = run_in_tree({"provision", "sets", "1,2"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

// ---- usage -------------------------------------------------------------------------------

struct UsageCase {
  // Becomes the last part of the test's name through the lambda at the end of the instantiation.
  // GoogleTest takes only letters, digits and underscores there, and each name has to be unique
  // within the table.
  const char *name;
  std::vector<std::string> args;
  const char *message;  // part of the error line on stderr
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the namespace of
// UsageCase. With it a failing case is reported by its name instead of as a dump of the struct's
// bytes.
void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }

class UsageErrors : public ToolTest, public ::testing::WithParamInterface<UsageCase> {};

// The contract for wrong usage in plain text mode: status 2, one message that begins with the
// program's name, a pointer to --help, and an empty stdout so that a caller reading the answer
// gets none. With --json the error goes to stdout instead, which
// ErrorsInJsonModeAreAJsonObjectOnStdout covers.
TEST_P(UsageErrors, ExitTwoWithMessageOnStderrAndNothingOnStdout) {
  // With a complete device in place the refusal has to come from the arguments. A configuration
  // that does not load ends with status 1, as FailedInitializationShowsTheReasonsAndExitsOne
  // expects, so the two kinds of failure stay apart.
  copy_tree(data_dir());
  const Outcome r = run_in_tree(GetParam().args);
  // A process that was ended by a signal has no exit status to compare, hence the fatal check
  // before the status is read.
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  // rfind with start position 0 can match at index 0 only, so this tests for a prefix: 0 means
  // that stderr begins with the program's name, any other result is npos or a failure to match
  // there.
  EXPECT_EQ(r.err.rfind("resolutionctl: ", 0), 0u) << r.err;
  EXPECT_THAT(r.err, HasSubstr(GetParam().message));
  EXPECT_THAT(r.err, HasSubstr("--help"));
  EXPECT_EQ(r.out, "");
}

// The cases separate the stages at which an argument can fail. "2x" is no integer at all;
// 99999999999 is one but is out of range; 0 and -1 are read as numbers and then break the rule of
// 1 or more; "--set 1 --set-name Default" is valid option by option and fails as a combination. A
// new option needs a case for each stage that it can reach.
INSTANTIATE_TEST_SUITE_P(
    Tool, UsageErrors,
    ::testing::Values(
        UsageCase{"NoSubcommand", {}, "no subcommand"},
        UsageCase{"UnknownSubcommand", {"frobnicate"}, "unknown subcommand 'frobnicate'"},
        UsageCase{"UnknownOption", {"list", "--bogus"}, "--bogus"},
        UsageCase{"ChannelNotANumber", {"list", "--channel", "two"}, "--channel"},
        UsageCase{"SetNotANumber", {"max", "--set", "2x"}, "--set: '2x' is not an integer"},
        // --channel and --set follow one rule: a number of 1 or more.
        UsageCase{"SetZero", {"list", "--set", "0"}, "--set takes a number of 1 or more"},
        UsageCase{"ChannelZero", {"list", "--channel", "0"},
                  "--channel takes a number of 1 or more"},
        UsageCase{"ChannelNegative", {"max", "--channel", "-1"},
                  "--channel takes a number of 1 or more"},
        UsageCase{"ChannelOutOfRange", {"max", "-c", "99999999999"},
                  "--channel: 99999999999 is out of range"},
        UsageCase{"MissingOptionValue", {"list", "--set"}, "--set needs a value"},
        // Options are spelled out whole, as in the manual.
        UsageCase{"AbbreviatedOption", {"list", "--chan", "2"}, "unknown option '--chan'"},
        UsageCase{"FlagWithValue", {"list", "--json=yes"}, "--json takes no value"},
        UsageCase{"UnknownShortOption", {"list", "-x"}, "unknown option '-x'"},
        UsageCase{"SetAndSetName", {"max", "--set", "1", "--set-name", "Default"}, "exclude"},
        UsageCase{"VisibleWithSetName", {"max", "--visible", "--set-name", "Default"},
                  "--visible cannot be combined with --set-name"},
        UsageCase{"OptionNotOffered", {"list", "--set-name", "Default"}, "--set-name"},
        UsageCase{"MotionHasNoChannel", {"motion", "--channel", "2"}, "--channel"},
        UsageCase{"PixelsMissing", {"analytics"}, "--pixels is required"},
        UsageCase{"PixelsNotANumber", {"analytics", "--pixels", "1e5"}, "--pixels: '1e5'"},
        UsageCase{"PixelsOutOfRange", {"analytics", "--pixels", "99999999999"},
                  "--pixels: 99999999999 is out of range"},
        UsageCase{"OptionsNotANumber", {"string", "--options", "0xZ"}, "--options: '0xZ'"},
        UsageCase{"OptionsNegative", {"string", "--options", "-1"}, "--options: '-1'"},
        UsageCase{"StrayArgument", {"min", "extra"}, "unexpected argument 'extra'"},
        UsageCase{"ProvisionWithoutAction", {"provision"}, "needs an action"},
        UsageCase{"ProvisionUnknownAction", {"provision", "all"}, "unknown provision action"},
        UsageCase{"ProvisionSetsWithoutList", {"provision", "sets"}, "needs a list"},
        UsageCase{"ProvisionSetsEmptyItem", {"provision", "sets", "1,,2"},
                  "set list: an item is empty"},
        // Set numbers are 1-based as everywhere; the stored 0-based form needs --raw.
        UsageCase{"ProvisionSetsZero", {"provision", "sets", "0,1"},
                  "set list: 0 is not a set number (1 to 9"},
        UsageCase{"ProvisionSetsTen", {"provision", "sets", "1, 10"},
                  "set list: 10 is not a set number"},
        UsageCase{"ProvisionSetsNegative", {"provision", "sets", "-1,0"},
                  "set list: -1 is not a set number"},
        UsageCase{"ProvisionRawBadItem", {"provision", "sets", "--raw", "0,,1"},
                  "set list: '' is not an integer"},
        UsageCase{"ProvisionRawForMax", {"provision", "--raw", "max", "1920x1080"},
                  "--raw is for 'provision sets'"},
        UsageCase{"ProvisionMaxBadSize", {"provision", "max", "1920x1080,1280"},
                  "size list: '1280' is not a size"},
        UsageCase{"ProvisionMaxHexSize", {"provision", "max", "0x10x5"}, "is not a size"},
        UsageCase{"ProvisionAllowedWithList", {"provision", "allowed", "1,2"},
                  "unexpected argument '1,2'"},
        UsageCase{"MistypedSubcommand", {"statsu"}, "(did you mean 'status'?)"},
        UsageCase{"VersionWithArgument", {"--version", "extra"}, "--version takes no"},
        // An empty root would silently be the device's own files; a file is no tree.
        UsageCase{"EmptyRoot", {"--root", "", "status"}, "--root: an empty path"},
        UsageCase{"RootIsAFile", {"--root", data_dir() + "/bootblock.conf", "check"},
                  "bootblock.conf is not a folder"},
        UsageCase{"HasEmptyName", {"has", ""}, "has needs a resolution NAME"},
        UsageCase{"PixelsNegative", {"analytics", "--pixels", "-5"},
                  "--pixels takes a number of 1 or more"},
        UsageCase{"PixelsZero", {"analytics", "--pixels", "0"},
                  "--pixels takes a number of 1 or more"},
        UsageCase{"LogLevelUnknown", {"--log-level", "verbose", "list"},
                  "is not one of emerg, alert, crit, err, warning, notice, info, debug"}),
    [](const auto &info) { return std::string(info.param.name); });

// An argument may hold any byte: one that begins with a control byte is an argument like any
// other, whichever subcommand it is given to, and the message shows it escaped.
TEST_F(ToolTest, ArgumentBeginningWithAControlByteIsWrongUsageOfEverySubcommand) {
  copy_tree(data_dir());
  // The literal is in two pieces because a hex escape takes every hex digit that follows it:
  // "\x015" would be the single byte 0x15. Split, it is the byte 1 followed by the character 5,
  // which the message has to show as the four characters of the escape and then the 5.
  const std::string odd = "\x01" "5";
  // Subcommands that need arguments are given them, such as --pixels for analytics and a name for
  // has, so that the added argument is what gets refused and not an incomplete command line. A new
  // subcommand belongs in this list.
  const std::vector<std::vector<std::string>> commands = {
      {"list"}, {"max"}, {"min"}, {"default"}, {"aspect"}, {"string"},
      {"analytics", "--pixels", "5"}, {"motion"}, {"has", "1920x1080"}, {"status"},
      {"monitor"}, {"provision", "sets", "1"}, {"provision", "max", "1920x1080"},
      {"provision", "allowed"}, {"check"}, {"catalogue"}, {"diff", tree()},
      {"exec"}, {"help", "list"}, {"list", "--", "-1"}};
  for (const std::vector<std::string> &command : commands) {
    std::vector<std::string> args = command;
    // The odd argument goes to the end, except where "--" is the second word: there it goes in
    // front of it. {"list"} becomes list, odd; {"list", "--", "-1"} becomes list, odd, --, -1, so
    // an argument ahead of the separator is covered too.
    args.insert(args.begin() + (args.size() > 1 && args[1] == "--" ? 1 : args.size()), odd);
    SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
    const Outcome r = args[0] == "diff" ? run(args) : run_in_tree(args);  // diff takes no root
    ASSERT_TRUE(r.exited) << "ended by a signal";
    EXPECT_EQ(r.status, 2) << r.err;
    // Checks for the escaped form as text, a backslash followed by x015, and not for the raw
    // control byte, which must not reach a terminal through the message.
    EXPECT_THAT(r.err, HasSubstr("\\x015")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A mistyped --root is wrong usage that names it, before anything is read or written: not a
// device without configuration files.
TEST_F(ToolTest, RootThatDoesNotExistIsWrongUsageNamingIt) {
  // The parent folder is the test's own tree, so only the last component of the path does not
  // exist.
  const std::string missing = tree() + "/no-such-tree";
  // The list mixes commands that read, that write the status cache, that keep running (monitor)
  // and that start another program (exec). All of them have to stop at the root check; a monitor
  // that accepted the root would not end by itself.
  for (const std::vector<std::string> &command : std::vector<std::vector<std::string>>{
           {"status"}, {"list"}, {"has", "1920x1080"}, {"check"}, {"provision", "sets", "1"},
           {"provision", "allowed"}, {"monitor"}, {"exec", "--", "true"}}) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = {"--root", missing};
    args.insert(args.end(), command.begin(), command.end());
    const Outcome r = run(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr("resolutionctl: --root: " + missing + " does not exist\n"));
    EXPECT_EQ(r.out, "");
  }
  // Two of the commands above provision. Had one of them gone past the root check, it could have
  // created the status cache, so its absence is checked once after the loop.
  EXPECT_FALSE(g_file_test(cache().c_str(), G_FILE_TEST_EXISTS));
}

// A set name that no set carries fails and names the closest Name, when one is close.
TEST_F(ToolTest, MistypedSetNameSuggestsTheClosest) {
  copy_tree(data_dir());
  struct Case {
    // Every case passes -q, because the whole of stderr is compared with the message and the
    // library's own messages and the hints would be mixed into it.
    std::vector<std::string> args;
    const char *message;  // the whole error line
  };
  // The four outcomes of the search for a close name: "corridor" differs from a Name in letter
  // case only and gets the extra remark about it, "Coridor" lacks one letter and gets the plain
  // suggestion, "Tunnel" is close to no Name and gets none, and "Panorma" takes the same search by
  // way of a provisioning list, with the "set list:" prefix.
  for (const Case &c : {
           Case{{"-q", "max", "--set-name", "corridor"},
                "resolutionctl: no set is named 'corridor' (did you mean 'Corridor'? letter "
                "case counts)\n"},
           Case{{"-q", "max", "--set-name", "Coridor"},
                "resolutionctl: no set is named 'Coridor' (did you mean 'Corridor'?)\n"},
           Case{{"-q", "max", "--set-name", "Tunnel"}, "resolutionctl: no set is named 'Tunnel'\n"},
           Case{{"-q", "provision", "sets", "Panorma,1"},
                "resolutionctl: set list: no set of resolution.conf is named Panorma (did you "
                "mean 'Panorama'?)\n"}}) {
    const Outcome r = run_in_tree(c.args);
    // Status 1 and not 2: the command line is well formed, and the name fails only against the
    // Names in resolution.conf.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  // The last case lists a valid set 1 beside the unknown name. That the status cache does not
  // exist shows that nothing is written for the valid item either.
  EXPECT_FALSE(g_file_test(cache().c_str(), G_FILE_TEST_EXISTS));
}

// Covers a list refused at two different points: "0,x" as wrong usage with status 2, and
// "1,NoSuchSet" with status 1, once its name is compared with the configuration. In the second the
// first item is valid, so the whole list has to be resolved before the first write.
TEST_F(ToolTest, UsageErrorsLeaveTheStatusCacheAlone) {
  copy_tree(data_dir());
  EXPECT_EQ(run_in_tree({"provision", "sets", "0,x"}).status, 2);
  EXPECT_EQ(run_in_tree({"provision", "sets", "1,NoSuchSet"}).status, 1);
  EXPECT_FALSE(g_file_test(cache().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(ToolTest, RootWhosePathsDoNotFitIsRefusedBeforeAnythingIsRead) {
  // A root of PATH_MAX - 27 characters: its resolution.conf path, cut to PATH_MAX - 1, would
  // be <root>/usr/share/resolutions/res, where a decoy configuration waits.
  const std::string rest = "/usr/share/resolutions/res";
  std::string root = tree();
  // Adds path components until root and rest together have PATH_MAX - 1 characters. Each pass adds
  // a slash and at most 200 letters, which stays under the usual limit of 255 for one name; the
  // last pass adds exactly what remains. With 300 characters to go, the first pass adds 201 and
  // the second a slash and 98 letters.
  while (root.size() + rest.size() < PATH_MAX - 1)
    root += "/" + std::string(std::min<size_t>(200, PATH_MAX - 2 - rest.size() - root.size()), 'd');
  // The length has to be exact. PATH_MAX counts the ending null, so a path cut to fit keeps
  // PATH_MAX - 1 characters; one character more or less in the root and the cut path would no
  // longer name the decoy, and the test would pass without testing anything.
  ASSERT_EQ(root.size() + rest.size(), static_cast<size_t>(PATH_MAX - 1));
  // write() takes a path relative to the tree, so the tree's own path and the slash after it are
  // cut off the front. The decoy is a complete configuration with one set: a tool that opened the
  // cut path would answer from it and exit with 0, not merely fail in some other way.
  write(root.substr(tree().size() + 1) + rest,
        "[ResolutionSet]\nIndexingMode=Sets\nNumberOfResolutionSets=1\n"
        "MultiCaptureModesSupported=false\n[ResolutionSet1]\nName=Decoy\nDefault=640x480\n"
        "Resolutions=640x480\nHiddenResolutions=\n");
  // A query, the linter and a command that writes. The 0 given to provision is no set number
  // either, yet the message expected below is the one about --root.
  for (const std::vector<std::string> &command :
       {std::vector<std::string>{"list"}, {"check"}, {"provision", "sets", "0"}}) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = {"--root", root};
    args.insert(args.end(), command.begin(), command.end());
    const Outcome r = run(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // The text after "--root: " is the system's message for ENAMETOOLONG, and the newline in the
    // pattern makes sure that nothing follows it on that line.
    EXPECT_THAT(r.err, HasSubstr("resolutionctl: --root: File name too long\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(g_file_test(cache().c_str(), G_FILE_TEST_EXISTS));
}

struct HelpCase {
  const char *name;
  std::vector<std::string> args;
  // Each string has to occur somewhere in stdout, in any order. The cases name options, headings
  // and key words and not whole sentences, so the wording of the help can change without touching
  // the table.
  std::vector<const char *> expected;
};

void PrintTo(const HelpCase &c, std::ostream *os) { *os << c.name; }

class Help : public ToolTest, public ::testing::WithParamInterface<HelpCase> {};

// No tree is copied and run() is given no --root, so the help has to be printed without a
// configuration set up for it and with status 0.
TEST_P(Help, PrintsUsageAndExitsZero) {
  const Outcome r = run(GetParam().args);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char *text : GetParam().expected) EXPECT_THAT(r.out, HasSubstr(text));
}

// "--help", "help" and "help --help" are all expected to show the help of the whole tool, and
// "help list" that of the subcommand, as "list --help" does. The pairs keep the two ways of asking
// in step.
INSTANTIATE_TEST_SUITE_P(
    Tool, Help,
    ::testing::Values(
        HelpCase{"Tool",
                 {"--help"},
                 {"SUBCOMMAND", "list", "provision", "check", "--root", "--json",
                  "STATUSCACHE_DIR", "/run/statuscache", "Exit status"}},
        HelpCase{"List", {"list", "--help"}, {"list [OPTION", "--channel", "--set=N"}},
        HelpCase{"HelpSubcommand", {"help"}, {"SUBCOMMAND", "help", "Exit status"}},
        HelpCase{"HelpOfASubcommand", {"help", "list"}, {"list [OPTION", "--channel"}},
        HelpCase{"HelpOfHelp", {"help", "--help"}, {"SUBCOMMAND", "help", "Exit status"}},
        HelpCase{"Max", {"max", "--help"}, {"--set-name", "--visible"}},
        HelpCase{"String",
                 {"string", "--help"},
                 {"--options", "--visible", "--multiple-of-16", "--codec-limit"}},
        HelpCase{"Analytics", {"analytics", "--help"}, {"--pixels"}},
        HelpCase{"Provision",
                 {"provision", "--help"},
                 {"sets LIST", "max SIZES", "allowed", "indexing mode", "exits with 0"}},
        HelpCase{"Check", {"check", "--help"}, {"error", "warning", "Exit status"}},
        HelpCase{"GlobalOptionsOfSubcommand", {"status", "--help-global"}, {"--root", "--json"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The usage lines read in the locale the tool runs in: "…" is no character of the POSIX
// locale's set, and GLib would print it as '?'.
TEST_F(ToolTest, UsageLinesReadInThePosixLocale) {
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"--help"}, {"help"}, {"list", "--help"}, {"help", "has"}, {"exec", "--help"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The usage part is everything ahead of the first empty line. Only this part is searched for
    // '?', since a question mark further down could be ordinary text of the help.
    const std::string usage = r.out.substr(0, r.out.find("\n\n"));
    EXPECT_THAT(usage, HasSubstr("[OPTION...]"));
    EXPECT_THAT(usage, Not(HasSubstr("?")));
    // In UTF-8 every byte of a character outside ASCII has its top bit set, so counting the bytes
    // with 0x80 finds any such character. Unlike the search for '?', this covers the whole output.
    EXPECT_EQ(std::count_if(r.out.begin(), r.out.end(), [](char c) { return c & 0x80; }), 0);
  }
  // The other half of the rule: where the locale can show it, the real ellipsis is printed.
  // Without this check, a tool that printed three dots in every locale would pass the loop above.
  set_locale("C.UTF-8");
  EXPECT_THAT(run({"--help"}).out, HasSubstr("[OPTION\u2026]"));
}

// ---- queries -------------------------------------------------------------------------------

struct QueryCase {
  const char *name;
  std::vector<std::string> args;
  // Queries compares this with all of stdout. Headings uses the same struct but compares it with
  // the first line only, newline included.
  const char *out;  // whole stdout
};

void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.name; }

// Takes the example device from DeviceTest and the table from the parameter interface; each case
// runs in a process of its own, on a tree that is provisioned anew.
class Queries : public DeviceTest, public ::testing::WithParamInterface<QueryCase> {};

// With source 0 on set 1 and source 1 on set 2 (Panorama); the answers without their
// heading line.
TEST_P(Queries, AnswerAsTheLibraryDoes) {
  provision_active_sets();
  // --no-header is a global option and goes ahead of the subcommand. The tables can then hold
  // command lines just as a user types them, with the answer alone as the expected output.
  std::vector<std::string> args = {"--no-header"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Outcome r = run_in_tree(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out) << r.err;
}

// The answers follow from the active sets. Without --set, channel 1 is answered from set 1 and
// channel 2 from set 2, so "max -c 2" gives Panorama's 2560x960. The options value 5 gives the
// same list as --visible with --multiple-of-16: 1920x1080 drops out because 1080 / 16 is 67.5,
// while 1280x720 stays with 80 and 45. The analytics floor is asked for with 32399 pixels, one
// less than 240 * 135 = 32400, and still answers 240x135.
INSTANTIATE_TEST_SUITE_P(
    Tool, Queries,
    ::testing::Values(
        QueryCase{"MaxOfActiveSet", {"max"}, "3840x2160\n"},
        QueryCase{"MaxOfChannel2FollowsItsSource", {"max", "--channel", "2"},
                  "2560x960\n"},
        QueryCase{"MaxOfSetNumber", {"max", "--set", "3"},
                  "1080x1920\n"},
        QueryCase{"MaxOfSetName", {"max", "--set-name", "Corridor", "-c", "2"},
                  "1536x2048\n"},
        QueryCase{"Min", {"min"}, "320x180\n"},
        QueryCase{"DefaultOfActiveSet", {"default", "-c", "2"}, "1920x720\n"},
        QueryCase{"DefaultOfSet", {"default", "--set", "3", "-c", "2"},
                  "1536x2048\n"},
        QueryCase{"Aspect",
                  {"aspect"},
                  "default flags: 0x10\naspect class:  16:9\n"
                  "widest:        3840x2160 3840x2160 16:9 flags 0x10\n"
                  "narrowest:     320x180 320x180 16:9 flags 0x10\n"},
        QueryCase{"StringAll",
                  {"string"},
                  "3840x2160,4K,2688x1520,2560x1440,2304x1296,1920x1080,1280x720,1024x576,"
                  "960x540,800x448,640x360,480x270,320x180\n"},
        QueryCase{"StringVisibleFlag",
                  {"string", "--visible"},
                  "3840x2160,2560x1440,1920x1080,1280x720,1024x576,800x448,640x360,480x270,"
                  "320x180\n"},
        QueryCase{"StringOptionsHex", {"string", "--options", "0x5"},
                  "3840x2160,2560x1440,1280x720,1024x576,800x448\n"},
        QueryCase{"StringOptionsDecimal", {"string", "--options", "5"},
                  "3840x2160,2560x1440,1280x720,1024x576,800x448\n"},
        QueryCase{"StringFlagsAddUp", {"string", "--visible", "--multiple-of-16"},
                  "3840x2160,2560x1440,1280x720,1024x576,800x448\n"},
        QueryCase{"StringOtherBitsIgnored", {"string", "--options", "0x2", "--codec-limit"},
                  "3840x2160,4K,2688x1520,2560x1440,2304x1296,1920x1080,1280x720,1024x576,"
                  "960x540,800x448,640x360,480x270,320x180\n"},
        QueryCase{"AnalyticsBudgetFit", {"analytics", "--pixels", "100000"}, "424x236\n"},
        QueryCase{"AnalyticsFloor", {"analytics", "-p", "32399"}, "240x135\n"},
        QueryCase{"Motion", {"motion"}, "80x45\n"},
        // A value attached to a short option, as getopt takes it.
        QueryCase{"AttachedShortOptionValue", {"max", "-c2", "-s3"},
                  "1536x2048\n"},
        QueryCase{"GlobalOptionAfterSubcommand", {"string", "-c", "2", "--visible"},
                  "2560x960,1920x720,1280x480,640x240\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The heading line of every answer names the channel and the set that served it, and
// whether (and why) the fallback set did.
class Headings : public DeviceTest, public ::testing::WithParamInterface<QueryCase> {};

// Runs the same kind of queries as above without --no-header and looks at the heading only; the
// answers below it are checked by Queries.
TEST_P(Headings, NameWhatServed) {
  provision_active_sets();
  const Outcome r = run_in_tree(GetParam().args);
  EXPECT_EQ(r.status, 0) << r.err;
  // Cuts stdout after its first newline. If there is no newline, find() gives npos, npos + 1 wraps
  // to 0 and the cut text is empty, so a heading that is not ended also fails the comparison.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), GetParam().out) << r.err;
}

// ", the active set" appears only where the set came from the provisioned value; with --set or
// --set-name the caller chose it and the heading ends after the name. Channel 99 is answered as
// channel 1 and the heading gives both numbers. The list adds its count, 13, the length of
// kSet1Channel1.
INSTANTIATE_TEST_SUITE_P(
    Tool, Headings,
    ::testing::Values(
        QueryCase{"ActiveSet", {"max"}, "channel 1, set 1 (Default), the active set\n"},
        QueryCase{"ActiveSetOfSource1", {"min", "-c", "2"},
                  "channel 2, set 2 (Panorama), the active set\n"},
        QueryCase{"SetNumber", {"max", "--set", "3"}, "channel 1, set 3 (Corridor)\n"},
        QueryCase{"SetName", {"max", "--set-name", "Corridor", "-c", "2"},
                  "channel 2, set 3 (Corridor)\n"},
        QueryCase{"ChannelOutsideTheConfiguration", {"list", "--channel", "99"},
                  "channel 1 (channel 99 is not configured), set 1 (Default), the active set: "
                  "13 entries\n"},
        QueryCase{"DefaultOfSet", {"default", "--set", "2"}, "channel 1, set 2 (Panorama)\n"},
        QueryCase{"Analytics", {"analytics", "-p", "1000", "-c", "2"},
                  "channel 2, set 2 (Panorama), the active set\n"},
        QueryCase{"Motion", {"motion"}, "channel 1, set 1 (Default), the active set\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DeviceTest, ActiveSetThatDoesNotLoadIsNamedAsTheFallbacksReason) {
  // The order of the next three steps matters: "provision allowed" looks the identity up in
  // sets.conf, and "provision sets" judges each set by the allowed sets stored before it.
  set_hardware_identity("VC4200-DUAL-IR");  // sets 1 and 3
  ASSERT_EQ(run_in_tree({"-q", "provision", "allowed"}).status, 0);
  // Status 1 does not mean that nothing was stored. Both values are written, and the queries below
  // depend on finding them: set 2 exists but is not allowed for this identity, and set 5 is not in
  // resolution.conf.
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "2,5"}).status, 1);  // neither serves
  struct Case {
    const char *channel;
    const char *heading;
  };
  for (const Case &c :
       {Case{"1", "channel 1, set 1 (Default), the fallback (the active set 2 (Panorama) is not "
                  "allowed on this hardware: the allowed sets are 1,3)\n"},
        // Only allowed sets are read, but one that resolution.conf does not have is named as
        // such, not as not allowed.
        Case{"2", "channel 2, set 1 (Default), the fallback (the active set 5 does not exist "
                  "in resolution.conf)\n"}}) {
    const Outcome r = run_in_tree({"max", "-c", c.channel});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.heading);
    // The heading on stdout does not replace the library's own warning, which still has to reach
    // stderr when -q is not given.
    EXPECT_THAT(r.err, HasSubstr("warning: invalid resolution set"));
  }
}

// `default --set` answers as the default query does while the set serves: the entry the
// configured name selects, or the first entry with the configured name beside it (JSON: the
// configured name, and the entry that answers).
TEST_F(ToolTest, DefaultOfASetAnswersAsTheQueryAndNamesWhatIsConfigured) {
  // Both sets offer the same two resolutions and differ in Default. Set 1's 1280x720 is among its
  // entries and is selected; set 2's 640x480 is not, so the query answers with the first entry,
  // 1920x1080, and the configured name is shown beside it.
  write("usr/share/resolutions/resolution.conf",
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=2\n"
        "MultiCaptureModesSupported=false\n"
        "[ResolutionSet1]\nName=A\nDefault=1280x720\nResolutions=1920x1080,1280x720\n"
        "HiddenResolutions=\n"
        "[ResolutionSet2]\nName=B\nDefault=640x480\nResolutions=1920x1080,1280x720\n"
        "HiddenResolutions=\n");
  struct Case {
    const char *set;
    const char *text;
    const char *answer;  // the --no-header answer
  };
  for (const Case &c :
       {Case{"1", "channel 1, set 1 (A)\n1280x720 1280x720 16:9 flags 0x10\n", "1280x720"},
        Case{"2", "channel 1, set 2 (B)\n1920x1080 1920x1080 16:9 flags 0x10 (configured: 640x480)\n",
             "1920x1080"}}) {
    SCOPED_TRACE(c.set);
    const Outcome r = run_in_tree({"default", "--set", c.set});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.text);
    // --no-header drops the heading and also the details after the name: for set 2 the line is
    // just 1920x1080, without the size, the flags or the configured name.
    EXPECT_EQ(run_in_tree({"--no-header", "default", "--set", c.set}).out,
              std::string(c.answer) + "\n");
    const Outcome j = run_in_tree({"--json", "default", "--set", c.set});
    // doc holds the parsed document for as long as o and the objects below it are in use. It has
    // to stay a variable of its own, outliving every pointer that is taken out of it.
    JsonNodePtr doc = parse_json(j.out);
    JsonObject *o = object(doc.get());
    // "name" is what the set configures and "entry" what answers, so for set 2 the two differ:
    // 640x480 against 1920x1080. The first character of the set's text is enough to tell the cases
    // apart, since the numbers have one digit.
    EXPECT_EQ(member_string(o, "name"), *c.set == '1' ? "1280x720" : "640x480");
    EXPECT_EQ(member_string(member_object(o, "entry"), "name"), c.answer);
  }
}

TEST_F(DeviceTest, DefaultOfASetThatDoesNotExistFails) {
  provision_active_sets();
  struct Case {
    const char *set;
    const char *message;
  };
  // 4 is a possible set number that this configuration does not have, while 12 lies beyond the 1
  // to 9 that can exist at all. Both end with status 1, because --set accepts every number from 1
  // up on the command line; only 0, negative numbers and non-numbers are wrong usage with status
  // 2.
  for (const Case &c : {Case{"4", "set 4 does not exist in resolution.conf"},
                        Case{"12", "set 12 does not exist: sets are 1 to 9"}}) {
    const Outcome r = run_in_tree({"default", "--set", c.set});
    EXPECT_EQ(r.status, 1) << c.set;
    EXPECT_EQ(r.out, "") << c.set;
    EXPECT_THAT(r.err, HasSubstr(std::string("resolutionctl: ") + c.message));

    // In JSON mode stdout is no longer empty on failure: it holds the error object. Its "error" is
    // the bare message, without the program's name that stderr puts in front, and "exit_status"
    // repeats the status of the process.
    const Outcome j = run_in_tree({"--json", "default", "--set", c.set});
    EXPECT_EQ(j.status, 1) << c.set;
    JsonNodePtr doc = parse_json(j.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_string(o, "error"), c.message);
    EXPECT_EQ(member_int(o, "exit_status"), 1);
  }
}

// With --json, before or after the subcommand, an error is a JSON object on stdout with the
// library's messages.
TEST_F(ToolTest, ErrorsInJsonModeAreAJsonObjectOnStdout) {
  // MultiCaptureModesSupported is left out, which makes the library's initialization fail. The two
  // wrong command lines below still have to end with 2, while "status" gets as far as the library
  // and ends with 1.
  write("usr/share/resolutions/resolution.conf",
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *error;    // part of "error"
    const char *message;  // one of "messages", or nullptr
  };
  for (const Case &c :
       {Case{{"--json", "list", "--channel", "0"}, 2, "--channel takes a number of 1 or more",
             nullptr},
        Case{{"max", "--json", "--set", "x"}, 2, "--set: 'x' is not an integer", nullptr},
        Case{{"--json", "status"}, 1, "no usable resolution set", "init failed!"}}) {
    const Outcome r = run_in_tree(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    ASSERT_NE(o, nullptr);
    EXPECT_THAT(member_string(o, "error"), HasSubstr(c.error));
    EXPECT_EQ(member_int(o, "exit_status"), c.status);
    JsonArray *messages = member_array(o, "messages");
    ASSERT_NE(messages, nullptr);
    // Where no message is expected the search counts as successful from the start. Otherwise one
    // message with the exact text has to be found, at any position, because the library may log
    // several before it gives up.
    bool found = c.message == nullptr;
    for (guint i = 0; i < json_array_get_length(messages); ++i)
      if (member_string(json_array_get_object_element(messages, i), "text") ==
          (c.message ? c.message : ""))
        found = true;
    EXPECT_TRUE(found) << r.out;
  }
}

// Each set maps channels by its own number of capture modes: channel 2 is configured in a
// set of two capture modes and answered as channel 1 by a set of one.
TEST_F(ToolTest, HeadingNamesTheChannelThatEachSetAnswers) {
  // A semicolon separates the capture modes. Set 1 gives 1280x720 to channel 1 and 640x480 to
  // channel 2, and its HiddenResolutions of a lone semicolon is two empty lists; set 2 has a
  // single list for channel 1.
  write("usr/share/resolutions/resolution.conf",
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=2\n"
        "MultiCaptureModesSupported=false\n"
        "[ResolutionSet1]\nName=Two\nDefault=1280x720;640x480\n"
        "Resolutions=1280x720;640x480\nHiddenResolutions=;\n"
        "[ResolutionSet2]\nName=One\nDefault=1920x1080\nResolutions=1920x1080\n"
        "HiddenResolutions=\n");
  struct Case {
    std::vector<std::string> args;
    const char *out;
  };
  // The same channel 2 is asked of both sets. Set 1 has it and answers 640x480; set 2 has one
  // capture mode, so it answers from its only list and the heading says that channel 2 is not
  // configured. A channel check made once for the whole configuration would get one of the two
  // wrong.
  for (const Case &c :
       {Case{{"max", "-c", "2", "--set", "1"}, "channel 2, set 1 (Two)\n640x480 640x480 4:3 flags 0x4\n"},
        Case{{"max", "-c", "2", "--set", "2"},
             "channel 1 (channel 2 is not configured), set 2 (One)\n"
             "1920x1080 1920x1080 16:9 flags 0x10\n"}}) {
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run_in_tree(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(ToolTest, OneEntryIsCountedInTheSingular) {
  write("usr/share/resolutions/resolution.conf",
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
        "MultiCaptureModesSupported=false\n"
        "[ResolutionSet1]\nName=One\nDefault=1280x720\nResolutions=1280x720\n"
        "HiddenResolutions=\n");
  // --set 1 keeps the heading short: nothing is provisioned here, and without it the heading would
  // go on about the fallback before it reached the count.
  const Outcome r = run_in_tree({"-q", "list", "--set", "1"});
  EXPECT_THAT(r.out, HasSubstr("channel 1, set 1 (One): 1 entry\n"));
}

// Source 1 is on set 2, so --set 1 shows that the request overrides the active set while the
// channel still picks the 4:3 list. The whole table is compared, which fixes the order, the column
// widths and the aliases: QXGA is a row of its own with the size of 2048x1536, and hidden.
TEST_F(DeviceTest, ListShowsEveryEntryWithSizeAspectFlagsAndHidden) {
  provision_active_sets();
  const Outcome r = run_in_tree({"list", "--channel", "2", "--set", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "channel 2, set 1 (Default): 16 entries\n"
            "NAME       SIZE       ASPECT  FLAGS      HIDDEN\n"
            "2592x1944  2592x1944  4:3     0x4        no\n"
            "2560x1920  2560x1920  4:3     0x4        yes\n"
            "2048x1536  2048x1536  4:3     0x4        no\n"
            "QXGA       2048x1536  4:3     0x4        yes\n"
            "1920x1440  1920x1440  4:3     0x4        yes\n"
            "1600x1200  1600x1200  4:3     0x4        no\n"
            "UXGA       1600x1200  4:3     0x4        yes\n"
            "1280x960   1280x960   4:3     0x4        no\n"
            "1024x768   1024x768   4:3     0x4        no\n"
            "XGA        1024x768   4:3     0x4        yes\n"
            "800x600    800x600    4:3     0x4        no\n"
            "SVGA       800x600    4:3     0x4        yes\n"
            "640x480    640x480    4:3     0x4        no\n"
            "VGA        640x480    4:3     0x4        yes\n"
            "480x360    480x360    4:3     0x4        yes\n"
            "320x240    320x240    4:3     0x4        no\n");
}

TEST_F(DeviceTest, ListJsonCarriesEveryEntry) {
  provision_active_sets();
  const Outcome r = run_in_tree({"--json", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  JsonNodePtr doc = parse_json(r.out);
  JsonObject *o = object(doc.get());
  ASSERT_NE(o, nullptr);
  // "served" describes where the answer came from. Without --set the active set and the serving
  // set agree here, both 1, and "fallback" is false.
  JsonObject *served = member_object(o, "served");
  EXPECT_EQ(member_int(served, "channel"), 1);
  EXPECT_EQ(member_int(served, "set"), 1);
  EXPECT_EQ(member_string(served, "set_name"), "Default");
  EXPECT_EQ(member_int(served, "active_set"), 1);
  EXPECT_FALSE(member_bool(served, "fallback"));
  JsonArray *entries = member_array(o, "entries");
  ASSERT_NE(entries, nullptr);
  // Has to be fatal: the loop uses the same index for the JSON array and for kSet1Channel1, and a
  // longer array would read beyond the end of the vector.
  ASSERT_EQ(json_array_get_length(entries), kSet1Channel1.size());
  for (guint i = 0; i < json_array_get_length(entries); ++i) {
    JsonObject *e = json_array_get_object_element(entries, i);
    EXPECT_EQ(member_string(e, "name"), kSet1Channel1[i].first) << i;
    EXPECT_EQ(member_bool(e, "hidden"), kSet1Channel1[i].second) << i;
    EXPECT_EQ(member_string(e, "aspect"), "16:9") << i;
    // JSON carries the flags as a number, 16, where the text output writes 0x10. All entries of
    // this channel are 16:9, so one value fits every row.
    EXPECT_EQ(member_int(e, "flags"), 0x10) << i;
  }
  // Entry 1 is the alias 4K. Its name holds no size, so width and height are what a reader of the
  // JSON has to go by, and they are those of 3840x2160.
  JsonObject *alias = json_array_get_object_element(entries, 1);
  EXPECT_EQ(member_int(alias, "width"), 3840);
  EXPECT_EQ(member_int(alias, "height"), 2160);
}

TEST_F(DeviceTest, ListOfSetFollowsNoActiveSet) {
  provision_active_sets();
  const Outcome r = run_in_tree({"--json", "list", "-c", "2", "--set", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  JsonNodePtr doc = parse_json(r.out);
  JsonObject *o = object(doc.get());
  JsonObject *served = member_object(o, "served");
  EXPECT_EQ(member_int(served, "set"), 3);
  EXPECT_EQ(member_int(served, "requested_set"), 3);
  // Null and not 2, although source 1 is provisioned with set 2: a request that names its set does
  // not go by the active set, and the JSON must not suggest that it did.
  EXPECT_TRUE(member_is_null(served, "active_set"));
  JsonArray *entries = member_array(o, "entries");
  ASSERT_NE(entries, nullptr);
  std::vector<std::string> names;
  for (guint i = 0; i < json_array_get_length(entries); ++i)
    names.push_back(member_string(json_array_get_object_element(entries, i), "name"));
  EXPECT_EQ(names, (std::vector<std::string>{"1536x2048", "960x1280", "600x800", "480x640"}));
}

TEST_F(DeviceTest, MaxJsonSaysWhetherTheRequestedSetWasUsed) {
  // Has to come before the allowed sets are narrowed to 1 and 3. Afterwards "provision sets 1,2"
  // would exit with 1, because set 2 no longer serves its source, and the helper's own check would
  // fail.
  provision_active_sets();
  set_hardware_identity("VC4200-DUAL-IR");  // sets 1 and 3
  ASSERT_EQ(run_in_tree({"-q", "provision", "allowed"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    bool used;
    gint64 set, width, height;
  };
  // Sets 1 and 3 are allowed. A request for set 3 is served as asked, by number and by name. Set 2
  // exists in resolution.conf, so neither 2 nor "Panorama" is an error; the query falls back to
  // set 1, answers its 3840x2160 and still exits with 0. The JSON is the only part of stdout that
  // tells a script so.
  for (const Case &c : {Case{{"--set", "3"}, true, 3, 1080, 1920},
                        Case{{"--set", "2"}, false, 1, 3840, 2160},
                        Case{{"--set-name", "Corridor", "-c", "2"}, true, 3, 1536, 2048},
                        Case{{"--set-name", "Panorama"}, false, 1, 3840, 2160}}) {
    std::vector<std::string> args = {"--json", "max"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run_in_tree(args);
    ASSERT_EQ(r.status, 0) << r.err;
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    JsonObject *served = member_object(o, "served");
    EXPECT_EQ(member_bool(served, "fallback"), !c.used) << r.out;
    EXPECT_EQ(member_int(served, "set"), c.set) << r.out;
    // "reason" and "fallback" go together: the reason is null exactly when the requested set
    // served, and holds text otherwise.
    EXPECT_EQ(member_is_null(served, "reason"), c.used) << r.out;
    // A size is an object, and the entry has the shape of every entry.
    JsonObject *size = member_object(o, "size");
    EXPECT_EQ(member_int(size, "width"), c.width) << r.out;
    EXPECT_EQ(member_int(size, "height"), c.height) << r.out;
    JsonObject *entry = member_object(o, "entry");
    EXPECT_EQ(member_int(entry, "width"), c.width) << r.out;
    EXPECT_FALSE(member_string(entry, "name").empty());
    // The library tells why it fell back, on stderr.
    EXPECT_EQ(r.err.find("warning: invalid resolution set") != std::string::npos, !c.used)
        << r.err;
  }
}

// Channel 2 belongs to source 1 and so to Panorama, whose sizes are 8:3 (2560 / 960 and 1920 / 720
// are both 8 / 3) with flag 0x80. Each block parses a document of its own, and the braces keep the
// names r, doc and o local to it.
TEST_F(DeviceTest, SingleEntryAnswersInJson) {
  provision_active_sets();
  {
    const Outcome r = run_in_tree({"--json", "default", "-c", "2"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *entry = member_object(object(doc.get()), "entry");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(member_string(entry, "name"), "1920x720");
    EXPECT_EQ(member_string(entry, "aspect"), "8:3");
    EXPECT_EQ(member_int(entry, "flags"), 0x80);
    EXPECT_FALSE(member_bool(entry, "hidden"));
  }
  {
    // With --set the configured name and the same entry shape.
    const Outcome r = run_in_tree({"--json", "default", "--set", "3", "-c", "2"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    // On --set the configured name stands beside the entry. Here both are 1536x2048, because the
    // configured name is among the set's entries;
    // DefaultOfASetAnswersAsTheQueryAndNamesWhatIsConfigured has the case where they differ.
    EXPECT_EQ(member_string(o, "name"), "1536x2048");
    EXPECT_EQ(member_string(member_object(o, "entry"), "aspect"), "3:4");
    EXPECT_EQ(member_int(member_object(o, "served"), "set"), 3);
  }
  {
    const Outcome r = run_in_tree({"--json", "min", "-c", "2"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_string(member_object(o, "entry"), "name"), "640x240");
    EXPECT_EQ(member_int(member_object(o, "served"), "set"), 2);
  }
  {
    const Outcome r = run_in_tree({"--json", "aspect", "-c", "2"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_int(o, "default_flags"), 0x80);
    EXPECT_EQ(member_string(o, "aspect"), "8:3");
    EXPECT_EQ(member_string(member_object(o, "widest"), "name"), "2560x960");
    EXPECT_EQ(member_string(member_object(o, "narrowest"), "name"), "640x240");
  }
  {
    // The option bits come back as a number, 1 for the 0x1 given. The same answer is there twice:
    // as the comma-separated string of the library and split into an array, so that a reader need
    // not split it. All four names have to be in the array, the last being 640x240.
    const Outcome r = run_in_tree({"--json", "string", "-c", "2", "--options", "0x1"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_int(o, "options"), 1);
    EXPECT_EQ(member_string(o, "string"), "2560x960,1920x720,1280x480,640x240");
    JsonArray *names = member_array(o, "names");
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(json_array_get_length(names), 4u);
    EXPECT_STREQ(json_array_get_string_element(names, 3), "640x240");
  }
  {
    const Outcome r = run_in_tree({"--json", "analytics", "--pixels", "100000"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *size = member_object(object(doc.get()), "size");
    EXPECT_EQ(member_int(size, "width"), 424);
    EXPECT_EQ(member_int(size, "height"), 236);
  }
  {
    const Outcome r = run_in_tree({"--json", "motion"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *size = member_object(object(doc.get()), "size");
    EXPECT_EQ(member_int(size, "width"), 80);
    EXPECT_EQ(member_int(size, "height"), 45);
  }
}

// First and last entries hidden: the visible variants differ from the plain ones.
TEST_F(ToolTest, VisibleVariantsSkipHiddenEntries) {
  // The two hidden sizes lie outside the visible ones at both ends. If they were in the middle,
  // max and min would give the same answer with and without --visible, and the test could not tell
  // the variants apart.
  write("usr/share/resolutions/resolution.conf",
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
        "MultiCaptureModesSupported=false\n"
        "[ResolutionSet1]\nName=Edges\nDefault=1280x720\nResolutions=1280x720,640x360\n"
        "HiddenResolutions=1920x1080,320x180\n");
  struct Case {
    std::vector<std::string> args;
    const char *out;
  };
  // Of the four sizes the plain queries give the outermost, 1920x1080 and 320x180, and the visible
  // ones the next inside, 1280x720 and 640x360. Nothing is provisioned, but set 1 is also the
  // fallback, so the case with --set 1 has to agree with the one without.
  for (const Case &c : {Case{{"max"}, "1920x1080\n"},
                        Case{{"max", "--visible"}, "1280x720\n"},
                        Case{{"max", "--visible", "--set", "1"},
                             "1280x720\n"},
                        Case{{"min"}, "320x180\n"},
                        Case{{"min", "--visible"}, "640x360\n"}}) {
    std::vector<std::string> args = {"-q", "--no-header"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run_in_tree(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

// A fallback is an answer and not a failure: the status stays 0, and the heading and stderr carry
// the explanation. Channel 2 is source 1, since sources count from 0, and the library's group for
// it is RESOLUTIONS_IS1. The hint names the command that ends the fallback.
TEST_F(DeviceTest, WithoutProvisioningQueriesFallBackAndSayWhy) {
  const Outcome r = run_in_tree({"max", "-c", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "channel 2, set 1 (Default), the fallback (ACTIVE_SET of source 1 is not "
            "provisioned)\n"
            "2592x1944 2592x1944 4:3 flags 0x4\n");
  EXPECT_THAT(r.err, HasSubstr("err: Could not read resolution parameters."));
  EXPECT_THAT(r.err, HasSubstr("err: Source = 1, group = RESOLUTIONS_IS1"));
  EXPECT_THAT(r.err, HasSubstr("hint: "));
  EXPECT_THAT(r.err, HasSubstr("resolutionctl provision sets"));
}

// --quiet drops the library's messages and the hints; --log-level keeps the messages up to
// a priority.
TEST_F(DeviceTest, QuietAndLogLevelFilterTheLibrarysMessages) {
  struct Case {
    std::vector<std::string> options;
    bool err_shown, info_shown, hint_shown;
  };
  // The hint comes from the tool and not from the library, so --log-level does not touch it; only
  // --quiet removes it. "err" keeps messages of that priority and the more severe ones, which
  // drops the info message, and "crit" drops the err message as well.
  for (const Case &c : {Case{{}, true, true, true},
                        Case{{"--quiet"}, false, false, false},
                        Case{{"--log-level", "err"}, true, false, true},
                        Case{{"--log-level", "crit"}, false, false, true}}) {
    std::vector<std::string> args = c.options;
    args.push_back("max");
    // A query on a device without provisioned sets gives the err message and the hint, and
    // provisioning two sources further down gives the info message. Together the two commands
    // cover the three columns.
    Outcome r = run_in_tree(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("err: Could not read resolution parameters.") != std::string::npos,
              c.err_shown) << r.err;
    EXPECT_EQ(r.err.find("hint: ") != std::string::npos, c.hint_shown) << r.err;
    args = c.options;
    args.insert(args.end(), {"provision", "sets", "1,1"});
    r = run_in_tree(args);
    EXPECT_EQ(r.err.find("info: Added capture mode for 2 sources") != std::string::npos,
              c.info_shown) << r.err;
    // The provisioning just done would answer the next round's query without a fallback, and then
    // neither the err message nor the hint would appear. Each round has to start with no status
    // cache.
    remove_status_cache();
  }
  EXPECT_EQ(run_in_tree({"--log-level", "loud", "max"}).status, 2);
}

TEST_F(ToolTest, FailedInitializationShowsTheReasonsAndExitsOne) {
  write("usr/share/resolutions/resolution.conf",
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n");
  // Even status ends with 1 here and not with 3: its 3 is for a library that works but serves a
  // source something else than was provisioned. stderr has the library's reasons and then the
  // tool's own closing line.
  for (const char *command : {"list", "status", "motion"}) {
    const Outcome r = run_in_tree({command});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_THAT(r.err, HasSubstr("err: Failed to read MultiCaptureModesSupported:")) << command;
    EXPECT_THAT(r.err, HasSubstr("err: init failed!")) << command;
    EXPECT_THAT(r.err, HasSubstr("resolutionctl: the library found no usable resolution set"))
        << command;
  }
}

// ---- status and provisioning ------------------------------------------------------------

TEST_F(DeviceTest, StatusBeforeAndAfterProvisioning) {
  const Outcome before = run_in_tree({"status"});
  // Like `systemctl is-active`: 3 while a source is not served what was provisioned.
  EXPECT_EQ(before.status, 3) << before.err;
  // Compared as a whole, so that a change in any line shows up here. Both sources fall back to set
  // 1 for want of an ACTIVE_SET, every set is loaded because no allowed sets are stored, and the
  // status cache is named as not existing: asking for the status must not create it.
  EXPECT_EQ(before.out,
            "initialized:    yes\n"
            "mode:           resolution sets\n"
            "image sources:  2\n"
            "capture modes:  2\n"
            "sets:\n"
            "  1  Default: loaded, 2 capture modes\n"
            "  2  Panorama: loaded, 2 capture modes\n"
            "  3  Corridor: loaded, 2 capture modes\n"
            "allowed sets:   unset (not provisioned; every set is loaded)\n"
            "image sources:\n"
            "  source 0: ACTIVE_SET unset, served set 1 (Default) as fallback: ACTIVE_SET of "
            "source 0 is not provisioned\n"
            "  source 1: ACTIVE_SET unset, served set 1 (Default) as fallback: ACTIVE_SET of "
            "source 1 is not provisioned\n"
            "status cache:   " + cache() + " (does not exist)\n"
            "ready:          no\n"
            "not served as provisioned: an image source falls back (see above)\n");

  set_hardware_identity("VC4200-DUAL-IR");
  // The allowed sets go first, so that "3,1" is judged against 1 and 3 and both commands can
  // succeed.
  ASSERT_EQ(run_in_tree({"provision", "allowed"}).status, 0);
  ASSERT_EQ(run_in_tree({"provision", "sets", "3,1"}).status, 0);
  const Outcome after = run_in_tree({"status"});
  EXPECT_EQ(after.status, 0) << after.err;
  // Set 2 is gone from the list of sets, as only allowed sets are loaded. ACTIVE_SET holds the set
  // number less one, and the line shows both: 2 for set 3 and 0 for set 1.
  EXPECT_THAT(after.out, HasSubstr("sets:\n"
                                   "  1  Default: loaded, 2 capture modes\n"
                                   "  3  Corridor: loaded, 2 capture modes\n"
                                   "allowed sets:   1,3\n"
                                   "image sources:\n"
                                   "  source 0: ACTIVE_SET 2 (set 3), served set 3 (Corridor)\n"
                                   "  source 1: ACTIVE_SET 0 (set 1), served set 1 (Default)\n"
                                   "status cache:   " + cache() + "\n"
                                   "ready:          yes\n"));
}

// What `provision sets` accepts and `status` then finds: a provisioned set that does not
// load is named per source, with the reason, and fails the status.
TEST_F(DeviceTest, StatusSaysWhichSetEachSourceIsServedAndWhy) {
  struct Case {
    const char *hwid;  // nullptr: allowed sets not provisioned
    const char *sets;
    const char *warning;  // part of provision's stderr
    const char *source0;  // status line of source 0
    int status;
  };
  // Three ways for a written set to end up. Set 5 is within the numbers that can be stored but not
  // in resolution.conf; set 2 exists but is not allowed for the IR identity; for the identity that
  // allows 1, 2 and 3 the same set 2 serves. In the first two source 0 gets set 1, and status
  // exits with 3.
  for (const Case &c : {
           Case{nullptr, "5,5", "warning: source 0: the active set 5 does not exist in resolution.conf",
                "  source 0: ACTIVE_SET 4 (set 5), served set 1 (Default) as fallback: the "
                "active set 5 does not exist in resolution.conf\n",
                3},
           Case{"VC4200-DUAL-IR", "2,1",
                "warning: source 0: the active set 2 (Panorama) is not allowed on this "
                "hardware: the allowed sets are 1,3",
                "  source 0: ACTIVE_SET 1 (set 2), served set 1 (Default) as fallback: the "
                "active set 2 (Panorama) is not allowed on this hardware: the allowed sets are "
                "1,3\n",
                3},
           Case{"VC4200-DUAL", "2,1", nullptr,
                "  source 0: ACTIVE_SET 1 (set 2), served set 2 (Panorama)\n", 0},
       }) {
    // The allowed sets live in the status cache too, so what one case stored would decide the
    // next. A case without an identity needs the cache empty to mean "not provisioned".
    remove_status_cache();
    if (c.hwid) {
      set_hardware_identity(c.hwid);
      ASSERT_EQ(run_in_tree({"-q", "provision", "allowed"}).status, 0);
    }
    // Written all the same, but a set that does not serve its source is a failure.
    const Outcome p = run_in_tree({"provision", "sets", c.sets});
    EXPECT_EQ(p.status, c.warning ? 1 : 0) << p.err;
    if (c.warning) {
      EXPECT_THAT(p.err, HasSubstr(c.warning));
      EXPECT_THAT(p.out, HasSubstr("failed: written, but not every source is served the set "
                                   "written for it"));
      // Writes the same list a second time, now for the JSON. The outcome has to repeat, and "ok"
      // is false although the values were written: it says whether the sources are served as asked
      // and not only whether the write worked.
      const Outcome j = run_in_tree({"-q", "--json", "provision", "sets", c.sets});
      EXPECT_EQ(j.status, 1);
      EXPECT_FALSE(member_bool(object(parse_json(j.out).get()), "ok"));
    } else {
      // Looks for the tool's own prefix only; messages that the library logs on stderr do not fail
      // the case.
      EXPECT_EQ(p.err.find("resolutionctl: warning"), std::string::npos) << p.err;
    }
    // A separate process reads back what provisioning left, so this also shows that the values
    // were stored and not only reported.
    const Outcome r = run_in_tree({"-q", "status"});
    EXPECT_EQ(r.status, c.status) << c.sets << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.source0));
  }
}

// Fewer items than sources is accepted with a warning and status 0, because the sources that were
// given are served as asked. The other source stays as it was, and status reports that with its 3.
// The opposite case, more items than sources, is refused in the next test.
TEST_F(DeviceTest, ProvisionSetsWarnsWhenTheCountDiffersFromTheImageSources) {
  const Outcome r = run_in_tree({"provision", "sets", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("resolutionctl: warning: 1 set given for 2 image sources"));
  const Outcome j = run_in_tree({"-q", "--json", "provision", "sets", "1"});
  JsonNodePtr doc = parse_json(j.out);
  JsonArray *warnings = member_array(object(doc.get()), "warnings");
  ASSERT_NE(warnings, nullptr);
  // Fatal, because the element is read by index right after it.
  ASSERT_EQ(json_array_get_length(warnings), 1u);
  EXPECT_THAT(json_array_get_string_element(warnings, 0), HasSubstr("1 set given"));
}

// More items than the configuration counts image sources would write a record that no query
// reads and that nothing removes: wrong usage, and nothing is written. A configuration of one
// capture mode counts one image source whatever le-framework.conf says.
TEST_F(DeviceTest, ProvisionSetsRefusesMoreItemsThanImageSources) {
  struct Case {
    bool one_capture_mode;  // MultiCaptureModesSupported=false
    std::vector<std::string> items;
    const char *message;
  };
  // The example device counts two image sources, so three items are too many, with set numbers as
  // well as with --raw. In the last message the space after "source" is needed: without it "image
  // sources" would match too and the singular would go unchecked.
  for (const Case &c :
       {Case{false, {"1,2,3"}, "set list: 3 items for 2 image sources that the configuration "
                               "counts"},
        Case{false, {"--raw", "0,0,0,0"}, "4 items for 2 image sources"},
        Case{true, {"1,1"}, "2 items for 1 image source "}}) {
    SCOPED_TRACE(c.message);
    remove_status_cache();
    // This replaces the tree's resolution.conf, and no later round puts the old one back. The case
    // with one capture mode therefore has to stay last in the list.
    if (c.one_capture_mode)
      write(kRC, "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
                 "MultiCaptureModesSupported=false\n[ResolutionSet1]\nName=A\n"
                 "Default=1280x720\nResolutions=1280x720\nHiddenResolutions=\n");
    std::vector<std::string> args = {"provision", "sets"};
    args.insert(args.end(), c.items.begin(), c.items.end());
    const Outcome r = run_in_tree(args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
    // Nothing was written: the first source is still not provisioned.
    EXPECT_THAT(run_in_tree({"-q", "status"}).out, HasSubstr("source 0: ACTIVE_SET unset"));
  }
}

TEST_F(DeviceTest, ProvisionSetsTakesSetNames) {
  // Names and numbers may be mixed in one list, and the blank after the comma belongs to neither
  // item. Corridor is set 3 and is stored as 2; set 2 is stored as 1.
  const Outcome r = run_in_tree({"-q", "provision", "sets", "Corridor, 2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "source 0: set 3 (Corridor), ACTIVE_SET 2\n"
            "source 1: set 2 (Panorama), ACTIVE_SET 1\n"
            "written\n");
  const Outcome unknown = run_in_tree({"-q", "provision", "sets", "1,Night"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_THAT(unknown.err, HasSubstr("set list: no set of resolution.conf is named Night"));
}

// An unusable status cache is named as such, not shown as "unset".
TEST_F(DeviceTest, StatusSaysWhenTheStatusCacheCannotBeRead) {
  // From here on the cache's path leads to something that cannot be opened as a folder, and status
  // gives the system's "Not a directory" for it. The fallback's reason has to be this problem and
  // not "not provisioned", which would send the reader to a provisioning that cannot work.
  break_status_cache();
  const Outcome r = run_in_tree({"-q", "status"});
  EXPECT_EQ(r.status, 3);
  EXPECT_THAT(r.out, HasSubstr("allowed sets:   unset (the status cache cannot be read ("));
  EXPECT_THAT(r.out, HasSubstr("as fallback: the status cache cannot be read ("));
  EXPECT_THAT(r.out, HasSubstr("status cache:   " + cache() + " (Not a directory)\n"));
  const Outcome j = run_in_tree({"-q", "--json", "status"});
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  // The problem has a member of its own, so a script can tell it from allowed sets that were
  // simply not stored.
  EXPECT_THAT(member_string(o, "allowed_sets_error"), HasSubstr("cannot be read"));
  EXPECT_FALSE(member_bool(o, "served_as_provisioned"));
}

// A folder that refuses writes reads as an empty status cache; status names it. Root writes to
// any folder: as root the tool runs as a user without root's rights.
TEST_F(DeviceTest, StatusNamesAStatusCacheThatCannotBeWritten) {
  // Mode 0500 lets the owner list and enter the folder but not create anything in it, so there is
  // nothing to read and no way to write.
  ASSERT_EQ(g_mkdir_with_parents(cache().c_str(), 0500), 0);
  std::string refused;
  // Gives --root itself because run_as_other_user() and run() get a complete command line here.
  // When the tests run as root the tool is started as another user, and a reason why that was not
  // possible is left in refused.
  const auto status = [&](const std::vector<std::string> &options) {
    std::vector<std::string> args = {"--root", tree(), "-q", "status"};
    args.insert(args.end(), options.begin(), options.end());
    return getuid() == 0 ? run_as_other_user(args, &refused) : run(args);
  };
  const Outcome r = status({});
  // Can only be asked after the first run, which is what fills refused. The test is then skipped
  // and not failed, since nothing was learned about the tool.
  if (!refused.empty()) GTEST_SKIP() << refused;
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(r.out, HasSubstr("status cache:   " + cache() + " (not writable: "));
  const Outcome j = status({"--json"});
  JsonNodePtr doc = parse_json(j.out);
  EXPECT_THAT(member_string(member_object(object(doc.get()), "status_cache"), "problem"),
              HasSubstr("not writable"));
  g_chmod(cache().c_str(), 0700);
}

TEST_F(DeviceTest, StatusJson) {
  // This identity allows set 1 only, so the JSON below has one allowed set and one entry in
  // "sets".
  set_hardware_identity("VC4100-MINI");
  ASSERT_EQ(run_in_tree({"provision", "allowed"}).status, 0);
  // One item for two sources: source 0 is provisioned and source 1 is not, so a single document
  // shows both kinds of source.
  ASSERT_EQ(run_in_tree({"provision", "sets", "1"}).status, 0);
  const Outcome r = run_in_tree({"status", "--json"});
  EXPECT_EQ(r.status, 3) << r.err;  // source 1 has no ACTIVE_SET
  JsonNodePtr doc = parse_json(r.out);
  JsonObject *o = object(doc.get());
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(member_bool(o, "initialized"));
  EXPECT_EQ(member_string(o, "mode"), "resolution sets");
  EXPECT_EQ(member_int(o, "image_sources"), 2);
  JsonArray *allowed = member_array(o, "allowed_sets");
  ASSERT_NE(allowed, nullptr);
  ASSERT_EQ(json_array_get_length(allowed), 1u);
  EXPECT_EQ(json_array_get_int_element(allowed, 0), 1);
  // "ready" and "served_as_provisioned" answer different questions. Here the first is true while
  // source 1 still falls back, so a reader who wants to know whether each source gets its own set
  // has to look at the second, which also decides the exit status of 3.
  EXPECT_TRUE(member_bool(o, "ready"));
  EXPECT_FALSE(member_bool(o, "served_as_provisioned"));
  JsonArray *sets = member_array(o, "sets");
  ASSERT_NE(sets, nullptr);
  ASSERT_EQ(json_array_get_length(sets), 1u);
  JsonObject *set = json_array_get_object_element(sets, 0);
  EXPECT_EQ(member_int(set, "number"), 1);
  EXPECT_EQ(member_string(set, "name"), "Default");
  EXPECT_TRUE(member_bool(set, "loaded"));
  EXPECT_EQ(member_int(set, "capture_modes"), 2);
  JsonArray *sources = member_array(o, "sources");
  ASSERT_NE(sources, nullptr);
  ASSERT_EQ(json_array_get_length(sources), 2u);
  JsonObject *source0 = json_array_get_object_element(sources, 0);
  // "active_set" is the number that people use, counted from 1, and "active_set_value" the stored
  // one, counted from 0. For a source without a stored value "active_set" is null and not 0.
  EXPECT_EQ(member_int(source0, "active_set"), 1);
  EXPECT_EQ(member_int(source0, "active_set_value"), 0);
  EXPECT_EQ(member_int(source0, "served_set"), 1);
  EXPECT_FALSE(member_bool(source0, "fallback"));
  JsonObject *source1 = json_array_get_object_element(sources, 1);
  EXPECT_TRUE(member_is_null(source1, "active_set"));
  EXPECT_TRUE(member_bool(source1, "fallback"));
  EXPECT_THAT(member_string(source1, "reason"), HasSubstr("not provisioned"));
}

TEST_F(DeviceTest, ProvisionAllowedByHardwareIdentity) {
  struct Case {
    const char *hwid;
    const char *out;
    std::vector<gint64> json;
  };
  // The stored value comes from the sets.conf entry of the identity. An identity without an entry
  // gets an empty value, which means all sets: the JSON array is empty and "ok" stays true,
  // because sets.conf was read and simply has nothing for it. An empty array must not be read as
  // "no set allowed".
  for (const Case &c :
       {Case{"VC4200-DUAL", "allowed sets: 1,2,3\n", {1, 2, 3}},
        Case{"VC4200-DUAL-IR", "allowed sets: 1,3\n", {1, 3}},
        Case{"UNKNOWN-HW", "allowed sets: all (empty value: sets.conf has no entry for this "
                           "identity)\n", {}}}) {
    // Each round overwrites the identity and then stores the allowed sets anew, so the results do
    // not depend on the round before and the cache is not removed in between.
    set_hardware_identity(c.hwid);
    const Outcome r = run_in_tree({"provision", "allowed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.hwid;
    const Outcome j = run_in_tree({"--json", "provision", "allowed"});
    JsonNodePtr doc = parse_json(j.out);
    JsonObject *o = object(doc.get());
    JsonArray *allowed = member_array(o, "allowed_sets");
    ASSERT_NE(allowed, nullptr);
    std::vector<gint64> numbers;
    for (guint i = 0; i < json_array_get_length(allowed); ++i)
      numbers.push_back(json_array_get_int_element(allowed, i));
    EXPECT_EQ(numbers, c.json) << c.hwid;
    EXPECT_EQ(member_string(o, "identity"), c.hwid);
    EXPECT_TRUE(member_bool(o, "ok"));
  }
}

// A value that the device does not take as written is no success: with CR LF line ends the
// carriage return stays part of the entry's value and its last item allows no set; an item
// with a blank names none either. The failure names the item (and the CR).
TEST_F(DeviceTest, ProvisionAllowedFailsForItemsThatNameNoSet) {
  struct Case {
    const char *sets_conf;
    const char *failure;
  };
  set_hardware_identity("VC4200-DUAL");
  // In the first file the value of the identity's entry is "1,2,3" and a carriage return, so
  // splitting at the commas gives 1, 2 and "3\r"; the message shows the last byte as \x0d and adds
  // where it comes from. In the second the item after the comma is " 2" with its blank. Set lists
  // on the command line do accept that blank, stored values do not.
  for (const Case &c :
       {Case{"# sets\r\nVC4200-DUAL=1,2,3\r\nVC4100-MINI=1\r\n",
             "failed: the stored value's item '3\\x0d' names no set: sets.conf has CR LF line "
             "ends"},
        Case{"VC4200-DUAL=1, 2\n", "failed: the stored value's item ' 2' names no set"}}) {
    SCOPED_TRACE(c.failure);
    write(kSC, c.sets_conf);
    const Outcome r = run_in_tree({"provision", "allowed"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.failure));
    const Outcome j = run_in_tree({"--json", "provision", "allowed"});
    EXPECT_EQ(j.status, 1);
    JsonNodePtr doc = parse_json(j.out);
    EXPECT_FALSE(member_bool(object(doc.get()), "ok"));
    EXPECT_THAT(member_string(object(doc.get()), "value_error"), HasSubstr("names no set"));
  }
}

// When the hardware's entry cannot be looked up in sets.conf, every set is stored: the
// output says why and what the device then allows, and the status and "ok" say it failed.
// An identity whose entry is empty or missing gets every set as well, and is told apart.
TEST_F(DeviceTest, ProvisionAllowedSaysWhatBecameOfSetsConf) {
  struct Case {
    const char *name;
    // Puts sets.conf into the state under test. It runs after the tree has been copied, since the
    // copy brings the ordinary sets.conf back.
    std::function<void()> arrange;
    std::string out;         // part of stdout
    const char *json_error;  // part of "sets_conf_error", or nullptr for null
  };
  const std::string path = tree() + "/" + kSC;
  // The first three leave sets.conf unreadable in different ways and fail the command; the last
  // two can be read and succeed, though all five store the same empty value. The FIFO is there
  // because opening one for reading waits for a writer: a tool that opened it without looking at
  // its type would hang.
  const std::vector<Case> cases = {
      {"Missing", [&] { remove(kSC); },
       "sets.conf does not exist (" + path + ")\nallowed sets: all (empty value)\n"
       "failed: all sets were stored because sets.conf was not read\n",
       "does not exist"},
      {"Folder", [&] { remove(kSC); ASSERT_EQ(g_mkdir(path.c_str(), 0755), 0); },
       "sets.conf cannot be read (" + path + ": Is a directory)\n"
       "allowed sets: all (empty value)\n"
       "failed: all sets were stored because sets.conf was not read\n",
       "Is a directory"},
      {"Fifo", [&] { remove(kSC); ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
       "sets.conf is a FIFO, not a regular file, and is not read (" + path + ")\n",
       "a FIFO"},
      {"EmptyEntry", [&] { write(kSC, "VC4200-DUAL=\n"); },
       "allowed sets: all (empty value: sets.conf's entry for this identity is empty)\n",
       nullptr},
      {"NoEntry", [&] { write(kSC, "VC4200-MINI=1\n"); },
       "allowed sets: all (empty value: sets.conf has no entry for this identity)\n", nullptr},
  };
  // Set once for all cases. The expected messages are about sets.conf and not about the identity,
  // so it has to survive the tree being copied again in every round.
  set_hardware_identity("VC4200-DUAL");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Has to happen before the copy. A folder or a FIFO left at this path would stand in the way
    // of the regular file: the one cannot be written as a file, and writing to the other waits for
    // a reader.
    remove(kSC);  // what the case before left there
    copy_tree(data_dir());
    c.arrange();
    const Outcome r = run_in_tree({"-q", "provision", "allowed"});
    EXPECT_EQ(r.status, c.json_error ? 1 : 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.out));
    const Outcome j = run_in_tree({"-q", "--json", "provision", "allowed"});
    JsonNodePtr doc = parse_json(j.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_bool(o, "ok"), c.json_error == nullptr);
    // The stored value is the same empty text in every case, so it cannot tell success from
    // failure. "ok" and "sets_conf_error" are what a script has to look at.
    EXPECT_EQ(member_string(o, "allowed_sets_value"), "");
    if (c.json_error)
      EXPECT_THAT(member_string(o, "sets_conf_error"), HasSubstr(c.json_error));
    else
      EXPECT_TRUE(member_is_null(o, "sets_conf_error"));
  }
}

// Without a bootblock file every set is allowed, and the output says that the identity
// could not be read rather than only "all".
TEST_F(DeviceTest, ProvisionAllowedSaysWhenTheIdentityCannotBeRead) {
  // All sets are stored for hardware whose identity is unknown: not what it asked for.
  const Outcome r = run_in_tree({"-q", "provision", "allowed"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.out, HasSubstr("the hardware identity cannot be read: "));
  EXPECT_THAT(r.out, HasSubstr("bootblock.conf does not exist\n"));
  EXPECT_THAT(r.out, HasSubstr("allowed sets: all (empty value)\n"
                               "failed: all sets were stored because the identity is unknown\n"));
  // In JSON the identity is null and the cause has a member of its own, "identity_error". An
  // identity that was read but has no entry in sets.conf looks different: there "identity" holds
  // its text and "ok" is true.
  const Outcome j = run_in_tree({"-q", "--json", "provision", "allowed"});
  EXPECT_EQ(j.status, 1);
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  EXPECT_FALSE(member_bool(o, "ok"));
  EXPECT_TRUE(member_is_null(o, "identity"));
  EXPECT_THAT(member_string(o, "identity_error"), HasSubstr("does not exist"));
}

TEST_F(DeviceTest, ProvisionSetsWritesEverySourceAndReportsInvalidSets) {
  // With --raw the numbers are the stored ones, from 0 to 8. Both items are outside that range;
  // the library logs each as invalid, 0 is stored in its place, and the output shows the value
  // given and the value stored. Set 1 then serves both sources, so the status is 0.
  const Outcome r = run_in_tree({"provision", "sets", "--raw", "-1,9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "source 0: set 1 (Default), ACTIVE_SET 0 (-1 is outside 0..8)\n"
            "source 1: set 1 (Default), ACTIVE_SET 0 (9 is outside 0..8)\n"
            "written\n");
  EXPECT_THAT(r.err, HasSubstr("err: invalid resolution set -1 for source 0"));
  EXPECT_THAT(r.err, HasSubstr("err: invalid resolution set 9 for source 1"));
  // 8 is the last value in range and is stored as it is, but it stands for set 9, which this
  // device does not have. Unlike the -1 and 9 above it is not replaced by 0, so the source is left
  // to the fallback and the command exits with 1.
  const Outcome beyond = run_in_tree({"provision", "sets", "--raw", "0,8"});
  EXPECT_EQ(beyond.status, 1) << beyond.err;
  EXPECT_THAT(beyond.out, HasSubstr("source 1: set 9, ACTIVE_SET 8\n"));
  EXPECT_THAT(beyond.err, HasSubstr("warning: source 1: the active set 9 does not exist in "
                                    "resolution.conf; its queries are served from set 1 "
                                    "(Default)"));

  const Outcome j = run_in_tree({"--json", "provision", "sets", "2,3"});
  EXPECT_EQ(j.status, 0) << j.err;
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  // The library's own return value, 1 when it wrote. In indexing mode it is 0 without that being a
  // failure, which is why "ok" and "indexing_mode" stand beside it.
  EXPECT_EQ(member_int(o, "result"), 1);
  EXPECT_FALSE(member_bool(o, "indexing_mode"));
  EXPECT_TRUE(member_bool(o, "ok"));
  JsonArray *written = member_array(o, "written");
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(json_array_get_length(written), 2u);
  JsonObject *source1 = json_array_get_object_element(written, 1);
  EXPECT_EQ(member_int(source1, "active_set"), 3);
  EXPECT_EQ(member_int(source1, "active_set_value"), 2);
  EXPECT_TRUE(member_bool(source1, "verified"));
  EXPECT_EQ(member_int(source1, "served_set"), 3);
  // The same fact as "served_set" above, now read back from the status cache by another process.
  EXPECT_THAT(run_in_tree({"status"}).out,
              HasSubstr("  source 1: ACTIVE_SET 2 (set 3), served set 3 (Corridor)\n"));
}

TEST_F(DeviceTest, ProvisionFailsWhenTheStatusCacheCannotBeWritten) {
  break_status_cache();
  struct Case {
    std::vector<std::string> args;
    const char *out;
  };
  // The three actions write different records, and each has to notice by itself that the cache is
  // unusable. For "max" only the start of the failure line is fixed.
  for (const Case &c :
       {Case{{"provision", "sets", "1,2"}, "failed: not every source was written\n"},
        Case{{"provision", "max", "1920x1080"}, "failed: "},
        Case{{"provision", "allowed"}, "failed: RESOLUTIONSET was not written"}}) {
    const Outcome r = run_in_tree(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1] << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.out)) << c.args[1];
    EXPECT_THAT(r.err, HasSubstr("Can not create scache group!")) << c.args[1];
  }
}

// Counterpart of DeviceTest for a tree whose resolution.conf configures indexing mode: the sources
// get their lists by a provisioned maximum size and not by a set number.
class IndexingTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    copy_tree(fixture_tree("indexing"));
  }
};

TEST_F(IndexingTest, ProvisionSetsWritesNothingAndSaysSo) {
  const Outcome r = run_in_tree({"provision", "sets", "1,2"});
  // Writing nothing is the right outcome in this mode, so it is no failure; the text on stdout
  // keeps the 0 from being taken for stored sets.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("nothing written: resolution.conf configures indexing mode"));
  const Outcome j = run_in_tree({"--json", "provision", "sets", "1,2"});
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  EXPECT_EQ(member_int(o, "result"), 0);
  EXPECT_TRUE(member_bool(o, "indexing_mode"));
  // "written" is there as an empty array, so a reader can loop over it without asking for the mode
  // first.
  EXPECT_EQ(json_array_get_length(member_array(o, "written")), 0u);
  EXPECT_FALSE(g_file_test(cache().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(IndexingTest, ProvisionedMaximaChooseEachSourcesList) {
  // The sizes are given in the order of the sources. Each has to be a key of maxresolution.conf,
  // since the maximum is what selects the list that the source's queries are answered from.
  const Outcome p = run_in_tree({"provision", "max", "3840x2160,2592x1944"});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, "source 0: maximum 3840x2160\nsource 1: maximum 2592x1944\nwritten\n");

  // Channel 2 is source 1, whose maximum of 2592x1944 selects the 4:3 list; the string begins with
  // that maximum. The default that follows, 1600x1200, is not the first entry, so it comes from
  // the configuration and not from the order.
  const Outcome list = run_in_tree({"--no-header", "string", "-c", "2"});
  EXPECT_EQ(list.out, "2592x1944,2048x1536,1600x1200,1280x960,640x480\n");
  EXPECT_EQ(run_in_tree({"--no-header", "default", "-c", "2"}).out,
            "1600x1200\n");
  // There is no set to name in this mode, so the heading names the source and the maximum that
  // chose its list.
  EXPECT_EQ(run_in_tree({"default"}).out,
            "channel 1, the list of source 0 for maximum 3840x2160\n"
            "1920x1080 1920x1080 16:9 flags 0x10\n");
  const Outcome status = run_in_tree({"--json", "status"});
  JsonNodePtr doc = parse_json(status.out);
  JsonObject *o = object(doc.get());
  EXPECT_EQ(member_string(o, "mode"), "indexing");
  JsonArray *sets = member_array(o, "sets");
  ASSERT_EQ(json_array_get_length(sets), 1u);
  // The lists of indexing mode appear in "sets" as one entry whose name is null, as it has no Name
  // of its own.
  EXPECT_TRUE(member_is_null(json_array_get_object_element(sets, 0), "name"));
}

TEST_F(IndexingTest, ProvisionMaxFailsForASizeWithoutList) {
  // One size has a list and the other has none. A single size without a list is enough for status
  // 1, and the output names that size.
  const Outcome r = run_in_tree({"provision", "max", "3840x2160,100x100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err,
              HasSubstr("crit: 100x100 is missing in /usr/share/resolutions/maxresolution.conf"));
  // The library names the device's path; the tool names the file it read under --root.
  EXPECT_THAT(r.out, HasSubstr("100x100 has no list in " + tree() +
                               "/usr/share/resolutions/maxresolution.conf\n"));
  // With no valid size at all the library's result is 0, as for "provision sets" in indexing mode,
  // but here "ok" is false. The result alone does not tell whether something went wrong.
  const Outcome j = run_in_tree({"--json", "provision", "max", "100x100"});
  EXPECT_EQ(j.status, 1);
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  EXPECT_EQ(member_int(o, "result"), 0);
  EXPECT_FALSE(member_bool(o, "ok"));
}

// The sizes that `provision max` reports without a list are the ones the library logs as
// missing when it writes them: the tool looks each size up as provisioning does, also for a
// width beyond what the records hold (the library keys it by the record's int).
TEST_F(IndexingTest, ProvisionMaxReportsTheSizesTheLibraryFindsMissing) {
  struct Case {
    const char *rows;
    const char *sizes;
    std::vector<std::string> missing;
  };
  // The lookup formats the size from an int and compares text. 3000000000 does not fit into 32
  // bits and becomes 3000000000 - 4294967296 = -1294967296, so the row written with 3000000000 is
  // not found and the row with the negative number is. A leading zero in the key, as in
  // 03840x2160, makes it a different text, so the size has no list.
  const std::vector<Case> cases = {
      {"3840x2160=1920x1080\n", "3840x2160,100x100", {"100x100"}},
      {"3000000000x10=640x360\n", "3000000000x10", {"3000000000x10"}},
      {"-1294967296x10=640x360\n", "3000000000x10", {}},
      {"03840x2160=1920x1080\n", "3840x2160", {"3840x2160"}},
  };
  const std::string file = "/usr/share/resolutions/maxresolution.conf";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rows);
    // write() wants a path without the leading slash, while the messages checked below are built
    // from the tree's path and the slash; one constant serves both.
    write(file.substr(1), std::string("[MaxResolution]\n") + c.rows);
    const Outcome r = run_in_tree({"provision", "max", c.sizes});
    size_t logged = 0;
    // Counts the library's messages by their fixed words, going on one character after each hit.
    // The tool's own report on stdout is then compared with the same list, so a size that only one
    // of the two finds missing fails the case.
    for (size_t at = r.err.find("is missing in"); at != std::string::npos;
         at = r.err.find("is missing in", at + 1))
      ++logged;
    EXPECT_EQ(logged, c.missing.size()) << r.err;
    EXPECT_EQ(r.status, c.missing.empty() ? 0 : 1) << r.err;
    std::string expected;
    for (const std::string &size : c.missing)
      expected += size + " has no list in " + tree() + file + "\n";
    // The lines have to come first on stdout and in the order of the sizes given. For a case with
    // nothing missing this compares two empty strings, which is why the next check asks that no
    // such line exists at all.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    if (c.missing.empty()) {
      EXPECT_THAT(r.out, Not(HasSubstr("has no list")));
    }
  }
}

// A maxresolution.conf key that the linter takes for a size is the key that provisioning
// that size looks up; one it calls never looked up is found for no size.
TEST_F(IndexingTest, TheLinterTakesForASizeKeyWhatProvisioningLooksUp) {
  struct Case {
    const char *key;
    const char *size;  // the size of the key's digits
    bool looked_up;
  };
  const std::string file = "usr/share/resolutions/maxresolution.conf";
  // 2147483647 is the largest int and is found as written; one more turns negative on the way to
  // the lookup, so the key with 2147483648 is not. Keys with a leading zero are not found either,
  // in the width or in the height, because the text that is looked up is formatted from the
  // number.
  for (const Case &c : {Case{"1280x720", "1280x720", true},
                        Case{"2147483647x720", "2147483647x720", true},
                        Case{"2147483648x720", "2147483648x720", false},
                        Case{"01280x720", "1280x720", false},
                        Case{"1280x0720", "1280x720", false}}) {
    SCOPED_TRACE(c.key);
    write(file, std::string("[MaxResolution]\n") + c.key + "=1280x720\n");
    const Outcome p = run_in_tree({"provision", "max", c.size});
    EXPECT_EQ(p.status, c.looked_up ? 0 : 1) << p.err;
    const Outcome check = run_in_tree({"check"});
    // Both programs' views of one key: provisioning succeeds exactly when the linter has no
    // [bad-key] for it. If either changes how it reads a key, the other has to follow.
    EXPECT_EQ(check.out.find("[bad-key]") == std::string::npos, c.looked_up) << check.out;
  }
}


// ---- what the tool reports is what the library does ----------------------------------------

// JSON and HTML are UTF-8 whatever the locale: a set's non-ASCII Name goes into them as it is
// (in reasons and the report's rows as in "set_name"); only a terminal's text is escaped.
TEST_F(DeviceTest, NonAsciiSetNamesAreUtf8InJsonAndHtmlInAnyLocale) {
  // Both names are UTF-8 given byte by byte, and every byte in them is above 0x7f. In an ASCII
  // locale there is thus no part of a name that could be printed unescaped.
  const std::string panorama = "\xd0\x9f\xd0\xb0\xd0\xbd\xd0\xbe\xd1\x80\xd0\xb0\xd0\xbc\xd0\xb0";
  const std::string corridor = "\xd0\x9a\xd0\xbe\xd1\x80\xd0\xb8\xd0\xb4\xd0\xbe\xd1\x80";
  // Set 2 can be loaded and is shown as the active set in the report. Set 3's Default of "1;2"
  // names no sizes, and asking for the set yields a reason that says it was rejected, which is how
  // its name gets into a sentence and not only into a member of its own. With one capture mode
  // there is one source to provision.
  write(kRC, "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=3\n"
             "MultiCaptureModesSupported=false\n"
             "[ResolutionSet1]\nName=First\nDefault=1280x720\nResolutions=1280x720\n"
             "HiddenResolutions=\n"
             "[ResolutionSet2]\nName=" + panorama + "\nDefault=1920x1080\n"
             "Resolutions=1920x1080\nHiddenResolutions=\n"
             "[ResolutionSet3]\nName=" + corridor + "\nDefault=1;2\n"
             "Resolutions=1920x1080\nHiddenResolutions=\n");
  ASSERT_EQ(run_in_tree({"provision", "sets", "2"}).status, 0);
  for (const char *locale : {"C", "POSIX"}) {
    SCOPED_TRACE(locale);
    set_locale(locale);
    const Outcome max = run_in_tree({"--json", "max", "--set", "3"});
    JsonNodePtr doc = parse_json(max.out);
    EXPECT_THAT(member_string(member_object(object(doc.get()), "served"), "reason"),
                HasSubstr("set 3 (" + corridor + ") was rejected"));
    const Outcome report = run_in_tree({"report"});
    ASSERT_EQ(report.status, 0) << report.err;
    // Keeps the report from its account of the sources on, so that the name has to stand there and
    // not just in an earlier part. Without that heading substr() throws and the test fails.
    const std::string now = report.out.substr(report.out.find("Image sources now"));
    EXPECT_THAT(now, HasSubstr("set 2 (" + panorama + ")"));
    EXPECT_THAT(report.out, Not(HasSubstr("\\xd0")));
    const Outcome mistyped = run_in_tree({"--json", "max", "--set-name", panorama + "X"});
    EXPECT_THAT(member_string(object(parse_json(mistyped.out).get()), "error"),
                HasSubstr("no set is named '" + panorama + "X'"));
    // The terminal of this locale shows no UTF-8: there the name is escaped.
    const Outcome text = run_in_tree({"max", "--set", "3"});
    EXPECT_THAT(text.out, HasSubstr("set 3 (\\xd0\\x9a"));
  }
}


// Turns a node into text without line breaks so that whole objects can be compared at once.
// json-glib writes members in the order in which they were added, so a different order counts as a
// difference too. The text from json_to_string() belongs to the caller and is freed after the
// copy; a null node gives "(none)", which is not JSON and cannot be mistaken for a real object.
std::string compact(JsonNode *node) {
  if (node == nullptr) return "(none)";
  gchar *text = json_to_string(node, FALSE);
  std::string copy = text;
  g_free(text);
  return copy;
}

// A served set has one JSON shape, with the same values for the same source, wherever it is
// shown: an answer's "served" (max), a source of status, a source that provision sets wrote,
// a change that monitor prints; and a source's account is the same object in status and in
// monitor's lines (which put the time first).
TEST_F(DeviceTest, AServedSetHasOneJsonShapeInMaxStatusProvisioningAndMonitor) {
  // Two sources in two states: source 0 is given set 2, which is not allowed, and falls back to
  // set 1, while source 1 is served its set 3. The shape is thereby compared with a reason in it
  // and without one.
  set_hardware_identity("VC4200-DUAL-IR");  // sets 1 and 3: source 0 falls back
  ASSERT_EQ(run_in_tree({"-q", "provision", "allowed"}).status, 0);
  const Outcome provision = run_in_tree({"-q", "--json", "provision", "sets", "2,3"});
  const Outcome status = run_in_tree({"-q", "--json", "status"});
  const JsonNodePtr p = parse_json(provision.out), st = parse_json(status.out);
  const auto served_text = [](JsonObject *holder) {
    return compact(json_object_get_member(holder, "served"));
  };
  // Started after the provisioning, so that its first lines describe the finished state: one line
  // for each source, source 0 first. The loop reads one line per round and depends on that order.
  std::unique_ptr<Background> monitor = start_in_tree({"-q", "--json", "monitor"});
  for (guint source = 0; source < 2; ++source) {
    SCOPED_TRACE(source);
    const JsonNodePtr max =
        parse_json(run_in_tree({"-q", "--json", "max", "-c", std::to_string(source + 1)}).out);
    const std::string answer = served_text(object(max.get()));
    // Without this a "served" member that is absent everywhere would pass, since compact() gives
    // the same "(none)" for all of them.
    ASSERT_NE(answer, "(none)");
    JsonObject *status_source =
        json_array_get_object_element(member_array(object(st.get()), "sources"), source);
    EXPECT_EQ(served_text(status_source), answer);
    EXPECT_EQ(served_text(json_array_get_object_element(
                  member_array(object(p.get()), "written"), source)),
              answer);
    const JsonNodePtr change = parse_json(monitor->read_line());
    ASSERT_NE(object(change.get()), nullptr);
    EXPECT_EQ(served_text(object(change.get())), answer);
    EXPECT_FALSE(member_string(object(change.get()), "time").empty());
    // The time is the one member that monitor adds to a source's account. Once it is removed, the
    // rest has to equal the source's object from status, text for text.
    json_object_remove_member(object(change.get()), "time");
    EXPECT_EQ(compact(change.get()),
              compact(json_array_get_element(member_array(object(st.get()), "sources"), source)));
  }
  // Ends the process that would otherwise go on watching. A SIGTERM is its ordinary way to finish,
  // so the status has to be 0.
  EXPECT_EQ(monitor->stop(SIGTERM), 0);
}

// Every size of the JSON output is {"width", "height"} and nothing else: an answer's size,
// an entry's maximum, the sizes that provision max finds without a list.
TEST_F(DeviceTest, ASizeHasOneJsonShapeEverywhere) {
  // Compares the node's full text, so a further member, another order or a number written as a
  // string fails as well. The ASSERT leaves only the lambda, and the test goes on with the next
  // size.
  const auto expect_size = [](JsonNode *node, guint width, guint height) {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(compact(node), "{\"width\":" + std::to_string(width) + ",\"height\":" +
                                 std::to_string(height) + "}");
  };
  const JsonNodePtr max = parse_json(run_in_tree({"-q", "--json", "max"}).out);
  JsonObject *entry = member_object(object(max.get()), "entry");
  ASSERT_NE(entry, nullptr);
  // The expected numbers are taken from the entry in the same answer: the test is about the shape
  // and about the two agreeing, and it does not depend on the sizes of the example device.
  expect_size(json_object_get_member(object(max.get()), "size"),
              static_cast<guint>(member_int(entry, "width")),
              static_cast<guint>(member_int(entry, "height")));
  const JsonNodePtr analytics =
      parse_json(run_in_tree({"-q", "--json", "analytics", "-p", "10000000"}).out);
  JsonNode *size = json_object_get_member(object(analytics.get()), "size");
  ASSERT_NE(size, nullptr);
  // Width and height are read from the very object under test, so the values prove nothing here;
  // what can fail is a member too many, too few or in another place.
  expect_size(size, static_cast<guint>(member_int(json_node_get_object(size), "width")),
              static_cast<guint>(member_int(json_node_get_object(size), "height")));
  const JsonNodePtr missing =
      parse_json(run_in_tree({"-q", "--json", "provision", "max", "123x45"}).out);
  JsonArray *sizes = member_array(object(missing.get()), "missing");
  ASSERT_NE(sizes, nullptr);
  // 123x45 is the only size given and has no list, so there is exactly one element, and this time
  // its numbers are known from the command line.
  ASSERT_EQ(json_array_get_length(sizes), 1u);
  expect_size(json_array_get_element(sizes, 0), 123, 45);
}

}  // namespace
}  // namespace tooltest
