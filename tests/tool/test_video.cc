// SPDX-License-Identifier: MIT
// `check --video` and `report --video`: the configuration held against what a V4L2 capture
// device delivers. A device that cannot be asked is a message naming it and its errno, with
// an exit status of its own; on a machine with capture devices (the board, whose kernel's
// vivid driver makes two) the check runs against them, and the sizes the tool reads are held
// against those that v4l2-ctl lists.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/emulation.h"
#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Kept apart from 1, which check returns for error findings, and from 2 for wrong usage, so a
// caller can tell a device problem from a wrong configuration.
constexpr int kExitDevice = 4;

// ---- devices that cannot be asked ----------------------------------------------------------

TEST_F(ToolTest, DeviceThatCannotBeAskedEndsTheCheckNamingItsErrno) {
  copy_tree(data_dir());
  const std::string fifo = tree() + "/video-fifo";
  // Nothing in this test opens the FIFO for writing, so a blocking open for reading would wait
  // without end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char *name;
    std::string device;
    const char *errno_name;
    const char *says;
  } cases[] = {
      {"missing", tree() + "/no-such-video", "ENOENT", "cannot open it"},
      {"not a V4L2 device", "/dev/null", "ENOTTY", "not a V4L2 device"},
      // Opened non-blocking, a FIFO without a writer does not hold the tool up.
      {"FIFO", fifo, "ENOTTY", "VIDIOC_QUERYCAP"},
  };
  // qemu-user answers an ioctl it does not translate with ENOSYS, where a kernel says ENOTTY.
  const bool emulated = !emulation::emulator_command().empty();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Only the cases whose ioctl is refused get the wider match under emulation. The missing
    // device already fails when it is opened, so ENOENT is demanded there as well.
    const bool ioctl_refused = std::string(c.errno_name) == "ENOTTY";
    // Without emulation both alternatives are the same text, and the match is as strict as a
    // single one. Under emulation /dev/null may be reported with ENOTTY or ENOSYS, while the
    // missing device still has ENOENT twice.
    const auto names_errno = AnyOf(HasSubstr(c.errno_name),
                                   HasSubstr(emulated && ioctl_refused ? "ENOSYS" : c.errno_name));
    // Widened in the same way: with ENOSYS the tool need not conclude that this is no V4L2 device,
    // but it still has to name the request that failed.
    const auto says = AnyOf(HasSubstr(c.says),
                            HasSubstr(emulated && ioctl_refused ? "VIDIOC_QUERYCAP" : c.says));
    for (const char *command : {"check", "report"}) {
      const Outcome r = run_in_tree({command, "--video", "1=" + c.device});
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.status, kExitDevice) << r.err;
      // Nothing may reach stdout, not even the start of a report, so that a redirected page is not
      // taken for a finished one.
      EXPECT_THAT(r.out, IsEmpty());
      EXPECT_THAT(r.err, HasSubstr(c.device + ": "));
      EXPECT_THAT(r.err, names_errno);
      EXPECT_THAT(r.err, says);
    }
    // JSON mode does write to stdout: the errno has to be in the document's error member, and
    // exit_status has to match the status of the process.
    const Outcome json = run_in_tree({"--json", "check", "--video", "0=" + c.device});
    EXPECT_EQ(json.status, kExitDevice);
    JsonNodePtr doc = parse_json(json.out);
    // Keeps the member checks from running on a null object when the output was no JSON object.
    if (JsonObject *o = object(doc.get())) {
      EXPECT_EQ(member_int(o, "exit_status"), kExitDevice);
      EXPECT_THAT(member_string(o, "error"), names_errno);
    }
  }
}

