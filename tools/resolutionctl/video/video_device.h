// SPDX-License-Identifier: MIT
// What a V4L2 capture device says it delivers: its pixel formats and, for each, the frame
// sizes its driver lists (VIDIOC_QUERYCAP, VIDIOC_ENUM_FMT, VIDIOC_ENUM_FRAMESIZES). The
// device is opened read-only and non-blocking and is only asked: no format, input or other
// setting of it is changed, so a stream that another process runs goes on undisturbed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/frame_sizes.h"

namespace ctl {

struct PixelFormat {
  uint32_t fourcc = 0;
  std::string description;  // the driver's, e.g. "YUYV 4:2:2"
  // As the driver lists them: discrete sizes in its order, or one range. Empty when the
  // driver lists no sizes for the format (EINVAL at index 0).
  std::vector<FrameSizeRange> sizes;
};

struct VideoDevice {
  int source = 0;    // the image source it stands for (0-based)
  std::string path;  // as given
  std::string driver, card;
  bool multi_planar = false;  // a multi-planar capture device (and not a single-planar one)
  std::vector<PixelFormat> formats;
};

// "YUYV", "Y16 -BE" for a big-endian variant; bytes outside printable ASCII as '.'.
std::string fourcc_text(uint32_t fourcc);
// The code of a FOURCC as written ("YUYV"; shorter ones padded with blanks, as "Y8  "
// would be); false when the text is empty or longer than four bytes.
bool parse_fourcc(const std::string &text, uint32_t *fourcc);

// Asks the device at path; a Failure with status kExitDevice, naming the device, the request
// and the errno, when it cannot be opened, is no capture device, answers an ioctl with an
// error, or lists no frame size for any format.
VideoDevice probe_video_device(int source, const std::string &path);

// The sizes of the format named by fourcc (0: of every format, in the order listed).
std::vector<FrameSizeRange> sizes_of(const VideoDevice &device, uint32_t fourcc);
// Whether the device offers the format.
bool has_format(const VideoDevice &device, uint32_t fourcc);

}  // namespace ctl
