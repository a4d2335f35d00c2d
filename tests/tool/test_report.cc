// SPDX-License-Identifier: MIT
// `report`: the page's drawings against the lists they draw (sizes to scale, the hidden and
// default marks on the right entries), findings and the sets' states beside their sets, the
// escaping of names, the size bound, the options, and the page as a strict HTML parser and a
// real browser take it.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "fixtures/emulation.h"
#include "tool_util.h"

namespace tooltest {
namespace {

// Pages are long: a failure names what was looked for, not the whole page.
::testing::AssertionResult has(const std::string &page, const std::string &part) {
  if (page.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the page (" << page.size() << " bytes) lacks '"
                                       << part << "'";
}

// Two capture modes (16:9 and 4:3), a 16:9 hidden entry larger than the 4:3 sensor, a name
// given twice in set 2, a set that the hardware does not allow and one that is rejected.
constexpr const char kSmallConf[] =
    "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=4\n"
    "MultiCaptureModesSupported=true\n"
    "[ResolutionSet1]\nName=Day\nDefault=1280x720;800x600\n"
    "Resolutions=1920x1080,1280x720;1600x1200,800x600\n"
    "HiddenResolutions=640x360;1920x1080\n"
    "[ResolutionSet2]\nName=Twice\nDefault=1280x720\n"
    "Resolutions=1280x720,640x360,1280x720\nHiddenResolutions=\n"
    "[ResolutionSet3]\nName=Night\nDefault=640x360\nResolutions=640x360\nHiddenResolutions=\n"
    "[ResolutionSet4]\nName=Broken\nDefault=640x360;640x360;640x360\nResolutions=640x360\n"
    "HiddenResolutions=\n";
constexpr const char kTwoSources[] = "[Imaging]\nNumberOfImageSources=2\n";
constexpr const char kSetsConf[] = "CAM-A=1,2,4\n";

// The attributes of every <rect> of the page, by "set/mode/name".
std::map<std::string, std::map<std::string, std::string>> rects_of(const std::string &page) {
  std::map<std::string, std::map<std::string, std::string>> rects;
  GRegex *rect = g_regex_new("<rect ([^>]*)>", G_REGEX_OPTIMIZE, GRegexMatchFlags(0), nullptr);
  GRegex *attribute = g_regex_new("([a-z-]+)=\"([^\"]*)\"", G_REGEX_OPTIMIZE,
                                  GRegexMatchFlags(0), nullptr);
  GMatchInfo *match = nullptr;
  g_regex_match(rect, page.c_str(), GRegexMatchFlags(0), &match);
  for (; g_match_info_matches(match); g_match_info_next(match, nullptr)) {
    gchar *attributes = g_match_info_fetch(match, 1);
    std::map<std::string, std::string> values;
    GMatchInfo *each = nullptr;
    g_regex_match(attribute, attributes, GRegexMatchFlags(0), &each);
    for (; g_match_info_matches(each); g_match_info_next(each, nullptr)) {
      gchar *name = g_match_info_fetch(each, 1), *value = g_match_info_fetch(each, 2);
      values[name] = value;
      g_free(name);
      g_free(value);
    }
    g_match_info_free(each);
    g_free(attributes);
    rects[values["data-set"] + "/" + values["data-mode"] + "/" + values["data-name"]] = values;
  }
  g_match_info_free(match);
  g_regex_unref(attribute);
  g_regex_unref(rect);
  return rects;
}

// The part of the page that shows set n.
std::string section_of(const std::string &page, int n) {
  const size_t start = page.find("<section class=\"set\" id=\"set-" + std::to_string(n) + "\"");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("</section>", start) - start);
}

std::string read_file(const std::string &path) {
  gchar *bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return "";
  std::string text(bytes, length);
  g_free(bytes);
  return text;
}

// A program's exit status and output; -1 when it cannot be started.
struct Ran {
  int status = -1;
  std::string out, err;
};
// `home` (when given) becomes the program's HOME and its XDG folders: a browser keeps its
// caches there, never in the user's own.
Ran run_program(const std::vector<std::string> &args, const std::string &home = "") {
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gchar **env = g_get_environ();
  if (!home.empty())
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      env = g_environ_setenv(env, name, home.c_str(), TRUE);
  gchar *out = nullptr, *err = nullptr;
  gint wait = 0;
  Ran ran;
  const bool started = g_spawn_sync(nullptr, const_cast<gchar **>(argv.data()), env,
                                    G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &wait,
                                    nullptr);
  g_strfreev(env);
  if (!started) return ran;
  ran.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  ran.out = out ? out : "";
  ran.err = err ? err : "";
  g_free(out);
  g_free(err);
  return ran;
}

// The text with its first `from` replaced by `to`.
std::string replaced_first(std::string text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// "1 name is", "3 names are".
std::string count_text(gint64 count, const char *one, const char *many) {
  return std::to_string(count) + (count == 1 ? one : many);
}

class ReportTest : public ToolTest {
 protected:
  void write_small_tree() {
    write(kRC, kSmallConf);
    write(kLF, kTwoSources);
    write(kSC, kSetsConf);
  }
  std::string page(const std::vector<std::string> &more = {}) {
    std::vector<std::string> args = {"-q", "report"};
    args.insert(args.end(), more.begin(), more.end());
    const Outcome r = run_in_tree(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

TEST_F(ReportTest, EntriesAreDrawnToScaleWithTheirMarks) {
  write_small_tree();
  const auto rects = rects_of(page());
  struct Ratio {
    const char *entry, *other;
    double width, height;  // entry's rectangle over other's
  };
  for (const Ratio &c : {Ratio{"1/0/1280x720", "1/0/1920x1080", 2.0 / 3, 2.0 / 3},
                         Ratio{"1/0/640x360", "1/0/1920x1080", 1.0 / 3, 1.0 / 3},
                         Ratio{"1/1/800x600", "1/1/1600x1200", 0.5, 0.5},
                         Ratio{"1/1/1920x1080", "1/1/1600x1200", 1.2, 0.9},
                         Ratio{"3/0/640x360", "3/0/640x360", 1, 1}}) {
    ASSERT_TRUE(rects.count(c.entry) && rects.count(c.other)) << c.entry << " " << c.other;
    const auto &a = rects.at(c.entry), &b = rects.at(c.other);
    EXPECT_NEAR(std::stod(a.at("width")) / std::stod(b.at("width")), c.width, 0.002) << c.entry;
    EXPECT_NEAR(std::stod(a.at("height")) / std::stod(b.at("height")), c.height, 0.002)
        << c.entry;
  }
  struct Marks {
    const char *entry;
    bool hidden, is_default, max, visible_max;
  };
  for (const Marks &c : {Marks{"1/0/1920x1080", false, false, true, true},
                         Marks{"1/0/1280x720", false, true, false, false},
                         Marks{"1/0/640x360", true, false, false, false},
                         Marks{"1/1/1920x1080", true, false, true, false},
                         Marks{"1/1/1600x1200", false, false, false, true},
                         Marks{"1/1/800x600", false, true, false, false}}) {
    ASSERT_TRUE(rects.count(c.entry)) << c.entry;
    const auto &r = rects.at(c.entry);
    EXPECT_EQ(r.count("data-hidden") == 1, c.hidden) << c.entry;
    EXPECT_EQ(r.count("data-default") == 1, c.is_default) << c.entry;
    EXPECT_EQ(r.count("data-max") == 1, c.max) << c.entry;
    EXPECT_EQ(r.count("data-visible-max") == 1, c.visible_max) << c.entry;
  }
  // A set that is not loaded draws nothing.
  EXPECT_EQ(rects.count("4/0/640x360"), 0u);
}

// One scale for the page: an entry of one size is drawn the same size in every capture mode
// and set, whatever else each list holds, and each drawing's bar says that scale.
TEST_F(ReportTest, EqualSizesAreDrawnEqualEverywhere) {
  write_small_tree();
  const std::string text = page();
  const auto rects = rects_of(text);
  for (const auto &[entry, other] : std::vector<std::pair<const char *, const char *>>{
           {"1/0/1920x1080", "1/1/1920x1080"},  // capture mode 1's largest, mode 0's too
           {"1/0/640x360", "3/0/640x360"},      // set 3's only entry
           {"1/0/1280x720", "2/0/1280x720"}}) {
    ASSERT_TRUE(rects.count(entry) && rects.count(other)) << entry << " " << other;
    EXPECT_EQ(rects.at(entry).at("width"), rects.at(other).at("width")) << entry << " " << other;
    EXPECT_EQ(rects.at(entry).at("height"), rects.at(other).at("height")) << entry << " " << other;
  }
  // The page's largest entry is 1920 wide; the bar below each drawing is drawn at that scale.
  const double scale = std::stod(rects.at("3/0/640x360").at("width")) / 640;
  GRegex *bar = g_regex_new("<line class=\"bar\" x1=\"2\" y1=\"[0-9.]+\" x2=\"([0-9.]+)\""
                            "[^>]*/><text class=\"bar\"[^>]*>([0-9]+) px</text>",
                            GRegexCompileFlags(0), GRegexMatchFlags(0), nullptr);
  GMatchInfo *match = nullptr;
  int bars = 0;
  g_regex_match(bar, text.c_str(), GRegexMatchFlags(0), &match);
  for (; g_match_info_matches(match); g_match_info_next(match, nullptr), ++bars) {
    gchar *end = g_match_info_fetch(match, 1), *length = g_match_info_fetch(match, 2);
    EXPECT_NEAR(std::stod(end) - 2, std::stod(length) * scale, 0.002) << length;
    g_free(end);
    g_free(length);
  }
  g_match_info_free(match);
  g_regex_unref(bar);
  EXPECT_EQ(bars, 4);  // set 1's two capture modes, sets 2 and 3; set 4 is rejected
}

// The contents lead to every set and every finding shown.
TEST_F(ReportTest, ContentsLinkEachSetAndFinding) {
  write_small_tree();
  const std::string text = page();
  const size_t nav_end = text.find("</nav>");
  ASSERT_NE(nav_end, std::string::npos);
  const std::string contents = text.substr(0, nav_end);
  for (int set = 1; set <= 4; ++set)
    EXPECT_TRUE(has(contents, "<a href=\"#set-" + std::to_string(set) + "\">Set " +
                                  std::to_string(set)));
  int findings = 0;
  for (size_t at = text.find("<li class=\"finding "); at != std::string::npos;
       at = text.find("<li class=\"finding ", at + 1), ++findings) {
    const size_t id = text.find("id=\"", at) + 4;
    EXPECT_TRUE(has(contents, "href=\"#" + text.substr(id, text.find('"', id) - id) + "\""));
  }
  EXPECT_GE(findings, 2);  // set 2's repeated name, set 4's counting rule
}

TEST_F(ReportTest, FindingsAndStatesAreShownBesideTheirSets) {
  write_small_tree();
  set_hardware_identity("CAM-A");
  ASSERT_EQ(run_in_tree({"-q", "provision", "allowed"}).status, 0);
  const std::string text = page();
  struct Case {
    int set;
    std::vector<std::string> shown, not_shown;
  };
  for (const Case &c :
       {Case{1, {"<h2>Set 1 (Day): 2 capture modes</h2>"}, {"data-code=", "Excluded"}},
        Case{2, {"data-code=\"repeated-name\"", "[repeated-name]"}, {"Excluded", "Rejected"}},
        Case{3, {"Excluded: set 3 (Night) is not allowed on this hardware: the allowed sets "
                 "are 1,2,4"},
             {"<rect", "Rejected"}},
        Case{4, {"Rejected while loading", "data-code=\"counting-rule\""}, {"<rect"}}}) {
    const std::string section = section_of(text, c.set);
    ASSERT_FALSE(section.empty()) << "set " << c.set;
    for (const std::string &s : c.shown) EXPECT_TRUE(has(section, s)) << c.set;
    for (const std::string &s : c.not_shown) EXPECT_FALSE(has(section, s)) << c.set;
  }
}

// A finding stands beside the set whose group it is about, as the linter knows it: a key
// given twice in a set group, not a group that only names [ResolutionSet1] in its message.
TEST_F(ReportTest, FindingsStandBesideTheSetOfTheirGroup) {
  std::string conf = kSmallConf;
  const std::string night = "Name=Night\n";
  conf.replace(conf.find(night), night.size(), night + "Default=1280x720\n");
  write(kRC, conf + "[ResolutionSet10]\nName=Tenth\n");
  write(kLF, kTwoSources);
  const std::string text = page();
  EXPECT_TRUE(has(section_of(text, 3), "data-code=\"duplicate-key\""));
  EXPECT_TRUE(has(text, "data-code=\"unknown-group\""));
  for (int set = 1; set <= 4; ++set)
    EXPECT_FALSE(has(section_of(text, set), "data-code=\"unknown-group\"")) << set;
}

TEST_F(ReportTest, ImageSourcesAndIndexingRowsAreShown) {
  copy_tree(data_dir());
  ASSERT_EQ(run_in_tree({"-q", "provision", "sets", "1,3"}).status, 0);
  const std::string sets = page();
  EXPECT_TRUE(has(sets, "data-source=\"1\"><td>1</td><td>set 3 (Corridor)</td>"
                              "<td>its ACTIVE_SET</td>"));
  copy_tree(fixture_tree("indexing"));
  remove_status_cache();
  ASSERT_EQ(run_in_tree({"-q", "provision", "max", "3840x2160,1000x1000"}).status, 1);
  const std::string indexing = page();
  EXPECT_TRUE(has(indexing, "Stored maximum: 3840x2160; row 3840x2160 of "
                                  "maxresolution.conf: 1920x1080,3840x2160,2560x1440,1280x720,"
                                  "640x360"));
  EXPECT_TRUE(has(indexing, "<tr class=\"served fallback\" data-source=\"1\">"));
  EXPECT_TRUE(has(indexing, "<h2>Indexing mode: the list of each image source</h2>"));
  // Indexing mode draws each source's list; its first name is the default, not the maximum.
  const auto rects = rects_of(indexing);
  ASSERT_TRUE(rects.count("1/0/1920x1080") && rects.count("1/0/3840x2160"));
  EXPECT_EQ(rects.at("1/0/1920x1080").count("data-default"), 1u);
  EXPECT_EQ(rects.at("1/0/3840x2160").count("data-default"), 0u);
  EXPECT_EQ(rects.at("1/0/3840x2160").count("data-max"), 1u);
}

TEST_F(ReportTest, TextFromTheConfigurationIsEscaped) {
  std::string conf = kSmallConf;
  conf.replace(conf.find("Name=Day"), 8, "Name=<b>Day</b> & \"x\" \x01");
  write(kRC, conf);
  write(kLF, kTwoSources);
  const std::string text = page();
  EXPECT_TRUE(has(text, "Set 1 (&lt;b&gt;Day&lt;/b&gt; &amp; &quot;x&quot; \\x01)"));
  EXPECT_FALSE(has(text, "<b>"));
  EXPECT_FALSE(has(text, "\x01"));
}

TEST_F(ReportTest, OutputOptions) {
  copy_tree(data_dir());
  const std::string to_stdout = page();
  EXPECT_EQ(page({"--output", "-"}), to_stdout);
  const std::string file = tree() + "/page.html";
  const Outcome written = run_in_tree({"-q", "--json", "report", "-o", file});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(read_file(file), to_stdout);
  JsonNodePtr doc = parse_json(written.out);
  EXPECT_EQ(member_int(object(doc.get()), "bytes"), static_cast<gint64>(to_stdout.size()));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *message;
  };
  for (const Case &c : {Case{{"--json", "report"}, 2, "--json needs --output FILE"},
                        Case{{"report", "extra"}, 2, "unexpected argument 'extra'"},
                        Case{{"report", "-o", tree() + "/no/such/folder/p.html"}, 1,
                             "cannot write the page"}}) {
    const Outcome r = run_in_tree(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_TRUE(has(r.err, c.message));
  }
}

// A set's Name of any length costs the page little: each place that shows it shows its
// first 200 characters and the mark of the cut, and the page counts the names it cut.
TEST_F(ReportTest, LongNamesAreCutAndCounted) {
  struct Case {
    const char *name;
    std::string set_name, shown;
  };
  const std::string e_acute = "\xc3\xa9";
  std::string accented;
  for (int i = 0; i < 300000; ++i) accented += e_acute;
  std::string accented_shown;
  for (int i = 0; i < 200; ++i) accented_shown += e_acute;
  for (const Case &c : {Case{"Ascii", std::string(1000000, 'N'), std::string(200, 'N')},
                        Case{"Utf8", accented, accented_shown}}) {
    SCOPED_TRACE(c.name);
    write_small_tree();
    write(kRC, replaced_first(kSmallConf, "Name=Day", "Name=" + c.set_name));
    const std::string file = tree() + "/long.html";
    const Outcome r = run_in_tree({"-q", "--json", "report", "-o", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = read_file(file);
    EXPECT_LT(page.size(), 100000u);
    EXPECT_TRUE(has(page, "(" + c.shown + "\xe2\x80\xa6)"));  // the heading: "Set 1 (...…)"
    EXPECT_FALSE(has(page, c.shown + c.set_name.substr(0, 2)));
    JsonNodePtr doc = parse_json(r.out);
    const gint64 cut = member_int(member_object(object(doc.get()), "left_out"), "names");
    EXPECT_GE(cut, 1);
    EXPECT_TRUE(has(page, count_text(cut, " name is", " names are") + " shown cut to 200 characters"));
  }
}

// --output FILE goes where `> FILE` would: into a FIFO (its reader gets the page), a device
// or a terminal as it is; a regular file is replaced whole, keeping its mode and owner, and
// through a link the file it leads to; a folder is wrong usage.
TEST_F(ReportTest, OutputGoesWhereTheShellsRedirectionWould) {
  copy_tree(data_dir());
  const std::string expected = page();
  const std::string folder = tree() + "/out";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The reader opens without waiting for a writer, so that it ends (with nothing) also when
  // the FIFO is not written.
  const int reading = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  std::atomic<bool> written{false};
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(reading, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (written) break;
      usleep(1000);
    }
  });
  const Outcome into_fifo = run_in_tree({"-q", "report", "-o", fifo});
  written = true;
  reader.join();
  close(reading);
  EXPECT_EQ(into_fifo.status, 0) << into_fifo.err;
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  const std::string file = folder + "/kept.html", link = folder + "/link.html";
  write("out/kept.html", "old");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
  }
  ASSERT_EQ(symlink("kept.html", link.c_str()), 0);
  const Outcome through_link = run_in_tree({"-q", "report", "-o", link});
  EXPECT_EQ(through_link.status, 0) << through_link.err;
  EXPECT_TRUE(read_file(file) == expected) << read_file(file).size() << " bytes";
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, kOtherUser);
  }

  const Outcome onto_folder = run_in_tree({"-q", "report", "-o", folder});
  EXPECT_EQ(onto_folder.status, 2);
  EXPECT_TRUE(has(onto_folder.err, "is a folder"));
  // Nothing but what the test made is left in the folder (no temporary file).
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo", "kept.html", "link.html"}));
}

// A character device made in the test's folder stays that device: written into, not replaced.
TEST_F(ReportTest, OutputOntoACharacterDeviceWritesIntoIt) {
  copy_tree(data_dir());
  const std::string device = tree() + "/null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here (" << std::strerror(errno) << ")";
  const Outcome r = run_in_tree({"-q", "report", "-o", device});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

// A write that fails part-way (the file system full; here the file size limit) leaves the
// old file as it was and no temporary file beside it.
TEST_F(ReportTest, FailedWriteLeavesTheOldFile) {
  if (!have_program("prlimit")) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  if (!emulation::emulator_command().empty()) GTEST_SKIP() << "prlimit under an emulator";
  copy_tree(data_dir());
  const std::string folder = tree() + "/out";
  write("out/page.html", "old");
  const Ran r = run_program({"prlimit", "--fsize=4096", "env", "--ignore-signal=XFSZ",
                             RESOLUTIONCTL_PATH, "-q", "--root", tree(), "report", "-o",
                             folder + "/page.html"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has(r.err, "File too large"));
  EXPECT_EQ(read_file(folder + "/page.html"), "old");
  size_t entries = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) entries += !entry.is_directory();
  EXPECT_EQ(entries, 1u);
}

// 9 sets of 1,024 capture modes, each capture mode with a list of its own.
std::string huge_conf() {
  const char *names[] = {"3840x2160", "2560x1440", "1920x1080", "1280x720", "1024x576",
                         "800x448",   "640x360",   "480x270",   "2592x1944", "2048x1536"};
  std::string visible, hidden, defaults;
  for (int m = 0; m < 1024; ++m) {
    std::string list;
    for (int bit = 0; bit < 10; ++bit)
      if (m & (1 << bit)) list += std::string(names[bit]) + ",";
    visible += (m ? ";" : "") + list + "320x180";
    hidden += m ? ";" : "";
    defaults += (m ? ";" : "") + std::string("320x180");
  }
  std::string conf = "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=9\n"
                     "MultiCaptureModesSupported=true\n";
  for (int n = 1; n <= 9; ++n)
    conf += "[ResolutionSet" + std::to_string(n) + "]\nName=S" + std::to_string(n) +
            "\nDefault=" + defaults + "\nResolutions=" + visible +
            "\nHiddenResolutions=" + hidden + "\n";
  return conf;
}

TEST_F(ReportTest, PageStaysWithinItsBoundAndSaysWhatItLeavesOut) {
  write(kRC, huge_conf());
  write(kLF, "[Imaging]\nNumberOfImageSources=4\n");
  const std::string file = tree() + "/huge.html";
  const Outcome r = run_in_tree({"-q", "--json", "report", "-o", file});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string huge = read_file(file);
  EXPECT_LE(huge.size(), 2000000u);
  EXPECT_GT(huge.size(), 1000000u);  // the room is used
  JsonNodePtr doc = parse_json(r.out);
  const gint64 left_out = member_int(member_object(object(doc.get()), "left_out"),
                                     "capture_modes");
  EXPECT_GT(left_out, 0);
  EXPECT_TRUE(has(huge, "This page leaves out " + std::to_string(left_out) +
                              " capture modes"));
  // Every set is drawn in part and names what of it is left out.
  for (int n = 1; n <= 9; ++n) {
    const std::string section = section_of(huge, n);
    EXPECT_TRUE(has(section, "id=\"set-" + std::to_string(n) + "-mode-0\"")) << n;
    EXPECT_TRUE(has(section, "to 1023. 'resolutionctl list --set " +
                                   std::to_string(n) + " --channel N'"))
        << n;
  }
  copy_tree(data_dir());
  const std::string device = page();
  EXPECT_LT(device.size(), 60000u);
  EXPECT_FALSE(has(device, "class=\"left-out\""));
}

// Python with html5lib: Debian's, else the first python3 on PATH.
std::string python_with_html5lib() {
  for (const char *python : {"/usr/bin/python3", "python3"})
    if (run_program({python, "-c", "import html5lib"}).status == 0) return python;
  return "";
}

// Parses strictly and prints what would make the page fetch or run anything, and links of
// the contents that lead to no place of the page.
constexpr const char kStrictParse[] = R"(
import sys, html5lib
tree = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(
    open(sys.argv[1], 'rb').read())
ids = {e.attrib['id'] for e in tree.iter() if 'id' in e.attrib}
for e in tree.iter():
    tag = str(e.tag).split('}')[-1]
    if tag in ('script', 'link', 'iframe', 'object', 'embed', 'img'):
        print('element', tag)
    for name, value in e.attrib.items():
        local = str(name).split('}')[-1]
        if local == 'href' and tag == 'a' and value.startswith('#') and value[1:] in ids:
            continue
        if local in ('src', 'href') or str(name).startswith('on'):
            print('attribute', name, value)
    if tag == 'style' and ('url(' in (e.text or '') or '@import' in (e.text or '')):
        print('style fetches')
)";

TEST_F(ReportTest, PagesParseStrictlyAndFetchNothing) {
  const std::string python = python_with_html5lib();
  if (python.empty()) GTEST_SKIP() << "python3 with html5lib (python3-html5lib) is not installed";
  struct Case {
    const char *name;
    std::string from;  // a tree to copy, or "" for the small tree
    std::string conf;  // else resolution.conf
  };
  for (const Case &c : {Case{"device", data_dir(), ""}, Case{"small", "", ""},
                        Case{"indexing", fixture_tree("indexing"), ""},
                        Case{"mistakes", fixture_tree("mistakes"), ""},
                        Case{"huge", "", huge_conf()}}) {
    remove(kRC);
    if (!c.from.empty())
      copy_tree(c.from);
    else if (c.conf.empty())
      write_small_tree();
    else
      write(kRC, c.conf);
    const std::string file = tree() + "/" + c.name + ".html";
    const Outcome r = run_in_tree({"-q", "report", "-o", file});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const Ran parsed = run_program({python, "-c", kStrictParse, file});
    EXPECT_EQ(parsed.status, 0) << c.name << ": " << parsed.err;
    EXPECT_EQ(parsed.out, "") << c.name;
  }
}

// Whether a PNG shows more than a blank page: the colours of its decoded pixels (8-bit RGB or
// RGBA, not interlaced, as Chromium writes them).
constexpr const char kPngColours[] = R"(
import sys, struct, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
pos, idat, header = 8, b'', None
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + length
width, height, depth, colour, _, _, interlace = header
assert depth == 8 and colour in (2, 6) and interlace == 0, header
bpp = 3 if colour == 2 else 4
raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line))
    prev = line
print(len({row[i:i + 3] for row in rows for i in range(0, stride, bpp)}))
)";

