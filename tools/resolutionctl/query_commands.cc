// The query subcommands: each asks the library's exported functions exactly what a client
// process would ask, and prints the answer.
#include <resolution.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "common/alloc.h"
#include "common/glib_util.h"
#include "config/state.h"
#include "output.h"

namespace ctl {
namespace {

constexpr const char kSetHelp[] = "Resolution set number 1..9 instead of the active set";

// Options shared by the query subcommands; each takes the ones it offers.
struct QueryOptions {
  gint channel = 1;
  OptionString set_text;
  OptionString set_name;
  gboolean visible = FALSE;
  int set = 0;  // 0: not given

  GOptionEntry channel_entry() {
    return {"channel", 'c', 0, G_OPTION_ARG_INT, &channel, "1-based channel (default 1)", "N"};
  }
  GOptionEntry set_entry() {
    return {"set", 's', 0, G_OPTION_ARG_STRING, set_text.slot(), kSetHelp, "N"};
  }
  GOptionEntry set_name_entry() {
    return {"set-name", 0, 0, G_OPTION_ARG_STRING, set_name.slot(),
            "Resolution set of that Name (letter case counts)", "NAME"};
  }
  GOptionEntry visible_entry(const char *help) {
    return {"visible", 'v', 0, G_OPTION_ARG_NONE, &visible, help, nullptr};
  }

  // Parses, rejects positional arguments and checks --set.
  void parse(Invocation &inv, const GOptionEntry *entries, const char *summary,
             const char *description = nullptr) {
    const std::vector<std::string> rest =
        inv.parse(entries, "[OPTION…]", summary, description);
    if (!rest.empty()) throw UsageError("unexpected argument '" + rest[0] + "'", inv.command);
    if (set_text) {
      set = parse_int(set_text.get(), "--set", inv.command);
      if (set < 1) throw UsageError("--set takes a set number of 1 or more", inv.command);
    }
    if (set_text && set_name)
      throw UsageError("--set and --set-name exclude each other", inv.command);
  }
};

// "set 2 (Panorama)" for a set number, with its Name when one is loaded.
std::string set_label(int set) {
  std::string label = "set " + std::to_string(set);
  const res::State &s = res::state();
  if (s.loaded && set >= 1 && set <= res::kSetSlots && s.loaded->slots[set - 1].name)
    label += std::string(" (") + s.loaded->slots[set - 1].name.get() + ")";
  return label;
}

// Whether the library answers a set-number query from that set, not from the fallback set.
bool set_is_used(int set) {
  const res::State &s = res::state();
  if (s.indexing_mode) return true;
  return s.loaded && res::is_loaded_set(*s.loaded, set - 1);
}

std::string size_text(guint32 width, guint32 height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

void print_list(const resolution_entry *list) {
  size_t name_width = 4, size_width = 4;
  for (const resolution_entry *e = list; e->name; ++e) {
    name_width = std::max(name_width, std::string(e->name).size());
    size_width = std::max(size_width, size_text(e->width, e->height).size());
  }
  std::printf("%-*s  %-*s  %-6s  %-9s  %s\n", static_cast<int>(name_width), "NAME",
              static_cast<int>(size_width), "SIZE", "ASPECT", "FLAGS", "HIDDEN");
  for (const resolution_entry *e = list; e->name; ++e) {
    const char *aspect = get_aspect_name(e->flags);
    std::printf("%-*s  %-*s  %-6s  %-9s  %s\n", static_cast<int>(name_width), e->name,
                static_cast<int>(size_width), size_text(e->width, e->height).c_str(),
                aspect ? aspect : "-", hex(e->flags).c_str(), e->hidden ? "yes" : "no");
  }
}

}  // namespace

int run_list(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), o.set_entry(), {}};
  o.parse(inv, entries, "Shows the channel's resolution list: every entry with its size, aspect "
                        "class, type flags and whether it is hidden.");
  inv.apply_root();
  initialize_library(inv);
  const resolution_entry *list =
      o.set ? get_resolution_list_r(o.set, o.channel) : get_resolution_list_all(o.channel);

