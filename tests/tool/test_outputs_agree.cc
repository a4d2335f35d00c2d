// SPDX-License-Identifier: MIT
// One result, several outputs: check's and diff's text say what their JSON says, line for
// line (check's also with capture devices), and the report's page lists the findings that
// check lists, the entries that `list` answers with and the set that `status` says serves
// each image source.
#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tool_util.h"

namespace tooltest {
namespace {

// Text after the last line feed is dropped, so an output that does not end its last line loses it
// here. An empty text gives no lines.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Only 1 takes the singular: "0 errors", "1 error", "2 errors".
std::string count_text(gint64 count, const std::string &one, const std::string &many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The five character references of the page's text.
std::string unescaped(std::string html) {
  // "&amp;" has to be undone last. The page writes a literal "&lt;" as "&amp;lt;"; undoing the
  // ampersand first would make "&lt;" of it and the next step would turn that into "<".
  static const std::pair<const char *, const char *> kReferences[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto &[reference, text] : kReferences)
    for (size_t at; (at = html.find(reference)) != std::string::npos;)
      html.replace(at, std::string(reference).size(), text);
  return html;
}

// Takes its argument by value, so the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A set of 130 names that match no catalogue row: more findings of one code than check keeps
// (it counts the rest) and than the report shows beside the set.
std::string counted_findings_conf() {
  // The list opens with a real size because Default has to name an entry of it; bogus0 to bogus129
  // follow.
  std::string names = "1920x1080";
  for (int i = 0; i < 130; ++i) names += ",bogus" + std::to_string(i);
  return "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
         "MultiCaptureModesSupported=true\n[ResolutionSet1]\nName=Many\nDefault=1920x1080\n"
         "Resolutions=" + names + "\nHiddenResolutions=\nUnknown=1\n";
}

// The name serves twice: as the trace message and as the folder under the test's tree. Names must
// therefore differ, even for cases that use the same fixture.
struct TreeCase {
  const char *name;
  std::function<void(const std::string &)> make;  // fills the folder
  std::vector<std::string> options;               // of check
};

// Builds several configuration trees side by side inside the one tree of the test, each in its own
// folder, so that a single test can run the tool on each with --root or compare them with diff.
class OutputsAgree : public ToolTest {
 protected:
  void copy_into(const std::string &from, const std::string &folder) {
    // The "/." copies what is in the folder and not the folder itself. The quotes are needed
    // because folders are named after cases such as "faulty, strict", which contain spaces.
    ASSERT_EQ(system(("mkdir -p '" + folder + "' && cp -r '" + from + "/.' '" + folder + "'").c_str()), 0);
  }
  void write_into(const std::string &folder, const char *relative, const std::string &bytes) {
    // write() takes a path relative to the tree, so the prefix and its slash are cut off: with the
    // tree "/t", "/t/wide" becomes "wide". The folder must therefore lie inside the tree.
    write(folder.substr(tree().size() + 1) + "/" + relative, bytes);
  }
  // The fixture trees and the example device, and trees of findings that are counted.
  std::vector<TreeCase> tree_cases() {
    // The inner function keeps its own copy of from. It is called after tree_cases() has returned,
    // when a reference to the argument would no longer be valid.
    const auto copy = [this](const std::string &from) {
      return [this, from](const std::string &folder) { copy_into(from, folder); };
    };
    // This tree consists of two files only: the set with the many unknown names and a framework
    // file that declares one image source.
    const auto counted = [this](const std::string &folder) {
      write_into(folder, kRC, counted_findings_conf());
      write_into(folder, kLF, "[Imaging]\nNumberOfImageSources=1\n");
    };
    return {
        {"example device", copy(data_dir()), {}},
        {"faulty", copy(fixture_tree("faulty")), {}},
        {"faulty, strict", copy(fixture_tree("faulty")), {"--strict"}},
        {"faulty, codes ignored", copy(fixture_tree("faulty")), {"--ignore", "unknown-name,missing-key"}},
        {"indexing", copy(fixture_tree("indexing")), {}},
        {"mistakes", copy(fixture_tree("mistakes")), {}},
        {"counted findings", counted, {}},
    };
  }
};

// The findings of check's JSON, each as "place: severity: message [code]".
std::vector<std::string> findings_of_check_json(JsonObject *top) {
  std::vector<std::string> lines;
  JsonArray *findings = member_array(top, "findings");
  for (guint i = 0; findings && i < json_array_get_length(findings); ++i) {
    JsonObject *f = json_array_get_object_element(findings, i);
    const gint64 line = member_int(f, "line");
    // A line number of 0 or less means that the finding concerns the file as a whole: the place is
    // then "file" and not "file:12".
    lines.push_back(member_string(f, "file") + (line > 0 ? ":" + std::to_string(line) : "") +
                    ": " + member_string(f, "severity") + ": " + member_string(f, "message") +
                    " [" + member_string(f, "code") + "]");
  }
  return lines;
}

// check's text, built from its JSON: each finding, each count of findings not kept, then the
// counts (or "no findings").
std::string text_of_check_json(JsonObject *top) {
  std::string text;
  JsonArray *findings = member_array(top, "findings");
  JsonArray *omitted = member_array(top, "omitted");
  // An answer without these arrays gives "", which differs from the text of any real check and so
  // fails the comparison in the caller.
  if (findings == nullptr || omitted == nullptr) return text;
  for (const std::string &line : findings_of_check_json(top)) text += line + "\n";
  for (guint i = 0; i < json_array_get_length(omitted); ++i) {
    JsonObject *o = json_array_get_object_element(omitted, i);
    const gint64 count = member_int(o, "count");
    // With a count of 9 and the severity warning this reads "9 more warnings of this code not
    // shown" and then the code in brackets; with a count of 1 the "s" is left out.
    text += std::to_string(count) + " more " + member_string(o, "severity") +
            (count == 1 ? "" : "s") + " of this code not shown [" + member_string(o, "code") +
            "]\n";
  }
  if (json_array_get_length(findings) == 0) return text + "no findings\n";
  // Errors and warnings are stated even when they are 0; the informational count is added only
  // when there is one, as in "2 errors, 0 warnings, 3 informational".
  text += count_text(member_int(top, "errors"), "error", "errors") + ", " +
          count_text(member_int(top, "warnings"), "warning", "warnings");
  if (member_int(top, "infos") > 0) text += ", " + std::to_string(member_int(top, "infos")) + " informational";
  return text + "\n";
}

TEST_F(OutputsAgree, CheckTextSaysWhatItsJsonSays) {
  bool counted = false;  // some tree has findings that check counts and does not list
  for (TreeCase &c : tree_cases()) {
    SCOPED_TRACE(c.name);
    const std::string root = tree() + "/" + c.name;
    c.make(root);
    // The subcommand's options go behind "check". --json and --no-header are global and are
    // inserted at the front below, ahead of the subcommand.
    std::vector<std::string> args = {"-q", "--root", root, "check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome text = run(args);
    std::vector<std::string> bare = args, json_args = args;
    bare.insert(bare.begin(), "--no-header");
    json_args.insert(json_args.begin(), "--json");
    const Outcome json = run(json_args);
    // The two forms must agree on the exit status. No fixed value is expected, since the trees
    // range from the example device to faulty ones.
    EXPECT_EQ(text.status, json.status) << text.err << json.err;
    JsonNodePtr doc = parse_json(json.out);
    JsonObject *top = object(doc.get());
    ASSERT_NE(top, nullptr);
    // Compares the whole output, so the order of the findings counts as well as their wording.
    EXPECT_EQ(text.out, text_of_check_json(top));
    // Tables without headings: check's lines have none.
    EXPECT_EQ(run(bare).out, text.out);

    // The counts are those of the findings listed and counted.
    std::map<std::string, gint64> by_severity;
    JsonArray *findings = member_array(top, "findings");
    JsonArray *omitted = member_array(top, "omitted");
    for (guint i = 0; i < json_array_get_length(findings); ++i)
      ++by_severity[member_string(json_array_get_object_element(findings, i), "severity")];
    for (guint i = 0; i < json_array_get_length(omitted); ++i) {
      JsonObject *o = json_array_get_object_element(omitted, i);
      by_severity[member_string(o, "severity")] += member_int(o, "count");
    }
    EXPECT_EQ(member_int(top, "errors"), by_severity["error"]);
    EXPECT_EQ(member_int(top, "warnings"), by_severity["warning"]);
    EXPECT_EQ(member_int(top, "infos"), by_severity["info"]);
    counted = counted || json_array_get_length(omitted) > 0;
  }
  // Proves that the cases reached the omitted counts at least once; without it that part of the
  // comparison could go untested unnoticed.
  EXPECT_TRUE(counted);
}

// With capture devices (the probe answers for them): first a line per device, as the JSON
// names it, then the findings, some about the devices and saying which.
TEST_F(OutputsAgree, CheckWithCaptureDevicesSaysInTextWhatItsJsonSays) {
  copy_tree(data_dir());
  // The two files are empty and only give the paths something to point to. The probe library has
  // to be set before the runs below, because it takes effect when the tool is started.
  write("dev/v4l2-probe0", "");
  write("dev/v4l2-probe1", "");
  preload(V4L2_PROBE_PATH);
  const std::string first = tree() + "/dev/v4l2-probe0", second = tree() + "/dev/v4l2-probe1";
  // The three runs cover one device without a pixel format, two devices with one, and a single
  // device on source 1 with one of the two device codes ignored.
  const std::vector<std::vector<std::string>> kOptions = {
      {"--video", "0=" + first},
      {"--video", "0=" + first, "--video", "1=" + second, "--pixel-format", "MJPG"},
      {"--video", "1=" + second, "--pixel-format", "YUYV", "--ignore", "undeliverable-size"}};
  size_t about_devices = 0;
  for (const std::vector<std::string> &options : kOptions) {
    SCOPED_TRACE(options.back());
    std::vector<std::string> args = {"-q", "check"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> json_args = args;
    json_args.insert(json_args.begin(), "--json");
    const Outcome text = run_in_tree(args), json = run_in_tree(json_args);
    EXPECT_EQ(text.status, json.status) << text.err << json.err;
    JsonNodePtr doc = parse_json(json.out);
    JsonObject *top = object(doc.get());
    ASSERT_NE(top, nullptr);
    JsonArray *devices = member_array(top, "devices");
    ASSERT_NE(devices, nullptr);
    const std::vector<std::string> lines = lines_of(text.out);
    const guint count = json_array_get_length(devices);
    // The device lines are indexed below, so there must be at least as many lines as devices.
    ASSERT_GE(lines.size(), count);
    std::string rest;
    // What follows the device lines must be the ordinary text of check. It is joined again with
    // line feeds so that text_of_check_json can be used unchanged.
    for (size_t i = count; i < lines.size(); ++i) rest += lines[i] + "\n";
    EXPECT_EQ(rest, text_of_check_json(top));
    std::map<gint64, std::string> asked;  // source -> device
    for (guint i = 0; i < count; ++i) {
      JsonObject *d = json_array_get_object_element(devices, i);
      const gint64 formats = json_array_get_length(member_array(d, "formats"));
      // Only the start of the line is built and compared, up to "): "; what the line says after
      // that is not checked here. A line shorter than the expected start fails the comparison and
      // does not throw.
      const std::string says = "source " + std::to_string(member_int(d, "source")) + ": " +
                               member_string(d, "device") + " (" + member_string(d, "driver") +
                               ", " + member_string(d, "card") + "; single-planar, " +
                               count_text(formats, "pixel format", "pixel formats") + "): ";
      EXPECT_EQ(lines[i].substr(0, says.size()), says);
      asked[member_int(d, "source")] = member_string(d, "device");
    }
    // Each --video must give a device with a source of its own. A source reported twice would take
    // one key of the map and make it too small. The cast matches the signed result of std::count.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(asked.size()),
              std::count(options.begin(), options.end(), "--video"));
    // A finding about a device names one that was asked, as the JSON's devices name it.
    JsonArray *findings = member_array(top, "findings");
    for (guint i = 0; i < json_array_get_length(findings); ++i) {
      JsonObject *f = json_array_get_object_element(findings, i);
      const std::string code = member_string(f, "code");
      const bool about_device = code == "undeliverable-size" || code == "unoffered-device-size";
      // Checked in both directions: findings with these two codes carry a video object, and
      // findings with other codes do not.
      ASSERT_EQ(json_object_has_member(f, "video"), about_device) << member_string(f, "message");
      if (!about_device) continue;
      ++about_devices;
      JsonObject *video = member_object(f, "video");
      const gint64 source = member_int(video, "source");
      // Must come before asked[source] is read, since the map would otherwise add an empty device
      // for an unknown source.
      ASSERT_EQ(asked.count(source), 1u) << source;
      EXPECT_EQ(member_string(video, "device"), asked[source]);
      EXPECT_THAT(member_string(f, "message"), ::testing::HasSubstr(asked[source]));
    }
  }
  // Without a finding about a device, the checks inside the loop would have been skipped
  // throughout.
  EXPECT_GT(about_devices, 0u);
}

// diff's lines, built from its JSON: the changes and the counts of those not shown.
std::vector<std::string> lines_of_diff_json(JsonObject *top) {
  std::vector<std::string> lines;
  // Gives the place that starts a line: "set 2: " for the set as a whole, when capture_mode is
  // null, or "set 2, capture mode 3 (channel 1): ".
  const auto where = [](JsonObject *o) {
    std::string text = "set " + std::to_string(member_int(o, "set"));
    if (!member_is_null(o, "capture_mode"))
      text += ", capture mode " + std::to_string(member_int(o, "capture_mode")) + " (channel " +
              std::to_string(member_int(o, "channel")) + ")";
    return text + ": ";
  };
  // A null value is written "none", so a change from no value to X reads "none -> X".
  const auto name = [](JsonObject *o, const char *member) {
    return member_is_null(o, member) ? std::string("none") : member_string(o, member);
  };
  JsonArray *changes = member_array(top, "changes");
  JsonArray *omitted = member_array(top, "omitted");
  if (changes == nullptr || omitted == nullptr) return lines;
  for (guint i = 0; i < json_array_get_length(changes); ++i) {
    JsonObject *c = json_array_get_object_element(changes, i);
    const std::string what = member_string(c, "change");
    std::string line = where(c) + what + " ";
    // The kind of change decides which side is shown. Something added has only a value after,
    // something removed only one before, and a change of visibility keeps its name, so one name is
    // enough. Other changes show both sides.
    if (what == "added" || what == "set added")
      line += name(c, "after");
    else if (what == "removed" || what == "set removed" || what == "now hidden" ||
             what == "now visible")
      line += name(c, "before");
    else
      line += name(c, "before") + " -> " + name(c, "after");
    lines.push_back(line);
  }
  for (guint i = 0; i < json_array_get_length(omitted); ++i) {
    JsonObject *o = json_array_get_object_element(omitted, i);
    // Here "changes" is a number, unlike the array of the same name at the top of the answer. With
    // a capture mode the line reads "3 more changes not shown"; without one the entry sums up
    // several modes, as in "40 changes of 5 more capture modes not shown".
    const gint64 more = member_int(o, "changes");
    if (!member_is_null(o, "capture_mode"))
      lines.push_back(where(o) + count_text(more, "more change", "more changes") + " not shown");
    else
      lines.push_back(where(o) + count_text(more, "change", "changes") + " of " +
                      count_text(member_int(o, "capture_modes"), "more capture mode",
                                 "more capture modes") +
                      " not shown");
  }
  return lines;
}

TEST_F(OutputsAgree, DiffTextSaysWhatItsJsonSays) {
  // Per capture mode of `modes` the entries of `names`: twelve capture modes of 27 names
  // change more than diff shows.
  const auto wide_tree = [this](const std::string &folder, int modes, const std::string &names,
                                const std::string &set_name) {
    // Capture modes are separated by ";" and the names of one mode by ",". With 3 modes and the
    // names "a,b", Resolutions becomes "a,b;a,b;a,b", Default "a;a;a" and HiddenResolutions ";;",
    // which is three empty lists.
    std::string lists, hidden, defaults;
    for (int m = 0; m < modes; ++m) {
      lists += (m ? ";" : "") + names;
      hidden += m ? ";" : "";
      defaults += (m ? ";" : "") + names.substr(0, names.find(','));
    }
    write_into(folder, kLF, "[Imaging]\nNumberOfImageSources=1\n");
    write_into(folder, kRC,
               "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=1\n"
               "MultiCaptureModesSupported=true\n[ResolutionSet1]\nName=" + set_name +
                   "\nDefault=" + defaults + "\nResolutions=" + names +
                   (modes > 1 ? lists.substr(names.size()) : "") + "\nHiddenResolutions=" +
                   hidden + "\n");
  };
  const std::string all = "3840x2160,2560x1440,1920x1080,1280x720,1024x576,800x448,640x360,"
                          "480x270,320x180,2592x1944,2048x1536,1600x1200,1280x960,1024x768,"
                          "800x600,640x480,320x240,2688x1520,2304x1296,960x540,2560x1920,"
                          "1920x1440,480x360,3840x1080,2560x720,1280x360,640x180";
  const std::string base = tree();
  copy_into(data_dir(), base + "/device");
  copy_into(fixture_tree("faulty"), base + "/faulty");
  copy_into(fixture_tree("mistakes"), base + "/mistakes");
  // The narrow tree keeps 2 of the 27 names, so 25 names differ in each capture mode, 300 over the
  // twelve, besides the defaults and the name of the set. The name of 300 letters puts a very long
  // value into both outputs.
  wide_tree(base + "/wide", 12, all, "Wide");
  wide_tree(base + "/narrow", 12, "2560x1440,1920x1080", std::string(300, 'N'));
  // The first pair compares a folder with itself and covers the answer without changes. The last
  // two swap the same trees, so that additions as well as removals exceed what is shown.
  const struct {
    const char *before, *after;
  } kPairs[] = {{"device", "device"}, {"device", "faulty"}, {"faulty", "mistakes"},
                {"mistakes", "device"}, {"wide", "narrow"},  {"narrow", "wide"}};
  bool counted = false;  // some pair counts changes that it does not show
  for (const auto &pair : kPairs) {
    SCOPED_TRACE(std::string(pair.before) + " -> " + pair.after);
    const std::vector<std::string> args = {"-q", "diff", base + "/" + pair.before,
                                           base + "/" + pair.after};
    std::vector<std::string> json_args = args, bare = args;
    json_args.insert(json_args.begin(), "--json");
    bare.insert(bare.begin(), "--no-header");
    const Outcome text = run(args), json = run(json_args);
    EXPECT_EQ(text.status, json.status) << text.err << json.err;
    EXPECT_EQ(run(bare).out, text.out);
    JsonNodePtr doc = parse_json(json.out);
    JsonObject *top = object(doc.get());
    ASSERT_NE(top, nullptr);
    const std::vector<std::string> expected = lines_of_diff_json(top);
    // An empty list also results when the JSON lacks its arrays, so the total of 0 is checked
    // besides the text.
    if (expected.empty()) {
      EXPECT_EQ(text.out, "no changes\n");
      EXPECT_EQ(member_int(top, "total"), 0);
      continue;
    }
    // The JSON holds changes and omitted counts in two separate arrays, so it does not tell where
    // a count stands among the lines of the text. Sorting both sides compares the lines without
    // their order.
    EXPECT_EQ(sorted(lines_of(text.out)), sorted(expected));
    // The total is what is shown and what is counted.
    gint64 total = json_array_get_length(member_array(top, "changes"));
    JsonArray *omitted = member_array(top, "omitted");
    for (guint i = 0; i < json_array_get_length(omitted); ++i)
      total += member_int(json_array_get_object_element(omitted, i), "changes");
    counted = counted || json_array_get_length(omitted) > 0;
    // The total covers the changes that were left out too: 10 shown and omitted entries of 3 and 4
    // make 17.
    EXPECT_EQ(member_int(top, "total"), total);
  }
  EXPECT_TRUE(counted);
}

// The findings of the page, each as check's text line says it: "place: severity: message
// [code]".
std::vector<std::string> findings_of_page(const std::string &page) {
  std::vector<std::string> findings;
  // The groups are the severity class, the code in the attribute, the text and the code as shown.
  // The text group is lazy, so it ends at the first code element in brackets and does not run on
  // into the next finding. A dot does not match a line feed, so a finding has to stand on one
  // line.
  GRegex *item = g_regex_new(
      "<li class=\"finding ([a-z]+)\" id=\"[^\"]*\" data-code=\"([^\"]*)\">(.*?) <code>\\[([^<]*)\\]</code></li>",
      G_REGEX_OPTIMIZE, GRegexMatchFlags(0), nullptr);
  GMatchInfo *match = nullptr;
  // The match information refers to the text of the page and does not copy it, so page must stay
  // alive until the loop ends. g_match_info_fetch returns copies, which are freed in each round.
  g_regex_match(item, page.c_str(), GRegexMatchFlags(0), &match);
  for (; g_match_info_matches(match); g_match_info_next(match, nullptr)) {
    gchar *code = g_match_info_fetch(match, 2), *text = g_match_info_fetch(match, 3),
          *shown_code = g_match_info_fetch(match, 4);
    // The code appears twice in an item, as an attribute and as visible text. Both are compared
    // before the character references are undone.
    EXPECT_STREQ(code, shown_code);
    findings.push_back(unescaped(text) + " [" + unescaped(code) + "]");
    g_free(code);
    g_free(text);
    g_free(shown_code);
  }
  g_match_info_free(match);
  g_regex_unref(item);
  return findings;
}

TEST_F(OutputsAgree, ReportListsTheFindingsThatCheckLists) {
  gint64 all_shown = 0, all_left_out = 0;
  for (TreeCase &c : tree_cases()) {
    // The trees of the skipped cases are not lost: the same fixture is also listed once without
    // options.
    if (!c.options.empty()) continue;  // the report takes no options of check's
    SCOPED_TRACE(c.name);
    const std::string root = tree() + "/" + c.name;
    c.make(root);
    const Outcome check = run({"-q", "--root", root, "--json", "check"});
    JsonNodePtr doc = parse_json(check.out);
    JsonObject *top = object(doc.get());
    ASSERT_NE(top, nullptr);
    const std::vector<std::string> listed = sorted(findings_of_check_json(top));
    const Outcome page = run({"-q", "--root", root, "report"});
    // A report that fails gives no page to compare; it is accepted only when check finds at least
    // one error in the same tree.
    if (page.status != 0) {  // no set loads: the check says why
      EXPECT_GT(member_int(top, "errors"), 0) << page.err;
      continue;
    }
    const std::string out = tree() + "/" + c.name + ".html";
    // A second run writes the page to a file, so that standard output carries the JSON account
    // with the number of findings left out.
    const Outcome account = run({"-q", "--root", root, "--json", "report", "-o", out});
    ASSERT_EQ(account.status, 0) << account.err;
    JsonNodePtr left = parse_json(account.out);
    const gint64 left_out = member_int(member_object(object(left.get()), "left_out"), "findings");
    const std::vector<std::string> shown = sorted(findings_of_page(page.out));
    // Every finding the page shows is one check lists; those it leaves out it counts.
    std::vector<std::string> missing;
    // set_difference needs both ranges sorted, which they are. It also respects repeats: a finding
    // shown twice but listed once ends up in missing.
    std::set_difference(shown.begin(), shown.end(), listed.begin(), listed.end(),
                        std::back_inserter(missing));
    EXPECT_THAT(missing, ::testing::IsEmpty());
    // With the check above, this accounts for each listed finding. If check lists 20 and the page
    // shows 12, the account must say 8. Findings that check itself only counts under "omitted" are
    // not part of listed.
    EXPECT_EQ(static_cast<gint64>(shown.size()) + left_out, static_cast<gint64>(listed.size()));
    all_shown += static_cast<gint64>(shown.size());
    all_left_out += left_out;
  }
  // The cases must include findings that are shown and findings that are left out; otherwise one
  // half of the comparison would hold trivially.
  EXPECT_GT(all_shown, 0);
  EXPECT_GT(all_left_out, 0);
}

// An entry as `list --json` and the page's entry tables say it: name, size, aspect class,
// flags and whether it is hidden.
std::string entry_text(const std::string &name, gint64 width, gint64 height,
                       const std::string &aspect, gint64 flags, bool hidden) {
  // For the name "a", 640, 480, no aspect class, flags 3 and hidden this gives "a 640x480 - 3
  // hidden". The flags are decimal here, though the page shows them in hexadecimal.
  return name + " " + std::to_string(width) + "x" + std::to_string(height) + " " + aspect + " " +
         std::to_string(flags) + (hidden ? " hidden" : "");
}

// The rows of the entry table of the page's drawing of one capture mode of a set.
std::vector<std::string> entries_of_page(const std::string &page, int set, int mode) {
  std::vector<std::string> entries;
  const std::string id = "<figure class=\"mode\" id=\"set-" + std::to_string(set) + "-mode-" +
                         std::to_string(mode) + "\">";
  const size_t start = page.find(id);
  if (start == std::string::npos) return entries;
  // The search for rows is limited to this figure; on the whole page the rows of other sets and
  // capture modes would match as well.
  const std::string figure = page.substr(start, page.find("</figure>", start) - start);
  // The six groups are name, width, height, aspect class, flags without their "0x", and the last
  // cell with its remarks. The class of the row and that of the coloured mark are matched but not
  // captured.
  GRegex *row = g_regex_new(
      "<tr(?: class=\"[^\"]*\")?><td>(.*?)</td><td>([0-9]+)x([0-9]+)</td><td><span class=\"sw "
      "[a-z0-9]+\"></span>(.*?)</td><td>0x([0-9a-f]+)</td><td>(.*?)</td></tr>",
      G_REGEX_OPTIMIZE, GRegexMatchFlags(0), nullptr);
  GMatchInfo *match = nullptr;
  g_regex_match(row, figure.c_str(), GRegexMatchFlags(0), &match);
  for (; g_match_info_matches(match); g_match_info_next(match, nullptr)) {
    std::vector<std::string> cells;
    for (int i = 1; i <= 6; ++i) {
      gchar *cell = g_match_info_fetch(match, i);
      cells.push_back(unescaped(cell));
      g_free(cell);
    }
    // The page writes "no class" where the JSON has null. Both sides use "-" for it, so that the
    // entries can be compared as text.
    const std::string aspect = cells[3] == "no class" ? "-" : cells[3];
    // The flags are read in base 16: "1f" on the page becomes 31, the form in which the JSON
    // number is written out.
    entries.push_back(entry_text(cells[0], std::stoll(cells[1]), std::stoll(cells[2]), aspect,
                                 std::stoll(cells[4], nullptr, 16),
                                 cells[5].find("hidden") != std::string::npos));
  }
  g_match_info_free(match);
  g_regex_unref(row);
  return entries;
}

TEST_F(OutputsAgree, ReportDrawsTheListsThatListAnswers) {
  const struct {
    const char *tree;
    int sets, channels;
  } kTrees[] = {{"example device", 3, 2}, {"mistakes", 2, 2}};
  const std::map<std::string, std::string> kFrom = {{"example device", data_dir()},
                                                    {"mistakes", fixture_tree("mistakes")}};
  size_t compared = 0;
  for (const auto &t : kTrees) {
    copy_tree(kFrom.at(t.tree));
    const Outcome page = run_in_tree({"-q", "report"});
    ASSERT_EQ(page.status, 0) << page.err;
    // The report is made once per tree and covers each set, while list is asked once for each pair
    // of set and channel.
    for (int set = 1; set <= t.sets; ++set)
      for (int channel = 1; channel <= t.channels; ++channel) {
        SCOPED_TRACE(std::string(t.tree) + ", set " + std::to_string(set) + ", channel " +
                     std::to_string(channel));
        const Outcome list = run_in_tree({"-q", "--json", "list", "--set", std::to_string(set),
                                          "--channel", std::to_string(channel)});
        if (list.status != 0) continue;  // a set that does not load: the page says why
        JsonNodePtr doc = parse_json(list.out);
        JsonObject *top = object(doc.get());
        ASSERT_NE(top, nullptr);
        JsonObject *served = member_object(top, "served");
        // The tool can answer with another set than the one asked for. Its entries would then be
        // compared with the wrong drawing, so the pair is skipped.
        if (member_int(served, "set") != set) continue;  // another set answered
        std::vector<std::string> listed;
        JsonArray *entries = member_array(top, "entries");
        for (guint i = 0; i < json_array_get_length(entries); ++i) {
          JsonObject *e = json_array_get_object_element(entries, i);
          listed.push_back(entry_text(member_string(e, "name"), member_int(e, "width"),
                                      member_int(e, "height"),
                                      member_is_null(e, "aspect") ? "-" : member_string(e, "aspect"),
                                      member_int(e, "flags"), member_bool(e, "hidden")));
        }
        // The query names a channel but the page is arranged by capture mode, so the mode is taken
        // from what the answer says was served. The lists are not sorted: the page must show the
        // entries in the order of list.
        EXPECT_EQ(entries_of_page(page.out, set, static_cast<int>(member_int(served, "capture_mode"))),
                  listed);
        ++compared;
      }
  }
  // The two trees give 3 x 2 + 2 x 2 = 10 pairs. At least 6 must have been compared, so the pairs
  // skipped above cannot empty the test.
  EXPECT_GE(compared, 6u);
}

// The cell of the page's image-source table that says what serves the source, and whether
// the row is marked a fallback.
struct SourceRow {
  bool found = false, fallback = false;
  std::string served;
};

// Finds the row by its exact opening markup and leaves found false when there is none, which the
// caller has to check before it uses the other fields.
SourceRow source_row(const std::string &page, gint64 source) {
  SourceRow row;
  const std::string id = std::to_string(source);
  // The class of the row differs for a fallback, so both forms are tried. The quote after the
  // source number is part of the search and keeps source 1 from matching the row of source 10.
  for (const bool fallback : {false, true}) {
    const std::string start = std::string("<tr class=\"served") + (fallback ? " fallback" : "") +
                              "\" data-source=\"" + id + "\"><td>" + id + "</td><td>";
    const size_t at = page.find(start);
    if (at == std::string::npos) continue;
    const size_t from = at + start.size();
    // The cell runs from the end of the opening markup to the next "</td>".
    row = {true, fallback, unescaped(page.substr(from, page.find("</td>", from) - from))};
  }
  return row;
}

TEST_F(OutputsAgree, ReportServesEachSourceAsStatusSaysItDoes) {
  copy_tree(data_dir());
  // The states build on one tree and run in this order. The unprovisioned one has to come first,
  // because the later ones write the status cache and nothing resets it in between.
  const struct {
    const char *name;
    std::vector<std::string> provision;  // nothing: the status cache as it is
  } kStates[] = {{"unprovisioned", {}},
                 {"sets 1,3", {"sets", "1,3"}},
                 {"sets 2", {"sets", "2"}}};
  for (const auto &state : kStates) {
    SCOPED_TRACE(state.name);
    if (!state.provision.empty()) {
      std::vector<std::string> args = {"-q", "provision"};
      args.insert(args.end(), state.provision.begin(), state.provision.end());
      ASSERT_EQ(run_in_tree(args).status, 0);
    }
    // status and report run one after the other with no provisioning between them, so both
    // describe the same state.
    const Outcome status = run_in_tree({"-q", "--json", "status"});
    JsonNodePtr doc = parse_json(status.out);
    JsonArray *sources = member_array(object(doc.get()), "sources");
    ASSERT_NE(sources, nullptr);
    const Outcome page = run_in_tree({"-q", "report"});
    ASSERT_EQ(page.status, 0) << page.err;
    for (guint i = 0; i < json_array_get_length(sources); ++i) {
      JsonObject *served = member_object(json_array_get_object_element(sources, i), "served");
      const gint64 source = member_int(served, "source");
      const SourceRow row = source_row(page.out, source);
      // The row must exist before its fields are compared; a source that status names but the page
      // lacks ends the test here with its number.
      ASSERT_TRUE(row.found) << "source " << source;
      const bool fallback = member_bool(served, "fallback");
      // Builds the cell as the page should word it: "set 2", then the name in brackets if the set
      // has one, then " (fallback)" if it applies.
      std::string label = "set " + std::to_string(member_int(served, "set"));
      if (!member_is_null(served, "set_name")) label += " (" + member_string(served, "set_name") + ")";
      EXPECT_EQ(row.served, label + (fallback ? " (fallback)" : "")) << "source " << source;
      // The fallback is marked twice on the page, in the words of the cell and in the class of the
      // row, and each has to agree with status.
      EXPECT_EQ(row.fallback, fallback) << "source " << source;
    }
  }
}

}  // namespace
}  // namespace tooltest