TEST_F(ReportTest, BrowserRendersTheDevicePage) {
  if (!have_program("chromium")) GTEST_SKIP() << "chromium is not installed";
  const std::string python = have_program("python3") ? "python3" : "/usr/bin/python3";
  copy_tree(data_dir());
  const std::string file = tree() + "/device.html", png = tree() + "/device.png";
  ASSERT_EQ(run_in_tree({"-q", "report", "-o", file}).status, 0);
  std::vector<std::string> args = {
      "chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--enable-logging=stderr", "--v=0", "--user-data-dir=" + tree() + "/browser",
      "--screenshot=" + png, "--window-size=1280,1800", "file://" + file};
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  ASSERT_EQ(g_mkdir_with_parents((tree() + "/home").c_str(), 0700), 0);
  const Ran browser = run_program(args, tree() + "/home");
  if (browser.status != 0 && browser.err.find("No usable sandbox") != std::string::npos)
    GTEST_SKIP() << "the machine gives chromium no sandbox for this user";
  ASSERT_EQ(browser.status, 0) << browser.err;
  // The page's own messages (console, loading) and errors other than those of a machine
  // without a D-Bus.
  std::string complaints;
  for (const std::string &line : {browser.err}) {
    size_t start = 0;
    for (size_t end; (end = line.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string one = line.substr(start, end - start);
      if (one.find("CONSOLE") != std::string::npos ||
          (one.find(":ERROR:") != std::string::npos && one.find(":ERROR:dbus/") == std::string::npos))
        complaints += one + "\n";
    }
  }
  EXPECT_EQ(complaints, "");
  const Ran colours = run_program({python, "-c", kPngColours, png});
  ASSERT_EQ(colours.status, 0) << colours.err;
  // White, text and each aspect class's colour at several strengths.
  EXPECT_GT(std::stoi(colours.out), 20) << colours.out;
}

}  // namespace
}  // namespace tooltest
