// SPDX-License-Identifier: MIT
// `string`: the channel's resolution names joined with ',', filtered by the option bits.
#include <resolution.h>

#include <string>

#include "answer.h"
#include "commands.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

// Turns the command line into one set of option bits and prints the names that the served list
// gives for them. Parsing fills the query options and the flags, so it has to precede both the bit
// arithmetic and serve_query(), which picks what the channel is served from. The joined text is
// computed once and feeds both output fields, so the string and the names agree.
int run_string(Invocation &inv) {
  QueryOptions o;
  OptionString options_text;
  gboolean multiple_of_16 = FALSE, codec_limit = FALSE;
  const GOptionEntry entries[] = {
      o.channel_entry(),
      {"options", 'o', 0, G_OPTION_ARG_STRING, options_text.slot(),
       "Option bits, hex (0x...) or decimal", "BITS"},
      o.visible_entry("Leave hidden entries out (0x1)"),
      {"multiple-of-16", 0, 0, G_OPTION_ARG_NONE, &multiple_of_16,
       "Leave out sizes that are not multiples of 16 (0x4)", nullptr},
      {"codec-limit", 0, 0, G_OPTION_ARG_NONE, &codec_limit,
       "Leave out sizes above 8192 (0x8)", nullptr},
      {}};
  o.parse(inv, entries, "Shows the channel's resolution names joined with ',' in list order.",
          "The flags are added to the bits of --options; the library ignores other bits.");
  guint32 options = options_text ? parse_u32(options_text.get(), "--options", inv.command) : 0;
  // Flags are OR-ed in, so a bit given both ways counts once: --options 0x5 with --multiple-of-16
  // stays 0x5.
  if (o.visible) options |= 0x1;
  if (multiple_of_16) options |= 0x4;
  if (codec_limit) options |= 0x8;
  const Served served = o.serve_query(inv);
  const std::string joined = served.joined(options);
  return Answer(served)
      .json_only("options", integer_value(options))
      .field("string", "", text_value(joined.c_str()))
      .json_only("names", names_value(joined))
      .print(inv);
}

}  // namespace ctl
