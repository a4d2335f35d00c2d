// SPDX-License-Identifier: MIT
// The text of the resolution-string query: a list's entry names joined with ',', with the
// entries that the query's option bits leave out left out.
//
// Each list keeps the text of each combination of those bits once a query has asked for it,
// on the list's attachment slot (config/mode_list.h). Nothing is made before the first such
// query: most processes never ask for a text and pay nothing for it; the texts go when the
// list goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/mode_list.h"

namespace res {

// The option bits of the resolution-string query; each leaves entries out of the text.
constexpr uint32_t kStringNoHidden = 0x1u;      // hidden entries
constexpr uint32_t kStringNoUnaligned = 0x4u;   // sizes not multiples of 16 wide and high
constexpr uint32_t kStringNoOversized = 0x8u;   // sizes above kCodecSizeLimit either way
constexpr uint32_t kStringOptions = kStringNoHidden | kStringNoUnaligned | kStringNoOversized;

// The names of `list` that `options` (other bits ignored) keep, joined with ','; the empty
// text when none is kept. Never null. The text belongs to the list: it lives until the list
// is released. Any number of threads may ask at once; each combination's text is made once.
const char *joined_names(const ModeList &list, uint32_t options);

// joined_names() with its length, kept beside the text when it was made: a copy of it costs
// no strlen().
struct JoinedText {
  const char *text;
  size_t length;
};
JoinedText joined_text(const ModeList &list, uint32_t options);

}  // namespace res
