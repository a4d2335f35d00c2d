// SPDX-License-Identifier: MIT
// The page of `report`: one self-contained HTML document (inline CSS and SVG, no script,
// nothing fetched) that draws each capture mode's entries to scale from one common corner.
// Every text from the configuration is escaped for HTML, and bytes that are not printable
// UTF-8 are shown escaped as \xNN.
#pragma once

#include <cstddef>
#include <string>

#include "html.h"
#include "report_model.h"

namespace ctl {

// What the page leaves out to stay within its size.
struct LeftOut {
  int capture_modes = 0;  // drawn capture modes (not counting repeats, which are named)
  int findings = 0;
  int channels = 0;
  int names = 0;  // names shown cut to kLongestName characters, counted at each place shown
  bool any() const { return capture_modes + findings + channels + names > 0; }
};

// The page stays below this many bytes whatever the configuration holds.
constexpr size_t kReportPageBytes = 2000000;

std::string render_report(const ReportModel &model, LeftOut *left_out);

}  // namespace ctl
