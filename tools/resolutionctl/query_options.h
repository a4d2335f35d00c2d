// SPDX-License-Identifier: MIT
// What the query subcommands share: the options --channel, --set, --set-name and
// --visible, with one rule for the numbers, and small lookups on the served list.
#pragma once

#include <resolution.h>

#include <string>

#include "account/core_view.h"
#include "invocation.h"
#include "output.h"
#include "served.h"

namespace ctl {

// Options shared by the query subcommands; each takes the ones it offers: --set where the
// library answers per set (list, max, default), --set-name where it answers by a set's name
// (max). --channel and --set follow one rule: a number of 1 or more. A channel beyond the
// configuration is answered as the library answers it, and the heading says what served; a
// set that does not exist is an error.
struct QueryOptions {
  OptionString channel_text;
  OptionString set_text;
  OptionString set_name;
  gboolean visible = FALSE;
  int channel = 1;
  int set = 0;  // 0: not given

  GOptionEntry channel_entry() {
    return {"channel", 'c', 0, G_OPTION_ARG_STRING, channel_text.slot(),
            "1-based channel (default 1)", "N"};
  }
  // The help text is constant, so it spells the set numbers out.
  static_assert(core::kSetSlots == 9, "the --set help names set numbers 1..9");
  GOptionEntry set_entry() {
    return {"set", 's', 0, G_OPTION_ARG_STRING, set_text.slot(),
            "Resolution set number 1..9 instead of the active set", "N"};
  }
  GOptionEntry set_name_entry() {
    return {"set-name", 0, 0, G_OPTION_ARG_STRING, set_name.slot(),
            "Resolution set of that Name (letter case counts)", "NAME"};
  }
  GOptionEntry visible_entry(const char *help) {
    return {"visible", 'v', 0, G_OPTION_ARG_NONE, &visible, help, nullptr};
  }

  // Parses, rejects positional arguments and checks --channel and --set.
  void parse(Invocation &inv, const GOptionEntry *entries, const char *summary,
             const char *description = nullptr);
  // Loads the configuration and says what serves the query; a set named by --set or
  // --set-name that does not exist fails (exit status 1).
  Served serve_query(Invocation &inv) const;
};

// "1920x1080".
std::string size_text(guint32 width, guint32 height);
// The served set's list for the channel, as the library hands it out.
const resolution_entry *served_list(const Served &s);
// The first visible entry; the terminator when there is none.
const resolution_entry &first_visible(const resolution_entry *list);
// The entry of `list` that carries `name`; the terminator when there is none.
const resolution_entry &entry_named(const resolution_entry *list, const char *name);

}  // namespace ctl
