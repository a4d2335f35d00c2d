// SPDX-License-Identifier: MIT
#include "video/video_device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "invocation.h"
#include "output.h"

namespace ctl {
namespace {

// More entries than any driver lists: a driver that answers every index is not believed.
constexpr uint32_t kMostListed = 1024;

// "/dev/video0: VIDIOC_ENUM_FMT: Invalid argument (EINVAL, errno 22)", and what it means.
Failure device_error(const std::string &path, const std::string &what, int code,
                     const std::string &meaning = "") {
  // glibc returns a null pointer for a number it has no name for; the message then carries "errno"
  // and the number alone.
  const char *name = strerrorname_np(code);
  return Failure(printable(path) + ": " + what + ": " + std::strerror(code) + " (" +
                     (name ? std::string(name) + ", " : "") + "errno " + std::to_string(code) +
                     ")" + (meaning.empty() ? "" : ": " + meaning),
                 kExitDevice);
}

Failure too_many(const std::string &path, const std::string &what) {
  return Failure(printable(path) + ": " + what + " answers for more than " +
                     std::to_string(kMostListed) + " indices",
                 kExitDevice);
}

// The ioctl, again when a signal interrupted it; errno of its failure, or 0.
int ask(int fd, unsigned long request, void *argument) {
  int result;
  do result = ioctl(fd, request, argument);
  while (result < 0 && errno == EINTR);
  // errno is read only after a failure, because a successful call may leave an older value in it.
  return result < 0 ? errno : 0;
}

std::string text_of(const __u8 *bytes, size_t size) {
  // The driver's strings sit in fixed-size arrays. strnlen() stops at the array's end, so a field
  // filled without a terminating NUL is not read past.
  const size_t length = strnlen(reinterpret_cast<const char *>(bytes), size);
  return printable(reinterpret_cast<const char *>(bytes), length);
}

// The sizes of one pixel format: discrete ones until the driver answers EINVAL, or the one
// range it lists at index 0.
std::vector<FrameSizeRange> list_sizes(int fd, const std::string &path, uint32_t fourcc) {
  std::vector<FrameSizeRange> sizes;
  for (uint32_t index = 0;; ++index) {
    // Tested before the ioctl, so indices 0 to 1023 are asked at most and the loop ends even if
    // the driver never answers EINVAL.
    if (index == kMostListed) throw too_many(path, "VIDIOC_ENUM_FRAMESIZES of " + fourcc_text(fourcc));
    // Cleared on every pass: V4L2 wants reserved fields zero, and nothing from the previous answer
    // may remain.
    v4l2_frmsizeenum size{};
    size.index = index;
    size.pixel_format = fourcc;
    const int code = ask(fd, VIDIOC_ENUM_FRAMESIZES, &size);
    // EINVAL at index 0 leaves the list empty, which is no error here; probe_video_device()
    // decides whether the device as a whole lists enough.
    if (code == EINVAL) break;
    if (code != 0)
      throw device_error(path, "VIDIOC_ENUM_FRAMESIZES of " + fourcc_text(fourcc), code);
    // discrete and stepwise share a union, so the type has to be looked at before either is read.
    if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      sizes.push_back(FrameSizeRange::discrete(size.discrete.width, size.discrete.height));
      continue;
    }
    const v4l2_frmsize_stepwise &s = size.stepwise;
    // V4L2 defines a continuous range as one with steps of 1, so no step is passed on for it.
    if (size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS)
      sizes.push_back(FrameSizeRange::continuous({s.min_width, s.min_height},
                                                 {s.max_width, s.max_height}));
    else
      sizes.push_back(FrameSizeRange::stepwise({s.min_width, s.min_height},
                                               {s.max_width, s.max_height},
                                               {s.step_width, s.step_height}));
    break;  // a range is the only entry
  }
  return sizes;
}

// The formats of one buffer type until the driver answers EINVAL.
void list_formats(int fd, const std::string &path, v4l2_buf_type type, VideoDevice &device) {
  for (uint32_t index = 0;; ++index) {
    if (index == kMostListed) throw too_many(path, "VIDIOC_ENUM_FMT");
    v4l2_fmtdesc format{};
    format.index = index;
    format.type = type;
    const int code = ask(fd, VIDIOC_ENUM_FMT, &format);
    if (code == EINVAL) break;
    if (code != 0) throw device_error(path, "VIDIOC_ENUM_FMT", code);
    // VIDIOC_ENUM_FRAMESIZES is asked by pixel format alone, without a buffer type, so asking
    // again would only repeat the sizes. The first entry and its description stay.
    if (has_format(device, format.pixelformat)) continue;  // listed for the other type too
    device.formats.push_back({format.pixelformat,
                              text_of(format.description, sizeof format.description),
                              list_sizes(fd, path, format.pixelformat)});
  }
}

}  // namespace

