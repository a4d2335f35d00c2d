// The query subcommands: each asks the library's exported functions exactly what a client
// process would ask, and prints the answer after a heading line that names the channel and
// the set that served it, and whether the fallback set did.
#include <resolution.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "common/alloc.h"
#include "common/glib_util.h"
#include "core_view.h"
#include "output.h"
#include "served.h"

namespace ctl {
namespace {

// The range is help text and not a check: parse() hands the value to parse_number() without an
// upper bound, and a higher number goes on to serve().
constexpr const char kSetHelp[] = "Resolution set number 1..9 instead of the active set";

// Options shared by the query subcommands; each takes the ones it offers. --channel and
// --set follow one rule: a number of 1 or more; one beyond the configuration is answered as
// the library answers it, and the heading says what served.
struct QueryOptions {
  // Each OptionString tests false until its option is given, which is how parse() and the commands
  // tell an absent option from a value.
  OptionString channel_text;
  OptionString set_text;
  OptionString set_name;
  // GLib writes a gboolean, which is an int, through the address in the option entry; a C++ bool
  // would be too small for it.
  gboolean visible = FALSE;
  int channel = 1;
  int set = 0;  // 0: not given

  // The entries hold pointers into this object. It has to stay in place, neither copied nor moved,
  // until parse() has run; the commands keep it as a local variable beside the array.
  GOptionEntry channel_entry() {
    return {"channel", 'c', 0, G_OPTION_ARG_STRING, channel_text.slot(),
            "1-based channel (default 1)", "N"};
  }
  GOptionEntry set_entry() {
    return {"set", 's', 0, G_OPTION_ARG_STRING, set_text.slot(), kSetHelp, "N"};
  }
  GOptionEntry set_name_entry() {
    return {"set-name", 0, 0, G_OPTION_ARG_STRING, set_name.slot(),
            "Resolution set of that Name (letter case counts)", "NAME"};
  }
  // The help text is a parameter because the flag differs by command: run_max() takes the first
  // visible entry, run_min() the last.
  GOptionEntry visible_entry(const char *help) {
    return {"visible", 'v', 0, G_OPTION_ARG_NONE, &visible, help, nullptr};
  }

  // Parses, rejects positional arguments and checks --channel and --set.
  void parse(Invocation &inv, const GOptionEntry *entries, const char *summary,
             const char *description = nullptr) {
    const std::vector<std::string> rest =
        inv.parse(entries, "[OPTION…]", summary, description);
    if (!rest.empty()) throw UsageError("unexpected argument '" + rest[0] + "'", inv.command);
    // The numbers are taken as text and converted here, so an error can name the option and the
    // command. Without the options, channel stays 1 and set stays 0.
    if (channel_text) channel = parse_number(channel_text.get(), "--channel", inv.command);
    if (set_text) set = parse_number(set_text.get(), "--set", inv.command);
    // serve_query() looks at the name first, so without this check a --set given beside it would
    // be silently ignored.
    if (set_text && set_name)
      throw UsageError("--set and --set-name exclude each other", inv.command);
  }