  if (inv.json) {
    JsonDocument doc;
    doc.member("channel", o.channel);
    if (o.set)
      doc.member("set", o.set);
    else
      doc.member_null("set");
    json_builder_set_member_name(doc.builder(), "entries");
    json_builder_begin_array(doc.builder());
    for (const resolution_entry *e = list; e->name; ++e) doc.entry(*e);
    json_builder_end_array(doc.builder());
    doc.print();
    return kExitOk;
  }
  size_t count = 0;
  while (list[count].name) ++count;
  std::printf("channel %d, %s: %zu entries\n", o.channel,
              o.set ? set_label(o.set).c_str() : "active set", count);
  if (count > 0) print_list(list);
  return kExitOk;
}

int run_max(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {
      o.channel_entry(), o.set_entry(), o.set_name_entry(),
      o.visible_entry("Leave hidden entries out (not with --set-name)"), {}};
  o.parse(inv, entries,
          "Shows the channel's maximum resolution: the first entry of its list, or with "
          "--visible the first visible one.",
          "With --set or --set-name the answer says whether that set was used or, because it "
          "is not loaded,\nthe image source's fallback set.");
  if (o.visible && o.set_name)
    throw UsageError("--visible cannot be combined with --set-name", inv.command);
  inv.apply_root();
  initialize_library(inv);

  guint32 width = 0, height = 0;
  const char *name = nullptr;
  bool used = true;
  if (o.set_name) {
    used = get_max_resolution_name(&width, &height, o.set_name.get(), o.channel) == 1;
  } else if (o.set && o.visible) {
    used = set_is_used(o.set);
    get_max_resolution_non_hidden_r(&width, &height, o.set, o.channel);
  } else if (o.set) {
    used = get_max_resolution_index(&width, &height, o.set, o.channel) == 1;
  } else {
    if (o.visible)
      get_max_resolution_non_hidden(&width, &height, o.channel);
    else
      get_max_resolution(&width, &height, o.channel);
    name = libs_resolution_max_resolution(o.visible ? 1 : 0, o.channel);
  }
  const bool named_set = o.set || o.set_name;

  if (inv.json) {
    JsonDocument doc;
    doc.member("channel", o.channel);
    doc.member_bool("visible", o.visible);
    if (o.set)
      doc.member("set", o.set);
    else
      doc.member_null("set");
    doc.member("set_name", o.set_name.get());
    doc.member("width", static_cast<gint64>(width));
    doc.member("height", static_cast<gint64>(height));
    if (named_set)
      doc.member_bool("requested_set_used", used);
    else
      doc.member("name", name);
    doc.print();
    return kExitOk;
  }
  std::string line = size_text(width, height);
  if (!named_set) {
    line += name ? std::string(" (") + name + ")" : std::string(" (no entry)");
  } else {
    const std::string which = o.set ? set_label(o.set) : "set named " + std::string(o.set_name.get());
    line += used ? " from " + which : ": " + which + " is not loaded, fallback set used";
  }
  std::printf("%s\n", line.c_str());
  return kExitOk;
}

int run_min(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {
      o.channel_entry(),
      o.visible_entry("The last visible entry (the first entry when all are hidden)"), {}};
  o.parse(inv, entries,
          "Shows the channel's minimum resolution: the last entry of its list in the active "
          "set.");
  inv.apply_root();
  initialize_library(inv);
  const resolution_entry entry =
      o.visible ? get_minimum_resolution_non_hidden(o.channel) : get_minimum_resolution(o.channel);
  if (inv.json) {
    JsonDocument doc;
    doc.member("channel", o.channel);
    doc.member_bool("visible", o.visible);
    doc.member_entry("entry", entry);
    doc.print();
    return kExitOk;
  }
  std::printf("%s\n", describe_entry(entry).c_str());
  return kExitOk;
}

