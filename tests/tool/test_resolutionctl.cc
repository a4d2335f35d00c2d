// resolutionctl's subcommands, run as a process against the example device (data/), the
// indexing-mode fixture tree and small trees written by the tests.
//
// The example device: two image sources; set 1 "Default" (16:9 sensor on source 0, 4:3 on
// source 1), set 2 "Panorama", set 3 "Corridor"; sets.conf allows 1,2,3 for VC4200-DUAL and
// 1,3 for VC4200-DUAL-IR.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;

// Channel 1 in set 1 of the example device, in catalogue order: the visible names, the
// hidden ones and the alias "4K" of 3840x2160 (always hidden).
const std::vector<std::pair<std::string, bool>> kSet1Channel1 = {
    {"3840x2160", false}, {"4K", true},       {"2688x1520", true}, {"2560x1440", false},
    {"2304x1296", true},  {"1920x1080", false}, {"1280x720", false}, {"1024x576", false},
    {"960x540", true},    {"800x448", false},  {"640x360", false},  {"480x270", false},
    {"320x180", false}};

class DeviceTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    copy_tree(data_dir());
  }
  // Source 0 uses set 1, source 1 set 2.
  void provision_active_sets() {
    const Outcome r = run_in_tree({"provision", "sets", "0,1"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

// ---- usage -------------------------------------------------------------------------------

struct UsageCase {
  const char *name;
  std::vector<std::string> args;
  const char *message;  // part of the error line on stderr
};

void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }

class UsageErrors : public ToolTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrors, ExitTwoWithMessageOnStderrAndNothingOnStdout) {
  copy_tree(data_dir());
  const Outcome r = run_in_tree(GetParam().args);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.err.rfind("resolutionctl: ", 0), 0u) << r.err;
  EXPECT_THAT(r.err, HasSubstr(GetParam().message));
  EXPECT_THAT(r.err, HasSubstr("--help"));
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Tool, UsageErrors,
    ::testing::Values(
        UsageCase{"NoSubcommand", {}, "no subcommand"},
        UsageCase{"UnknownSubcommand", {"frobnicate"}, "unknown subcommand 'frobnicate'"},
        UsageCase{"UnknownOption", {"list", "--bogus"}, "--bogus"},
        UsageCase{"ChannelNotANumber", {"list", "--channel", "two"}, "--channel"},
        UsageCase{"SetNotANumber", {"max", "--set", "2x"}, "--set: '2x' is not an integer"},
        UsageCase{"SetZero", {"list", "--set", "0"}, "--set takes a set number of 1 or more"},
        UsageCase{"MissingOptionValue", {"list", "--set"}, "--set"},
        UsageCase{"SetAndSetName", {"max", "--set", "1", "--set-name", "Default"}, "exclude"},
        UsageCase{"VisibleWithSetName", {"max", "--visible", "--set-name", "Default"},
                  "--visible cannot be combined with --set-name"},
        UsageCase{"OptionNotOffered", {"list", "--set-name", "Default"}, "--set-name"},
        UsageCase{"MotionHasNoChannel", {"motion", "--channel", "2"}, "--channel"},
        UsageCase{"PixelsMissing", {"analytics"}, "--pixels is required"},
        UsageCase{"PixelsNotANumber", {"analytics", "--pixels", "1e5"}, "--pixels: '1e5'"},
        UsageCase{"OptionsNotANumber", {"string", "--options", "0xZ"}, "--options: '0xZ'"},
        UsageCase{"OptionsNegative", {"string", "--options", "-1"}, "--options: '-1'"},
        UsageCase{"StrayArgument", {"min", "extra"}, "unexpected argument 'extra'"},
        UsageCase{"ProvisionWithoutAction", {"provision"}, "needs an action"},
        UsageCase{"ProvisionUnknownAction", {"provision", "all"}, "unknown provision action"},
        UsageCase{"ProvisionSetsWithoutList", {"provision", "sets"}, "needs a list"},
        UsageCase{"ProvisionSetsBadItem", {"provision", "sets", "0,,1"},
                  "set list: '' is not an integer"},
        UsageCase{"ProvisionMaxBadSize", {"provision", "max", "1920x1080,1280"},
                  "size list: '1280' is not a size"},
        UsageCase{"ProvisionMaxHexSize", {"provision", "max", "0x10x5"}, "is not a size"},
        UsageCase{"ProvisionAllowedWithList", {"provision", "allowed", "1,2"},
                  "unexpected argument '1,2'"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ToolTest, UsageErrorsLeaveTheStatusCacheAlone) {
  copy_tree(data_dir());
  EXPECT_EQ(run_in_tree({"provision", "sets", "0,x"}).status, 2);
  EXPECT_FALSE(g_file_test(cache().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(ToolTest, RootWhosePathsDoNotFitIsRefusedBeforeAnythingIsRead) {
  // A root of PATH_MAX - 27 characters: its resolution.conf path, cut to PATH_MAX - 1, would
  // be <root>/usr/share/resolutions/res, where a decoy configuration waits.
  const std::string rest = "/usr/share/resolutions/res";
  std::string root = tree();
  while (root.size() + rest.size() < PATH_MAX - 1)
    root += "/" + std::string(std::min<size_t>(200, PATH_MAX - 2 - rest.size() - root.size()), 'd');
  ASSERT_EQ(root.size() + rest.size(), static_cast<size_t>(PATH_MAX - 1));
  write(root.substr(tree().size() + 1) + rest,
        "[ResolutionSet]\nIndexingMode=Sets\nNumberOfResolutionSets=1\n"
        "MultiCaptureModesSupported=false\n[ResolutionSet1]\nName=Decoy\nDefault=640x480\n"
        "Resolutions=640x480\nHiddenResolutions=\n");
  for (const std::vector<std::string> &command :
       {std::vector<std::string>{"list"}, {"check"}, {"provision", "sets", "0"}}) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = {"--root", root};
    args.insert(args.end(), command.begin(), command.end());
    const Outcome r = run(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("resolutionctl: --root: File name too long\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(g_file_test(cache().c_str(), G_FILE_TEST_EXISTS));
}

struct HelpCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<const char *> expected;
};

void PrintTo(const HelpCase &c, std::ostream *os) { *os << c.name; }

class Help : public ToolTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(Help, PrintsUsageAndExitsZero) {
  const Outcome r = run(GetParam().args);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char *text : GetParam().expected) EXPECT_THAT(r.out, HasSubstr(text));
}

INSTANTIATE_TEST_SUITE_P(
    Tool, Help,
    ::testing::Values(
        HelpCase{"Tool",
                 {"--help"},
                 {"SUBCOMMAND", "list", "provision", "check", "--root", "--json",
                  "STATUSCACHE_DIR", "/run/statuscache", "Exit status"}},
        HelpCase{"List", {"list", "--help"}, {"list [OPTION", "--channel", "--set=N"}},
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

// ---- queries -------------------------------------------------------------------------------

struct QueryCase {
  const char *name;
  std::vector<std::string> args;
  const char *out;  // whole stdout
};

void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.name; }

class Queries : public DeviceTest, public ::testing::WithParamInterface<QueryCase> {};

// With source 0 on set 1 and source 1 on set 2 (Panorama).
TEST_P(Queries, AnswerAsTheLibraryDoes) {
  provision_active_sets();
  const Outcome r = run_in_tree(GetParam().args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, Queries,
    ::testing::Values(
        QueryCase{"MaxOfActiveSet", {"max"}, "3840x2160 (3840x2160)\n"},
        QueryCase{"MaxOfChannel2FollowsItsSource", {"max", "--channel", "2"},
                  "2560x960 (2560x960)\n"},
        QueryCase{"MaxOfSetNumber", {"max", "--set", "3"}, "1080x1920 from set 3 (Corridor)\n"},
        QueryCase{"MaxOfSetName", {"max", "--set-name", "Corridor", "-c", "2"},
                  "1536x2048 from set named Corridor\n"},
        QueryCase{"MaxOfUnloadedSetFallsBack", {"max", "--set", "7"},
                  "3840x2160: set 7 is not loaded, fallback set used\n"},
        QueryCase{"MaxOfSetNameComparesCase", {"max", "--set-name", "corridor"},
                  "3840x2160: set named corridor is not loaded, fallback set used\n"},
        QueryCase{"Min", {"min"}, "320x180 320x180 16:9 flags 0x10\n"},
        QueryCase{"DefaultOfActiveSet", {"default", "-c", "2"}, "1920x720 1920x720 8:3 flags 0x80\n"},
        QueryCase{"DefaultNameOfSet", {"default", "--set", "3", "-c", "2"}, "1536x2048\n"},
        QueryCase{"DefaultNameOfUnloadedSet", {"default", "--set", "9"}, "none\n"},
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
        QueryCase{"GlobalOptionAfterSubcommand", {"string", "-c", "2", "--visible"},
                  "2560x960,1920x720,1280x480,640x240\n"}),
    [](const auto &info) { return std::string(info.param.name); });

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
  EXPECT_EQ(member_int(o, "channel"), 1);
  EXPECT_TRUE(member_is_null(o, "set"));
  JsonArray *entries = member_array(o, "entries");
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(json_array_get_length(entries), kSet1Channel1.size());
  for (guint i = 0; i < json_array_get_length(entries); ++i) {
    JsonObject *e = json_array_get_object_element(entries, i);
    EXPECT_EQ(member_string(e, "name"), kSet1Channel1[i].first) << i;
    EXPECT_EQ(member_bool(e, "hidden"), kSet1Channel1[i].second) << i;
    EXPECT_EQ(member_string(e, "aspect"), "16:9") << i;
    EXPECT_EQ(member_int(e, "flags"), 0x10) << i;
  }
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
  EXPECT_EQ(member_int(o, "set"), 3);
  JsonArray *entries = member_array(o, "entries");
  ASSERT_NE(entries, nullptr);
  std::vector<std::string> names;
  for (guint i = 0; i < json_array_get_length(entries); ++i)
    names.push_back(member_string(json_array_get_object_element(entries, i), "name"));
  EXPECT_EQ(names, (std::vector<std::string>{"1536x2048", "960x1280", "600x800", "480x640"}));
}

TEST_F(DeviceTest, MaxJsonSaysWhetherTheRequestedSetWasUsed) {
  provision_active_sets();
  struct Case {
    std::vector<std::string> args;
    bool used;
    gint64 width, height;
  };
  for (const Case &c : {Case{{"--set", "2"}, true, 3840, 1080},
                        Case{{"--set", "8"}, false, 3840, 2160},
                        Case{{"--set-name", "Panorama", "-c", "2"}, true, 2560, 960},
                        Case{{"--set-name", "Night"}, false, 3840, 2160}}) {
    std::vector<std::string> args = {"--json", "max"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run_in_tree(args);
    ASSERT_EQ(r.status, 0) << r.err;
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_bool(o, "requested_set_used"), c.used) << r.out;
    EXPECT_EQ(member_int(o, "width"), c.width) << r.out;
    EXPECT_EQ(member_int(o, "height"), c.height) << r.out;
    // The library tells why it fell back, on stderr.
    EXPECT_EQ(r.err.find("warning: invalid resolution set") != std::string::npos, !c.used)
        << r.err;
  }
}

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
    const Outcome r = run_in_tree({"--json", "default", "--set", "9"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_int(o, "set"), 9);
    EXPECT_TRUE(member_is_null(o, "name"));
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
    const Outcome r = run_in_tree({"--json", "string", "-c", "2", "--options", "0x1"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_int(o, "options"), 1);
    EXPECT_EQ(member_string(o, "string"), "2560x960,1920x720,1280x480,640x240");
  }
  {
    const Outcome r = run_in_tree({"--json", "analytics", "--pixels", "100000"});
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_int(o, "width"), 424);
    EXPECT_EQ(member_int(o, "height"), 236);
  }
  {
    const Outcome r = run_in_tree({"--json", "motion"});
    JsonNodePtr doc = parse_json(r.out);
    EXPECT_EQ(member_string(object(doc.get()), "size"), "80x45");
  }
}

// First and last entries hidden: the visible variants differ from the plain ones.
TEST_F(ToolTest, VisibleVariantsSkipHiddenEntries) {
  write("usr/share/resolutions/resolution.conf",
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
        "MultiCaptureModesSupported=false\n"
        "[ResolutionSet1]\nName=Edges\nDefault=1280x720\nResolutions=1280x720,640x360\n"
        "HiddenResolutions=1920x1080,320x180\n");
  struct Case {
    std::vector<std::string> args;
    const char *out;
  };
  for (const Case &c : {Case{{"max"}, "1920x1080 (1920x1080)\n"},
                        Case{{"max", "--visible"}, "1280x720 (1280x720)\n"},
                        Case{{"max", "--visible", "--set", "1"}, "1280x720 from set 1 (Edges)\n"},
                        Case{{"min"}, "320x180 320x180 16:9 flags 0x10, hidden\n"},
                        Case{{"min", "--visible"}, "640x360 640x360 16:9 flags 0x10\n"}}) {
    const Outcome r = run_in_tree(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST_F(DeviceTest, WithoutProvisioningQueriesFallBackAndSayWhy) {
  const Outcome r = run_in_tree({"max", "-c", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2592x1944 (2592x1944)\n");
  EXPECT_THAT(r.err, HasSubstr("err: Could not read resolution parameters."));
  EXPECT_THAT(r.err, HasSubstr("err: Source = 1, group = RESOLUTIONS_IS1"));
}

TEST_F(ToolTest, FailedInitializationShowsTheReasonsAndExitsOne) {
  write("usr/share/resolutions/resolution.conf",
        "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n");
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
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.out,
            "initialized:    yes\n"
            "mode:           resolution sets\n"
            "image sources:  2\n"
            "capture modes:  2\n"
            "sets:\n"
            "  1  Default: loaded, 2 capture modes\n"
            "  2  Panorama: loaded, 2 capture modes\n"
            "  3  Corridor: loaded, 2 capture modes\n"
            "allowed sets:   unset\n"
            "active sets:\n"
            "  source 0: unset\n"
            "  source 1: unset\n"
            "ready:          no\n");

  set_hardware_identity("VC4200-DUAL-IR");
  ASSERT_EQ(run_in_tree({"provision", "allowed"}).status, 0);
  ASSERT_EQ(run_in_tree({"provision", "sets", "2,0"}).status, 0);
  const Outcome after = run_in_tree({"status"});
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_THAT(after.out, HasSubstr("sets:\n"
                                   "  1  Default: loaded, 2 capture modes\n"
                                   "  3  Corridor: loaded, 2 capture modes\n"
                                   "allowed sets:   1,3\n"
                                   "active sets:\n"
                                   "  source 0: 2 (set 3)\n"
                                   "  source 1: 0 (set 1)\n"
                                   "ready:          yes\n"));
}

TEST_F(DeviceTest, StatusJson) {
  set_hardware_identity("VC4100-MINI");
  ASSERT_EQ(run_in_tree({"provision", "allowed"}).status, 0);
  ASSERT_EQ(run_in_tree({"provision", "sets", "0"}).status, 0);
  const Outcome r = run_in_tree({"status", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  JsonNodePtr doc = parse_json(r.out);
  JsonObject *o = object(doc.get());
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(member_bool(o, "initialized"));
  EXPECT_EQ(member_string(o, "mode"), "resolution sets");
  EXPECT_EQ(member_int(o, "image_sources"), 2);
  EXPECT_EQ(member_string(o, "allowed_sets"), "1");
  EXPECT_TRUE(member_bool(o, "ready"));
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
  EXPECT_EQ(member_int(json_array_get_object_element(sources, 0), "active_set"), 0);
  EXPECT_TRUE(member_is_null(json_array_get_object_element(sources, 1), "active_set"));
}

TEST_F(DeviceTest, ProvisionAllowedByHardwareIdentity) {
  struct Case {
    const char *hwid;
    const char *out;
    const char *json;
  };
  for (const Case &c : {Case{"VC4200-DUAL", "allowed sets: 1,2,3\n", "1,2,3"},
                        Case{"VC4200-DUAL-IR", "allowed sets: 1,3\n", "1,3"},
                        Case{"UNKNOWN-HW", "allowed sets: all (empty value)\n", ""}}) {
    set_hardware_identity(c.hwid);
    const Outcome r = run_in_tree({"provision", "allowed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.hwid;
    const Outcome j = run_in_tree({"--json", "provision", "allowed"});
    JsonNodePtr doc = parse_json(j.out);
    JsonObject *o = object(doc.get());
    EXPECT_EQ(member_string(o, "allowed_sets"), c.json) << c.hwid;
    EXPECT_TRUE(member_bool(o, "ok"));
  }
}

TEST_F(DeviceTest, ProvisionSetsWritesEverySourceAndReportsInvalidSets) {
  const Outcome r = run_in_tree({"provision", "sets", "--", "-1,8,9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "source 0: ACTIVE_SET 0 (set 1) (-1 is outside 0..8)\n"
            "source 1: ACTIVE_SET 8 (set 9)\n"
            "source 2: ACTIVE_SET 0 (set 1) (9 is outside 0..8)\n"
            "written\n");
  EXPECT_THAT(r.err, HasSubstr("err: invalid resolution set -1 for source 0"));
  EXPECT_THAT(r.err, HasSubstr("err: invalid resolution set 9 for source 2"));

  const Outcome j = run_in_tree({"--json", "provision", "sets", "1,2"});
  EXPECT_EQ(j.status, 0) << j.err;
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  EXPECT_EQ(member_int(o, "result"), 1);
  EXPECT_FALSE(member_bool(o, "indexing_mode"));
  EXPECT_TRUE(member_bool(o, "ok"));
  JsonArray *written = member_array(o, "written");
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(json_array_get_length(written), 2u);
  EXPECT_EQ(member_int(json_array_get_object_element(written, 1), "active_set"), 2);
  EXPECT_TRUE(member_bool(json_array_get_object_element(written, 1), "verified"));
  EXPECT_THAT(run_in_tree({"status"}).out, HasSubstr("  source 1: 2 (set 3)\n"));
}

TEST_F(DeviceTest, ProvisionFailsWhenTheStatusCacheCannotBeWritten) {
  break_status_cache();
  struct Case {
    std::vector<std::string> args;
    const char *out;
  };
  for (const Case &c :
       {Case{{"provision", "sets", "0,1"}, "failed: not every source was written\n"},
        Case{{"provision", "max", "1920x1080"}, "failed: "},
        Case{{"provision", "allowed"}, "failed: RESOLUTIONSET was not written"}}) {
    const Outcome r = run_in_tree(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1] << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.out)) << c.args[1];
    EXPECT_THAT(r.err, HasSubstr("Can not create scache group!")) << c.args[1];
  }
}

class IndexingTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    copy_tree(fixture_tree("indexing"));
  }
};

TEST_F(IndexingTest, ProvisionSetsWritesNothingAndSaysSo) {
  const Outcome r = run_in_tree({"provision", "sets", "0,1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("nothing written: resolution.conf configures indexing mode"));
  const Outcome j = run_in_tree({"--json", "provision", "sets", "0,1"});
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  EXPECT_EQ(member_int(o, "result"), 0);
  EXPECT_TRUE(member_bool(o, "indexing_mode"));
  EXPECT_EQ(json_array_get_length(member_array(o, "written")), 0u);
  EXPECT_FALSE(g_file_test(cache().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(IndexingTest, ProvisionedMaximaChooseEachSourcesList) {
  const Outcome p = run_in_tree({"provision", "max", "3840x2160,2592x1944"});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, "source 0: maximum 3840x2160\nsource 1: maximum 2592x1944\nwritten\n");

  const Outcome list = run_in_tree({"string", "-c", "2"});
  EXPECT_EQ(list.out, "2592x1944,2048x1536,1600x1200,1280x960,640x480\n");
  EXPECT_EQ(run_in_tree({"default", "-c", "2"}).out, "1600x1200 1600x1200 4:3 flags 0x4\n");
  EXPECT_EQ(run_in_tree({"default"}).out, "1920x1080 1920x1080 16:9 flags 0x10\n");
  const Outcome status = run_in_tree({"--json", "status"});
  JsonNodePtr doc = parse_json(status.out);
  JsonObject *o = object(doc.get());
  EXPECT_EQ(member_string(o, "mode"), "indexing");
  JsonArray *sets = member_array(o, "sets");
  ASSERT_EQ(json_array_get_length(sets), 1u);
  EXPECT_TRUE(member_is_null(json_array_get_object_element(sets, 0), "name"));
}

TEST_F(IndexingTest, ProvisionMaxFailsForASizeWithoutList) {
  const Outcome r = run_in_tree({"provision", "max", "3840x2160,100x100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err,
              HasSubstr("crit: 100x100 is missing in /usr/share/resolutions/maxresolution.conf"));
  const Outcome j = run_in_tree({"--json", "provision", "max", "100x100"});
  EXPECT_EQ(j.status, 1);
  JsonNodePtr doc = parse_json(j.out);
  JsonObject *o = object(doc.get());
  EXPECT_EQ(member_int(o, "result"), 0);
  EXPECT_FALSE(member_bool(o, "ok"));
}

}  // namespace
}  // namespace tooltest
