#include "invocation.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/paths.h"

namespace ctl {

std::vector<std::string> Invocation::parse(const GOptionEntry *entries, const char *parameters,
                                           const char *summary, const char *description) {
  // The global options are accepted after the subcommand too. They land in variables of this
  // call: GOptionContext does not free a value that an earlier parse left in its slot.
  OptionString root_here;
  gboolean json_here = FALSE;
  const GOptionEntry globals[] = {
      {"root", 0, 0, G_OPTION_ARG_FILENAME, root_here.slot(),
       "Read the configuration files below DIR instead of /", "DIR"},
      {"json", 0, 0, G_OPTION_ARG_NONE, &json_here, "Machine-readable output (JSON)", nullptr},
      {},
  };

  const std::string usage = command + " " + parameters;
  OptionContext context(g_option_context_new(usage.c_str()));
  g_option_context_set_summary(context.get(), summary);
  if (description) g_option_context_set_description(context.get(), description);
  if (entries) g_option_context_add_main_entries(context.get(), entries, nullptr);
  GOptionGroup *global_group =
      g_option_group_new("global", "Global options:", "Show the global options", nullptr,
                         nullptr);
  g_option_group_add_entries(global_group, globals);
  g_option_context_add_group(context.get(), global_group);  // the context owns the group

  int argc = static_cast<int>(args.size());
  char **argv = args.data();
  GError *raw_error = nullptr;
  if (!g_option_context_parse(context.get(), &argc, &argv, &raw_error)) {
    std::string message = raw_error->message;
    g_error_free(raw_error);
    throw UsageError(message, command);
  }
  if (root_here) root = root_here.get();
  if (json_here) json = true;

  std::vector<std::string> positional;
  bool dashes_seen = false;
  for (int i = 1; i < argc; ++i) {
    // "--" ends the options ("provision sets -- -1,0"); GOptionContext may leave it in place.
    if (!dashes_seen && std::strcmp(argv[i], "--") == 0) {
      dashes_seen = true;
      continue;
    }
    positional.emplace_back(argv[i]);
  }
  return positional;
}

void Invocation::apply_root() const {
  // Nothing is read below a root whose paths do not fit: a shortened path is another file.
  if (!root.empty() && !res::set_config_root(root.c_str()))
    throw UsageError("--root: " + std::string(g_strerror(errno)), command);
}

int parse_int(const char *text, const std::string &what, const std::string &command) {
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (text[0] == '\0' || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX)
    throw UsageError(what + ": '" + text + "' is not an integer", command);
  return static_cast<int>(value);
}

guint32 parse_u32(const char *text, const std::string &what, const std::string &command) {
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char *digits = hex ? text + 2 : text;
  errno = 0;
  char *end = nullptr;
  const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
  // strtoull accepts a sign and leading blanks; a number here has neither.
  if (digits[0] == '\0' || !g_ascii_isxdigit(digits[0]) || *end != '\0' || errno != 0 ||
      value > G_MAXUINT32)
    throw UsageError(what + ": '" + text + "' is not a hex (0x...) or decimal number",
                     command);
  return static_cast<guint32>(value);
}

std::vector<int> parse_int_list(const std::string &text, const std::string &what,
                                const std::string &command) {
  std::vector<int> values;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    values.push_back(parse_int(item.c_str(), what, command));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

std::vector<Size> parse_size_list(const std::string &text, const std::string &what,
                                  const std::string &command) {
  std::vector<Size> sizes;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const size_t x = item.find('x');
    const std::string width = item.substr(0, x);
    const std::string height = x == std::string::npos ? std::string() : item.substr(x + 1);
    // Sizes are plain decimal: "0x10x5" must not read as hex.
    if (x == std::string::npos || width.empty() || height.empty() ||
        width.find_first_not_of("0123456789") != std::string::npos ||
        height.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError(what + ": '" + item + "' is not a size WIDTHxHEIGHT", command);
    sizes.push_back({parse_u32(width.c_str(), what, command),
                     parse_u32(height.c_str(), what, command)});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return sizes;
}

}  // namespace ctl