int run_default(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), o.set_entry(), {}};
  o.parse(inv, entries,
          "Shows the channel's default resolution in the active set, or with --set the "
          "default name configured for that set.",
          "Without --set the answer is the first visible entry named as the configured "
          "default; when there is none\nthe library logs that and answers with the first "
          "entry. With --set the name is shown as configured\n(\"none\" / null when the set "
          "has no default for the channel's capture mode).");
  inv.apply_root();
  initialize_library(inv);

  if (o.set) {
    res::GChars name(get_default_resolution_name_r(o.set, o.channel));
    if (inv.json) {
      JsonDocument doc;
      doc.member("channel", o.channel);
      doc.member("set", o.set);
      doc.member("name", name.get());
      doc.print();
    } else {
      std::printf("%s\n", name ? name.get() : "none");
    }
    return kExitOk;
  }
  const resolution_entry entry = get_default_resolution(o.channel);
  if (inv.json) {
    JsonDocument doc;
    doc.member("channel", o.channel);
    doc.member_null("set");
    doc.member_entry("entry", entry);
    doc.print();
    return kExitOk;
  }
  std::printf("%s\n", describe_entry(entry).c_str());
  return kExitOk;
}

int run_aspect(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), {}};
  o.parse(inv, entries,
          "Shows the flags and aspect class of the channel's default resolution, and the "
          "widest and narrowest\nentry whose flags equal the default's.");
  inv.apply_root();
  initialize_library(inv);
  const guint32 flags = get_default_aspect_ratio(o.channel);
  const char *aspect = libs_resolution_get_aspect_ratio(o.channel);
  const resolution_entry widest = get_maximum_resolution_aspect(o.channel);
  const resolution_entry narrowest = get_minimum_resolution_aspect(o.channel);
  if (inv.json) {
    JsonDocument doc;
    doc.member("channel", o.channel);
    doc.member("default_flags", static_cast<gint64>(flags));
    doc.member("aspect", aspect);
    doc.member_entry("widest", widest);
    doc.member_entry("narrowest", narrowest);
    doc.print();
    return kExitOk;
  }
  std::printf("default flags: %s\n", hex(flags).c_str());
  std::printf("aspect class:  %s\n", aspect ? aspect : "none");
  std::printf("widest:        %s\n", describe_entry(widest).c_str());
  std::printf("narrowest:     %s\n", describe_entry(narrowest).c_str());
  return kExitOk;
}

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
  if (o.visible) options |= 0x1;
  if (multiple_of_16) options |= 0x4;
  if (codec_limit) options |= 0x8;
  inv.apply_root();
  initialize_library(inv);
  const res::CString text(get_resolutions_string(o.channel, options));
  if (inv.json) {
    JsonDocument doc;
    doc.member("channel", o.channel);
    doc.member("options", static_cast<gint64>(options));
    doc.member("string", text.get());
    doc.print();
    return kExitOk;
  }
  std::printf("%s\n", text.get());
  return kExitOk;
}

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
  const int pixels = parse_int(pixels_text.get(), "--pixels", inv.command);
  inv.apply_root();
  initialize_library(inv);
  int width = 0, height = 0;
  get_analytics_resolution_channel(&width, &height, pixels, o.channel);
  if (inv.json) {
    JsonDocument doc;
    doc.member("channel", o.channel);
    doc.member("pixels", pixels);
    doc.member("width", width);
    doc.member("height", height);
    doc.print();
    return kExitOk;
  }
  std::printf("%dx%d\n", width, height);
  return kExitOk;
}

int run_motion(Invocation &inv) {
  QueryOptions o;
  o.parse(inv, nullptr,
          "Shows the motion-detection size, derived from channel 1's list and the aspect class "
          "of its default.");
  inv.apply_root();
  initialize_library(inv);
  // NULL when channel 1 has no list.
  const res::CString text(resolution_motion_detection_resolution());
  if (inv.json) {
    JsonDocument doc;
    doc.member("size", text.get());
    doc.print();
    return kExitOk;
  }
  std::printf("%s\n", text ? text.get() : "none");
  return kExitOk;
}

}  // namespace ctl