  // Loads the configuration and says what serves the query.
  Served serve_query(Invocation &inv) const {
    // The root has to be applied before the library loads, because loading reads the configuration
    // files. Commands call this ahead of any library query.
    inv.apply_root();
    initialize_library(inv);
    if (set_name) return serve_name(channel, set_name.get());
    return serve(channel, set);
  }
};

std::string size_text(guint32 width, guint32 height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The served set's list for the channel, as the library hands it out.
const resolution_entry *served_list(const Served &s) {
  // Uses the set that served, not the one asked for. When the fallback set answered, this is the
  // fallback's list, which keeps the entry shown in step with the heading.
  return get_resolution_list_r(s.set, s.channel);
}

// Lists end with an entry whose name is null. When every entry is hidden the loop stops there and
// returns that terminator, which describe_entry() shows as "none". The reference points into the
// list passed in.
const resolution_entry &first_visible(const resolution_entry *list) {
  while (list->name && list->hidden) ++list;
  return *list;
}

// The entry of `list` that carries `name`; the terminator when there is none.
const resolution_entry &entry_named(const resolution_entry *list, const char *name) {
  while (list->name && name && std::string(list->name) != name) ++list;
  return *list;
}

// Goes through the list twice: first to find the column widths, then to print. The starting width
// of 4 fits the headings NAME and SIZE; an entry "1920x1080" widens its column to 9.
void print_list(const resolution_entry *list, bool no_header) {
  size_t name_width = 4, size_width = 4;
  for (const resolution_entry *e = list; e->name; ++e) {
    name_width = std::max(name_width, std::string(e->name).size());
    size_width = std::max(size_width, size_text(e->width, e->height).size());
  }
  if (!no_header)
    std::printf("%-*s  %-*s  %-6s  %-9s  %s\n", static_cast<int>(name_width), "NAME",
                static_cast<int>(size_width), "SIZE", "ASPECT", "FLAGS", "HIDDEN");
  for (const resolution_entry *e = list; e->name; ++e) {
    // The aspect name can be null for flags without a class, and a null must not reach %s, hence
    // the dash.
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
  const Served served = o.serve_query(inv);
  // With --set the list of that set is requested, otherwise the active set's. o.set is 0 when the
  // option is absent, as parse_number() accepts 1 or more.
  const resolution_entry *list =
      o.set ? get_resolution_list_r(o.set, o.channel) : get_resolution_list_all(o.channel);

  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    json_builder_set_member_name(doc.builder(), "entries");
    json_builder_begin_array(doc.builder());
    for (const resolution_entry *e = list; e->name; ++e) doc.entry(*e);
    json_builder_end_array(doc.builder());
    doc.print();
    return kExitOk;
  }
  // The count goes into the heading, so it has to be known before the first row is printed. An
  // empty list gives "0 entries" and no column titles.
  size_t count = 0;
  while (list[count].name) ++count;
  print_heading(inv.no_header, served, ": " + count_of(count, "entry", "entries"));
  if (count > 0) print_list(list, inv.no_header);
  return kExitOk;
}
// Each combination of options maps to its own library function. The size comes from that function,
// while the entry is looked up separately in the list that served; text output shows the entry,
// and JSON shows both.
int run_max(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {
      o.channel_entry(), o.set_entry(), o.set_name_entry(),
      o.visible_entry("Leave hidden entries out (not with --set-name)"), {}};
  o.parse(inv, entries,
          "Shows the channel's maximum resolution: the first entry of its list, or with "
          "--visible the first visible one.");
  if (o.visible && o.set_name)
    throw UsageError("--visible cannot be combined with --set-name", inv.command);
  const Served served = o.serve_query(inv);

  // The order of the tests matters: --set with --visible is tried before --set alone, which would
  // otherwise match first and ignore --visible.
  guint32 width = 0, height = 0;
  if (o.set_name)
    get_max_resolution_name(&width, &height, o.set_name.get(), o.channel);
  else if (o.set && o.visible)
    get_max_resolution_non_hidden_r(&width, &height, o.set, o.channel);
  else if (o.set)
    get_max_resolution_index(&width, &height, o.set, o.channel);
  else if (o.visible)
    get_max_resolution_non_hidden(&width, &height, o.channel);
  else
    get_max_resolution(&width, &height, o.channel);
  // The entry behind the size, from the list that served.
  const resolution_entry *list = served_list(served);
  // Follows the same choice as the call above: the first visible entry, or simply the first. For
  // an empty list both give the terminator.
  const resolution_entry &entry = o.visible ? first_visible(list) : list[0];

  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    doc.member_bool("visible", o.visible);
    doc.member_size("size", width, height);
    doc.member_entry("entry", entry);
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  std::printf("%s\n", describe_entry(entry).c_str());
  return kExitOk;
}

// Offers no --set, so o.set stays 0 and serve_query() describes the active set, the same one that
// the two library functions read.
int run_min(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {
      o.channel_entry(),
      o.visible_entry("The last visible entry (the first entry when all are hidden)"), {}};
  o.parse(inv, entries,
          "Shows the channel's minimum resolution: the last entry of its list in the active "
          "set.");
  const Served served = o.serve_query(inv);
  // The entry is returned by value, so unlike in run_max() there is no list to search.
  const resolution_entry entry =
      o.visible ? get_minimum_resolution_non_hidden(o.channel) : get_minimum_resolution(o.channel);
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    doc.member_bool("visible", o.visible);
    doc.member_entry("entry", entry);
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  std::printf("%s\n", describe_entry(entry).c_str());
  return kExitOk;
}

// Two different questions share this command. With --set it reports the configured name and looks
// it up in the list; without it the library picks an entry itself, falling back to the first one.
int run_default(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), o.set_entry(), {}};
  o.parse(inv, entries,
          "Shows the channel's default resolution in the active set, or with --set the "
          "default name configured for that set.",
          "Without --set the answer is the first visible entry named as the configured "
          "default; when there is none\nthe library logs that and answers with the first "
          "entry. With --set the name is shown as configured;\na set that is not loaded is "
          "an error (exit status 1), and a set without a default for the\nchannel's capture "
          "mode answers \"none\" (null).");
  const Served served = o.serve_query(inv);

