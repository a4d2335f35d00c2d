// SPDX-License-Identifier: MIT
// The configuration against what the capture devices deliver (check --video): for every set
// and every capture mode that serves a device's image source, each entry whose size the
// device delivers in no pixel format (or not in the one asked for) is an error
// "undeliverable-size"; the largest size the device delivers that no set offers for that
// source is an informational "unoffered-device-size". Of a range (stepwise or continuous)
// only its largest size is a candidate for the latter: a range holds far more sizes than a
// set would ever name.
#pragma once

#include <cstdint>
#include <vector>

#include "check/check.h"
#include "video/video_device.h"

namespace ctl {

// Needs the library loaded. fourcc 0: any pixel format of the device.
void check_video(Findings &findings, const std::vector<VideoDevice> &devices, uint32_t fourcc);

}  // namespace ctl
