// SPDX-License-Identifier: MIT
// `has NAME`: the availability tests of the library, answered by the exit status for init
// scripts: 0 when the channel offers the resolution, 3 when it does not.
#include <resolution.h>

#include <string>

#include "answer.h"
#include "commands.h"
#include "account/core_view.h"
#include "messages.h"
#include "output.h"
#include "query_options.h"
#include "served.h"

namespace ctl {

namespace {

// Names compare exactly: "4k" is not the list's "4K". The catalogue says how it spells a
// name that differs only in letter case, and the list says whether it offers that name.
void hint_letter_case(const Served &served, const std::string &name) {
  const std::string spelled = core::entry_name_ignoring_case(name);
  if (spelled.empty() || spelled == name || !served.exact(spelled.c_str())) return;
  add_hint("the list has '" + spelled + "' (names compare with their letter case): " +
           "resolutionctl has " + spelled);
}

}  // namespace

int run_has(Invocation &inv) {
  OptionString channel_text;
  gboolean all_codecs = FALSE;
  const GOptionEntry entries[] = {
      {"channel", 'c', 0, G_OPTION_ARG_STRING, channel_text.slot(),
       "1-based channel (default 1)", "N"},
      {"all-codecs", 0, 0, G_OPTION_ARG_NONE, &all_codecs,
       "Also require a size that every codec takes (at most 8192x8192)", nullptr},
      {}};
  const std::vector<std::string> rest = inv.parse(
      entries, "NAME [OPTION…]",
      "Tells by the exit status whether the channel's list offers the resolution NAME.",
      "NAME is compared with the entries' names exactly (letter case counts); the first "
      "entry of that\nname must be visible.\n"
      "\n"
      "Exit status: 0 available, 3 not available, 1 when the configuration cannot be "
      "loaded, 2 on\nwrong usage.");
  if (rest.empty()) throw UsageError("has needs a resolution NAME", inv.command);
  if (rest.size() > 1) throw unexpected_argument(rest[1], inv.command);
  const std::string &name = rest[0];
  if (name.empty()) throw UsageError("has needs a resolution NAME, not an empty one", inv.command);
  const int channel = channel_text ? parse_number(channel_text.get(), "--channel", inv.command) : 1;
  inv.apply_root();
  initialize_library(inv);
  const Served served = serve(channel, 0);

  // The availability tests of the library, on the list that the account's own pass chose.
  const resolution_entry *found = served.exact(name.c_str());
  const resolution_entry entry = found ? *found : resolution_entry{};
  const bool visible = Served::available(found);
  const bool codecs = Served::for_all_codecs(found);
  const bool available = visible && (!all_codecs || codecs);
  std::string why;
  if (!entry.name) {
    why = "not in the list";
    hint_letter_case(served, name);
  }
  else if (!visible)
    why = "hidden";
  else if (all_codecs && !codecs)
    why = "larger than " + size_text(res::kCodecSizeLimit, res::kCodecSizeLimit) +
          ", which not every codec takes";

  // The text is one line, "NAME: available" or "NAME: not available: why".
  Value availability = bool_value(available);
  availability.lines = {available ? "available" : "not available: " + why};
  Answer answer(served);
  answer.json_only("name", text_value(utf8_or_printable(name).c_str()))
      .field("available", printable(name), availability)
      .json_only("visible", bool_value(visible))
      .json_only("all_codecs", bool_value(codecs))
      .json_only("reason", text_value(why.empty() ? nullptr : why.c_str()))
      .json_only("entry", entry_value(entry));
  if (inv.json || !quiet()) answer.print(inv);
  return available ? kExitOk : kExitNotServed;
}

}  // namespace ctl
