// SPDX-License-Identifier: MIT
// Text in HTML: every text from the configuration, a file or the status cache is escaped,
// and bytes that are not printable UTF-8 are shown escaped as \xNN.
#pragma once

#include <cstddef>
#include <string>

namespace ctl {

// A name from the configuration (a set's Name) longer than this many characters (bytes when
// it is not UTF-8) is shown cut to it, the cut marked with "…": a name of any length costs
// a page little.
constexpr size_t kLongestName = 200;

// Text for HTML: itself when it is printable UTF-8, else with every byte outside printable
// ASCII escaped; then &, <, >, " and ' as character references.
std::string html_text(const std::string &text);

// A name for HTML as html_text() writes it, cut to kLongestName characters when it is longer
// (then *cut is set, where given).
std::string html_name(const std::string &name, bool *cut = nullptr);

}  // namespace ctl