std::string fourcc_text(uint32_t fourcc) {
  // The top bit marks the big-endian variant of a format ("Y16 -BE"), as v4l2_fourcc_be()
  // sets it.
  const uint32_t big_endian_bit = v4l2_fourcc_be(0, 0, 0, 0);
  const bool big_endian = fourcc & big_endian_bit;
  // Left in place, the bit would push the fourth byte out of the ASCII range and it would print as
  // '.'.
  fourcc &= ~big_endian_bit;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    // The first character is in the lowest byte: 0x56595559 yields 0x59, 0x55, 0x59, 0x56, which
    // is "YUYV".
    const char c = static_cast<char>((fourcc >> (8 * i)) & 0xff);
    // Bytes from 0x80 up become '.' whether char is signed or not: as negative values they fail
    // the first comparison, as large ones the second.
    text += c >= 0x20 && c < 0x7f ? c : '.';
  }
  return big_endian ? text + "-BE" : text;
}

bool parse_fourcc(const std::string &text, uint32_t *fourcc) {
  // On false *fourcc is left untouched. A text taken from a non-empty C string cannot begin with
  // NUL, so its code is never the 0 that stands for any format.
  if (text.empty() || text.size() > 4) return false;
  const std::string padded = text + std::string(4 - text.size(), ' ');
  *fourcc = v4l2_fourcc(padded[0], padded[1], padded[2], padded[3]);
  return true;
}

// Every step throws on failure, so a device that is returned has at least one format with at least
// one size; callers that ask for any format rely on that.
VideoDevice probe_video_device(int source, const std::string &path) {
  const res::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw device_error(path, "cannot open it", errno);
  v4l2_capability caps{};
  const int code = ask(fd.get(), VIDIOC_QUERYCAP, &caps);
  if (code != 0) throw device_error(path, "VIDIOC_QUERYCAP", code,
                                 code == ENOTTY ? "not a V4L2 device" : "");
  // capabilities covers the whole physical device, device_caps just the node that was opened. A
  // camera's metadata node, for example, can show video capture in the former without offering it
  // itself, so the latter is used whenever the driver fills it in.
  const uint32_t own = caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps
                                                                  : caps.capabilities;
  VideoDevice device;
  device.source = source;
  device.path = path;
  device.driver = text_of(caps.driver, sizeof caps.driver);
  device.card = text_of(caps.card, sizeof caps.card);
  const bool single = own & V4L2_CAP_VIDEO_CAPTURE, multi = own & V4L2_CAP_VIDEO_CAPTURE_MPLANE;
  if (!single && !multi)
    throw Failure(printable(path) + ": not a video capture device (" + device.driver + ", " +
                      device.card + ": device capabilities " + hex(own) + ")",
                  kExitDevice);
  // A node with both capabilities counts as single-planar, though the formats of both buffer types
  // are read below.
  device.multi_planar = multi && !single;
  // The single-planar list comes first, so its formats lead in device.formats and a format found
  // in both lists keeps its single-planar entry.
  if (single) list_formats(fd.get(), path, V4L2_BUF_TYPE_VIDEO_CAPTURE, device);
  if (multi) list_formats(fd.get(), path, V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE, device);
  // Formats without sizes are kept; the device is refused only when none of its formats has one,
  // which includes a device with no formats at all.
  bool any = false;
  for (const PixelFormat &f : device.formats) any = any || !f.sizes.empty();
  if (!any)
    throw Failure(printable(path) + ": lists no frame size for any of its " +
                      count_of(device.formats.size(), "pixel format", "pixel formats") +
                      " (VIDIOC_ENUM_FRAMESIZES)",
                  kExitDevice);
  return device;
}

std::vector<FrameSizeRange> sizes_of(const VideoDevice &device, uint32_t fourcc) {
  std::vector<FrameSizeRange> sizes;
  // Sizes are appended as they come, so one shared by two formats appears twice when fourcc is 0.
  // A format the device lacks gives an empty result, not an error.
  for (const PixelFormat &f : device.formats)
    if (fourcc == 0 || f.fourcc == fourcc) sizes.insert(sizes.end(), f.sizes.begin(), f.sizes.end());
  return sizes;
}

bool has_format(const VideoDevice &device, uint32_t fourcc) {
  // Here 0 is no wildcard, unlike in sizes_of(); a caller that means any format has to test for 0
  // first, as probe_devices() does.
  for (const PixelFormat &f : device.formats)
    if (f.fourcc == fourcc) return true;
  return false;
}

}  // namespace ctl