  if (o.set) {
    // The library has no fallback here: a set that is not loaded has no default at all.
    if (served.fallback) throw Failure("no default: " + served.reason);
    // `name` owns the returned string and is null when no default is configured, so it is tested
    // before each use below.
    res::GChars name(get_default_resolution_name_r(o.set, o.channel));
    // With a null name this lookup stops at the first entry, which is not a default. Both output
    // branches therefore check `name` before they use `entry`.
    const resolution_entry &entry = entry_named(served_list(served), name.get());
    if (inv.json) {
      JsonDocument doc;
      add_served(doc, served);
      // The temporary string lives until the end of this call, long enough for json-glib to copy
      // the text; its c_str() must not be kept in a variable.
      doc.member("name", name ? utf8_or_printable(name.get()).c_str() : nullptr);
      if (name)
        doc.member_entry("entry", entry);
      else
        doc.member_null("entry");
      doc.print();
    } else {
      print_heading(inv.no_header, served);
      // Three outcomes: no default configured, a default found in the list, and a configured name
      // that the list lacks. In JSON the last one shows as a name with a null entry, because
      // member_entry() writes null for the terminator.
      if (!name)
        std::printf("none\n");
      else if (entry.name)
        std::printf("%s\n", describe_entry(entry).c_str());
      else
        std::printf("%s (not in the list)\n", printable(name.get()).c_str());
    }
    return kExitOk;
  }
  const resolution_entry entry = get_default_resolution(o.channel);
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    doc.member("name", entry.name);
    doc.member_entry("entry", entry);
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  std::printf("%s\n", describe_entry(entry).c_str());
  return kExitOk;
}

int run_aspect(Invocation &inv) {
  QueryOptions o;
  const GOptionEntry entries[] = {o.channel_entry(), {}};
  o.parse(inv, entries,
          "Shows the flags and aspect class of the channel's default resolution, and the "
          "widest and narrowest\nentry whose flags equal the default's.");
  const Served served = o.serve_query(inv);
  // The default's whole flag value is what the widest and narrowest entries are matched by, so
  // entries of the same aspect class can still be left out if another flag differs.
  const guint32 flags = get_default_aspect_ratio(o.channel);
  const char *aspect = libs_resolution_get_aspect_ratio(o.channel);
  const resolution_entry widest = get_maximum_resolution_aspect(o.channel);
  const resolution_entry narrowest = get_minimum_resolution_aspect(o.channel);
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    doc.member("default_flags", static_cast<gint64>(flags));
    // A null class becomes JSON null here and "none" in the text output below.
    doc.member("aspect", aspect);
    doc.member_entry("widest", widest);
    doc.member_entry("narrowest", narrowest);
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  std::printf("default flags: %s\n", hex(flags).c_str());
  std::printf("aspect class:  %s\n", aspect ? aspect : "none");
  std::printf("widest:        %s\n", describe_entry(widest).c_str());
  std::printf("narrowest:     %s\n", describe_entry(narrowest).c_str());
  return kExitOk;
}

int run_string(Invocation &inv) {
  QueryOptions o;
  OptionString options_text;
  // These stay outside QueryOptions because no other query offers them. They must outlive the
  // parse() call, which writes through their addresses.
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
  // Parsed before the configuration is loaded, so a malformed number is reported as wrong usage
  // first.
  guint32 options = options_text ? parse_u32(options_text.get(), "--options", inv.command) : 0;
  // The flags can add bits but not clear them: --options 0x2 with --visible and --codec-limit
  // gives 0x2 | 0x1 | 0x8 = 0xb. Giving --visible along with --options 0x1 changes nothing.
  if (o.visible) options |= 0x1;
  if (multiple_of_16) options |= 0x4;
  if (codec_limit) options |= 0x8;
  const Served served = o.serve_query(inv);
  const res::CString text(get_resolutions_string(o.channel, options));
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    doc.member("options", static_cast<gint64>(options));
    doc.member("string", text.get());
    json_builder_set_member_name(doc.builder(), "names");
    json_builder_begin_array(doc.builder());
    // An empty or null string leaves "names" an empty array and is not passed to split_list(), so
    // it cannot turn into an empty name.
    if (text && text.get()[0] != '\0')
      for (const std::string &name : split_list(text.get()))
        json_builder_add_string_value(doc.builder(), name.c_str());
    json_builder_end_array(doc.builder());
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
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
  // GOption has no notion of a required option, so its absence is checked by hand, and before the
  // library is loaded.
  if (!pixels_text) throw UsageError("--pixels is required", inv.command);
  const int pixels = parse_int(pixels_text.get(), "--pixels", inv.command);
  const Served served = o.serve_query(inv);
  int width = 0, height = 0;
  get_analytics_resolution_channel(&width, &height, pixels, o.channel);
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    doc.member("pixels", pixels);
    doc.member_size("size", static_cast<guint32>(width), static_cast<guint32>(height));
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  std::printf("%dx%d\n", width, height);
  return kExitOk;
}

// Passes no option entries, so channel keeps its default of 1 and the heading describes the same
// channel that the library uses for this size.
int run_motion(Invocation &inv) {
  QueryOptions o;
  o.parse(inv, nullptr,
          "Shows the motion-detection size, derived from channel 1's list and the aspect class "
          "of its default.");
  const Served served = o.serve_query(inv);
  // NULL when channel 1 has no list.
  const res::CString text(resolution_motion_detection_resolution());
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    guint width = 0, height = 0;
    // The library hands back text such as "640x360". Both numbers must be read for the size to
    // count; anything else, like a null text, is reported as null.
    if (text && std::sscanf(text.get(), "%ux%u", &width, &height) == 2)
      doc.member_size("size", width, height);
    else
      doc.member_null("size");
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  std::printf("%s\n", text ? text.get() : "none");
  return kExitOk;
}

}  // namespace ctl
