// SPDX-License-Identifier: MIT
// The options --video SOURCE=DEVICE (repeatable) and --pixel-format FOURCC of `check` and
// `report`, the devices they name, and how those devices and the findings about them are
// shown.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "answer.h"
#include "check/check.h"
#include "output.h"
#include "video/video_device.h"

namespace ctl {

struct VideoOptions {
  gchar **video = nullptr;         // filled in by GOptionContext
  gchar *pixel_format = nullptr;
  ~VideoOptions();
  // The two entries, for a subcommand's option table.
  GOptionEntry video_entry();
  GOptionEntry pixel_format_entry();
  bool given() const { return video != nullptr && video[0] != nullptr; }
};

struct VideoRequest {
  std::vector<VideoDevice> devices;
  uint32_t fourcc = 0;  // 0: any pixel format
};

// Wrong usage for a malformed SOURCE=DEVICE, a source given twice, a bad FOURCC or
// --pixel-format without --video; then every device asked (a Failure with kExitDevice for
// one that fails, or that does not offer the pixel format).
VideoRequest probe_devices(const VideoOptions &options, const std::string &command);
// Needs the library loaded: wrong usage for a source that the configuration does not count.
void check_sources(const VideoRequest &request, const std::string &command);

// The devices asked: JSON [{"source", "device", "driver", "card", "multi_planar",
// "formats": [{"fourcc", "description", "sizes": [{"type", "min", "max", "step"}]}]}], text
// one line per device: what it is and the sizes it delivers (in the pixel format asked for).
Value devices_value(const VideoRequest &request);
// What a finding about a device is about: JSON {"source", "device", "size", and for an entry
// of a set "set", "capture_mode", "entry", "roles", "nearest"}; no text (the finding's
// message says it).
Value video_value(const VideoFacts &facts);

}  // namespace ctl