TEST_F(ToolTest, MalformedVideoOptionsAreWrongUsage) {
  copy_tree(data_dir());
  // "x" fails as a number, while "-1" parses and is then refused by its range, hence the two
  // messages. The repeated source is refused although its two devices differ, since one source can
  // be held against one device only.
  const struct {
    const char *name;
    std::vector<std::string> args;
    const char *says;
  } cases[] = {
      {"no device", {"check", "--video", "0"}, "is not SOURCE=DEVICE"},
      {"empty device", {"check", "--video", "0="}, "is not SOURCE=DEVICE"},
      {"source not a number", {"check", "--video", "x=/dev/null"}, "is not an integer"},
      {"negative source", {"check", "--video", "-1=/dev/null"}, "0 or more"},
      {"source twice", {"check", "--video", "0=/dev/null", "--video", "0=/dev/zero"},
       "given twice"},
      {"FOURCC too long", {"check", "--video", "0=/dev/null", "--pixel-format", "YUYV2"},
       "is not a FOURCC"},
      {"pixel format alone", {"check", "--pixel-format", "YUYV"}, "needs --video"},
      {"report, no device", {"report", "--video", "1"}, "is not SOURCE=DEVICE"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run_in_tree(c.args);
    // Status 2 also shows the order of the checks: /dev/null is no V4L2 device and would end the
    // run with status 4 if it were asked before the usage was found wrong.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
  }
}

// ---- against a real driver -------------------------------------------------------------------

// The V4L2 capture devices of the machine, from sysfs, that answer VIDIOC_QUERYCAP as one.
std::vector<std::string> capture_devices() {
  std::vector<std::string> found;
  // Numbers may have gaps, so a name that cannot be opened is skipped and the search goes on up to
  // /dev/video63. The result is in ascending order, and the tests below give the first device to
  // source 0.
  for (int n = 0; n < 64; ++n) {
    const std::string path = "/dev/video" + std::to_string(n);
    // Opened without blocking, so that a busy or odd device does not hold up the search.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability caps{};
    const bool asked = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    close(fd);
    // capabilities describes the whole device and device_caps the opened node alone, but
    // device_caps is filled only when the V4L2_CAP_DEVICE_CAPS flag is set. A driver with a
    // capture and an output node reports both kinds in capabilities for either node; judged by
    // that, the output node would be taken for a capture device.
    const unsigned own = caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps
                                                                  : caps.capabilities;
    if (asked && (own & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
      found.push_back(path);
  }
  return found;
}

using Size = std::pair<unsigned, unsigned>;

// Writes a size the way the configuration does, {1920, 1080} as 1920x1080, so that keys and
// messages can be compared as text.
std::string size_text(const Size &s) {
  return std::to_string(s.first) + "x" + std::to_string(s.second);
}

// v4l2-ctl's list of the format's frame sizes; false when it lists a range (not compared).
bool listed_sizes(const std::string &device, const std::string &fourcc, std::vector<Size> *sizes,
                  std::string *listing) {
  // The quotes keep the shell from splitting a FOURCC that is padded with a space, such as "Y16 ".
  const std::string command = "v4l2-ctl -d '" + device + "' --list-framesizes='" + fourcc + "'";
  gchar *out = nullptr;
  gint status = 0;
  const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
  if (!g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, &out, nullptr, &status, nullptr))
    return false;
  *listing = out ? out : "";
  g_free(out);
  std::istringstream lines(*listing);
  bool discrete_only = true;
  for (std::string line; std::getline(lines, line);) {
    unsigned w = 0, h = 0;
    // Counts a line only when both numbers are read; the blank in front of Size matches any white
    // space, tabs included. A line with "Size:" in another form describes a range, which turns the
    // result to false, and lines without it are passed over.
    if (std::sscanf(line.c_str(), " Size: Discrete %ux%u", &w, &h) == 2)
      sizes->emplace_back(w, h);
    else if (line.find("Size:") != std::string::npos)
      discrete_only = false;
  }
  return discrete_only;
}

// One entry for each device in the tool's answer, in the answer's order. The check test relies on
// that order when it uses the number of a source as the index.
struct DeviceSizes {
  std::string device;
  std::set<Size> all;  // of every pixel format
};

// The tool's account of each device, held format by format against v4l2-ctl's.
std::vector<DeviceSizes> hold_against_v4l2_ctl(JsonObject *answer) {
  // Checks as it goes and returns the sizes for the caller's own expectations. A mismatch does not
  // end the loop, so one run reports on all formats.
  std::vector<DeviceSizes> result;
  JsonArray *devices = member_array(answer, "devices");
  for (guint d = 0; devices && d < json_array_get_length(devices); ++d) {
    JsonObject *device = json_array_get_object_element(devices, d);
    DeviceSizes sizes{member_string(device, "device"), {}};
    JsonArray *formats = member_array(device, "formats");
    EXPECT_GT(json_array_get_length(formats), 0u) << sizes.device;
    for (guint f = 0; f < json_array_get_length(formats); ++f) {
      JsonObject *format = json_array_get_object_element(formats, f);
      const std::string fourcc = member_string(format, "fourcc");
      // v4l2-ctl takes four characters: a big-endian variant ("Y16 -BE") it cannot name.
      if (fourcc.size() != 4) continue;
      std::vector<Size> tool;
      JsonArray *list = member_array(format, "sizes");
      for (guint i = 0; i < json_array_get_length(list); ++i) {
        JsonObject *range = json_array_get_object_element(list, i);
        // A discrete size is a single point, so its min alone is the size; for a range it would be
        // only the lower end.
        EXPECT_EQ(member_string(range, "type"), "discrete") << sizes.device << " " << fourcc;
        JsonObject *min = member_object(range, "min");
        tool.emplace_back(member_int(min, "width"), member_int(min, "height"));
      }
      std::vector<Size> listed;
      std::string listing;
      EXPECT_TRUE(listed_sizes(sizes.device, fourcc, &listed, &listing)) << listing;
      // Compares vectors, so the order and any repeated size have to agree as well as the values.
      EXPECT_EQ(tool, listed) << sizes.device << " " << fourcc << ":\n" << listing;
      if (f == 0) std::cout << "v4l2-ctl, " << sizes.device << " " << fourcc << ":\n" << listing;
      // Collects what v4l2-ctl listed, not what the tool said, so that the findings are later
      // judged by a source other than the tool itself.
      sizes.all.insert(listed.begin(), listed.end());
    }
    result.push_back(std::move(sizes));
  }
  return result;
}

// Two sets; capture mode m serves image source m. Set 1 offers 2560x1440 and 800x600 (no
// webcam size of vivid) beside 1920x1080, 1280x720 and 640x480 (webcam sizes), its hidden
// 3840x2160 the maximum.
constexpr const char kConf[] =
    "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=2\n"
    "MultiCaptureModesSupported=true\n\n"
    "[ResolutionSet1]\nName=Day\nDefault=1920x1080;800x600\n"
    "Resolutions=2560x1440,1920x1080,1280x720,640x480;1920x1080,1280x720,800x600\n"
    "HiddenResolutions=3840x2160;640x480\n\n"
    "[ResolutionSet2]\nName=Night\nDefault=1280x720;1280x720\n"
    "Resolutions=1280x720,640x480;1280x720\nHiddenResolutions=;\n";

struct Offered {
  int set, mode;
  std::string name;
  Size size;
  bool hidden, is_default;
};
// kConf written out entry by entry: mode 0 is the part before the semicolon, mode 1 the part after
// it. Any change to kConf has to be made here too. The Default value of a mode sets is_default, so
// in set 1 that is 1920x1080 for mode 0 and 800x600 for mode 1; the lone semicolon of set 2 gives
// no hidden rows.
const Offered kOffered[] = {
    {1, 0, "3840x2160", {3840, 2160}, true, false}, {1, 0, "2560x1440", {2560, 1440}, false, false},
    {1, 0, "1920x1080", {1920, 1080}, false, true}, {1, 0, "1280x720", {1280, 720}, false, false},
    {1, 0, "640x480", {640, 480}, false, false},    {1, 1, "1920x1080", {1920, 1080}, false, false},
    {1, 1, "1280x720", {1280, 720}, false, false},  {1, 1, "800x600", {800, 600}, false, true},
    {1, 1, "640x480", {640, 480}, true, false},     {2, 0, "1280x720", {1280, 720}, false, true},
    {2, 0, "640x480", {640, 480}, false, false},    {2, 1, "1280x720", {1280, 720}, false, true},
};

// One text for a set, a mode and a size, used for expected and found entries alike: set 1, mode 1
// and 800x600 give 1/1/800x600.
std::string finding_key(int set, int mode, const Size &size) {
  return std::to_string(set) + "/" + std::to_string(mode) + "/" + size_text(size);
}

TEST_F(ToolTest, CheckHoldsTheSetsAgainstTheCaptureDriver) {
  const std::vector<std::string> devices = capture_devices();
  if (devices.empty()) GTEST_SKIP() << "no V4L2 capture device on this machine";
  if (!have_program("v4l2-ctl")) GTEST_SKIP() << "v4l2-ctl (v4l-utils) is not installed";
  // kConf has two capture modes, one for each image source, so a third device would have nothing
  // to be held against.
  const size_t used = std::min<size_t>(devices.size(), 2);
  write(kRC, kConf);
  write(kLF, "[Imaging]\nNumberOfImageSources=" + std::to_string(used) + "\n");
  std::vector<std::string> args = {"check"};
  for (size_t s = 0; s < used; ++s) {
    args.push_back("--video");
    args.push_back(std::to_string(s) + "=" + devices[s]);
  }
  const Outcome text = run_in_tree(args);
  std::cout << text.out << text.err;
  // The text run comes first and is only printed for the log. The option then goes in front of the
  // command, and the same arguments give the document that is checked.
  args.insert(args.begin(), "--json");
  const Outcome r = run_in_tree(args);
  JsonNodePtr doc = parse_json(r.out);
  JsonObject *answer = object(doc.get());
  ASSERT_NE(answer, nullptr) << r.err;
  const std::vector<DeviceSizes> sizes = hold_against_v4l2_ctl(answer);
  // Has to hold before the loops below, which use the capture mode as an index into sizes.
  ASSERT_EQ(sizes.size(), used);

  // What v4l2-ctl's sizes say the findings must be.
  std::set<std::string> expected;
  std::map<size_t, std::set<Size>> offered;
  for (const Offered &o : kOffered) {
    // With a single device, mode 1 has no source to serve it, and its rows are left out of the
    // expectation.
    if (static_cast<size_t>(o.mode) >= used) continue;
    offered[o.mode].insert(o.size);
    // offered joins the sizes of both sets and of hidden entries for a source, while expected
    // keeps the sets apart. A size such as 1280x720 that a device lacks is therefore expected once
    // for set 1 and once for set 2.
    if (!sizes[o.mode].all.count(o.size)) expected.insert(finding_key(o.set, o.mode, o.size));
  }
  // Without a size the driver lacks, the comparison would pass on two empty sets and show nothing.
  ASSERT_FALSE(expected.empty()) << "the driver delivers every size of the configuration";
  std::set<std::string> found;
  JsonArray *findings = member_array(answer, "findings");
  std::map<size_t, std::string> unoffered;
  for (guint i = 0; i < json_array_get_length(findings); ++i) {
    JsonObject *f = json_array_get_object_element(findings, i);
    const std::string code = member_string(f, "code");
    if (code != "undeliverable-size" && code != "unoffered-device-size") continue;
    JsonObject *v = member_object(f, "video");
    const size_t source = static_cast<size_t>(member_int(v, "source"));
    JsonObject *size = member_object(v, "size");
    const Size s(member_int(size, "width"), member_int(size, "height"));
    // This finding belongs to a source and not to a set, and it is information only. Its size is
    // kept for the comparison at the end of the test.
    if (code == "unoffered-device-size") {
      EXPECT_EQ(member_string(f, "severity"), "info");
      unoffered[source] = size_text(s);
      continue;
    }
    EXPECT_EQ(member_string(f, "severity"), "error");
    const int set = static_cast<int>(member_int(v, "set"));
    const int mode = static_cast<int>(member_int(v, "capture_mode"));
    EXPECT_EQ(static_cast<size_t>(mode), source);
    // A name's hidden alias entry ("SVGA" beside 800x600) is an entry of that size too.
    found.insert(finding_key(set, mode, s));
    std::vector<std::string> roles;
    JsonArray *list = member_array(v, "roles");
    for (guint k = 0; k < json_array_get_length(list); ++k)
      roles.emplace_back(json_array_get_string_element(list, k));
    // Looks for the row whose name is the finding's entry. An alias entry such as SVGA matches
    // none, so its roles are not compared, though its size counts in found.
    for (const Offered &o : kOffered)
      if (o.set == set && o.mode == mode && o.name == member_string(v, "entry")) {
        // The first role says whether the entry is visible or hidden; "default" is a further role,
        // present once on the default entry and absent from others.
        EXPECT_EQ(roles[0], o.hidden ? "hidden" : "visible") << member_string(f, "message");
        EXPECT_EQ(std::count(roles.begin(), roles.end(), "default"), o.is_default ? 1 : 0);
      }
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(r.status, 1);
  // The largest size of each device that the sets do not offer its source.
  for (size_t source = 0; source < used; ++source) {
    std::string largest;
    unsigned long long area = 0;
    // Keeps the largest area that no set offers this source. Of equal areas the first stays, which
    // in the order of the set is the one with the smaller width. If a device has 1280x720, 640x360
    // and 320x180, the first is offered and 640x360 wins with 230400 pixels over 57600. The factor
    // 1ull makes the product 64 bits wide.
    for (const Size &s : sizes[source].all)
      if (!offered[source].count(s) && 1ull * s.first * s.second > area)
        area = 1ull * s.first * s.second, largest = size_text(s);
    // Also covers a source with nothing left to report: largest stays empty, and the map gives an
    // empty string where no finding came.
    EXPECT_EQ(unoffered[source], largest) << "source " << source;
  }
}

// The report marks, in the drawing, the entries that check finds undeliverable.
TEST_F(ToolTest, ReportMarksWhatTheCaptureDriverDoesNotDeliver) {
  const std::vector<std::string> devices = capture_devices();
  if (devices.empty()) GTEST_SKIP() << "no V4L2 capture device on this machine";
  write(kRC, kConf);
  write(kLF, "[Imaging]\nNumberOfImageSources=1\n");
  const std::vector<std::string> video = {"--video", "0=" + devices[0]};
  std::vector<std::string> check = {"--json", "check"}, report = {"report"};
  check.insert(check.end(), video.begin(), video.end());
  report.insert(report.end(), video.begin(), video.end());
  const Outcome c = run_in_tree(check);
  const Outcome page = run_in_tree(report);
  // The report exits with 0 even though the configuration holds sizes the device lacks; it shows
  // them, and check is the command that fails for them.
  ASSERT_EQ(page.status, 0) << page.err;
  JsonNodePtr doc = parse_json(c.out);
  JsonArray *findings = member_array(object(doc.get()), "findings");
  std::set<std::string> marked;
  for (guint i = 0; findings && i < json_array_get_length(findings); ++i) {
    JsonObject *f = json_array_get_object_element(findings, i);
    if (member_string(f, "code") != "undeliverable-size") continue;
    JsonObject *v = member_object(f, "video");
    // Spells the three attributes as they have to stand side by side in the drawing, for instance
    // data-set="1" data-mode="0" data-name="2560x1440". A change in their order or spacing in the
    // page has to be made here as well.
    marked.insert("data-set=\"" + std::to_string(member_int(v, "set")) + "\" data-mode=\"" +
                  std::to_string(member_int(v, "capture_mode")) + "\" data-name=\"" +
                  member_string(v, "entry") + "\"");
  }
  // With nothing marked, a drawing that marks no entry at all would pass.
  ASSERT_FALSE(marked.empty());
  size_t rects = 0;
  for (size_t at = page.out.find("<rect "); at != std::string::npos;
       at = page.out.find("<rect ", at + 1)) {
    // Cuts the tag from its start to the first closing bracket, so an attribute of a neighbouring
    // rectangle cannot be taken for its own.
    const std::string rect = page.out.substr(at, page.out.find('>', at) - at);
    bool named = false;
    for (const std::string &m : marked) named = named || rect.find(m) != std::string::npos;
    // Holds in both directions: an undeliverable entry without the mark fails, and so does a mark
    // on any other rectangle.
    EXPECT_EQ(rect.find("data-undeliverable=\"1\"") != std::string::npos, named) << rect;
    ++rects;
  }
  // Shows that rectangles were found at all, as the loop checks nothing on a page without them,
  // and that there are more of them than undeliverable entries.
  EXPECT_GT(rects, marked.size());
}

}  // namespace
}  // namespace tooltest
