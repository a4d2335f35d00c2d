// SPDX-License-Identifier: MIT
// `motion`: the motion-detection size of channel 1.
#include <resolution.h>

#include <cstdio>

#include "answer.h"
#include "commands.h"
#include "account/holders.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_motion(Invocation &inv) {
  QueryOptions o;
  o.parse(inv, nullptr,
          "Shows the motion-detection size, derived from channel 1's list and the aspect class "
          "of its default.");
  const Served served = o.serve_query(inv);
  // The size on the list that the account names: one read of ACTIVE_SET for both.
  const res::CString text(served.motion());
  // JSON gives the size as numbers; the text shows the library's string as it came.
  guint width = 0, height = 0;
  Value size = text && std::sscanf(text.get(), "%ux%u", &width, &height) == 2
                   ? size_value(width, height)
                   : text_value(nullptr);
  size.lines = size.token_lines = {text ? text.get() : "none"};
  return Answer(served).field("size", "", size).print(inv);
}

}  // namespace ctl
