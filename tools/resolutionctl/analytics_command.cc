// SPDX-License-Identifier: MIT
// `analytics`: the analytics image size for a pixel budget.
#include <resolution.h>

#include "answer.h"
#include "commands.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_analytics(Invocation &inv) {
  QueryOptions o;
  OptionString pixels_text;
  const GOptionEntry entries[] = {
      o.channel_entry(),
      {"pixels", 'p', 0, G_OPTION_ARG_STRING, pixels_text.slot(),
       "Pixel budget of the analytics image (required)", "N"},
      {}};
  o.parse(inv, entries,
          "Shows the analytics image size for a pixel budget, derived from the first entry of "
          "the channel's list.");
  if (!pixels_text) throw UsageError("--pixels is required", inv.command);
  const int pixels = parse_number(pixels_text.get(), "--pixels", inv.command);
  const Served served = o.serve_query(inv);
  // The size on the list that the account names: one read of ACTIVE_SET for both.
  const auto [width, height] = served.analytics(pixels);
  return Answer(served)
      .json_only("pixels", integer_value(pixels))
      .field("size", "", size_value(static_cast<guint32>(width), static_cast<guint32>(height)))
      .print(inv);
}

}  // namespace ctl
