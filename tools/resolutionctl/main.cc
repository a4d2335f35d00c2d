// resolutionctl [--root DIR] [--json] SUBCOMMAND [options]
//
// The library answers through its C interface exactly as it does in a client process; the
// tool only redirects the library's log lines from syslog to stderr, and with --root its
// configuration files into another tree.
#include <glib.h>
#include <resolution.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "commands.h"
#include "common/log.h"
#include "invocation.h"

namespace ctl {
namespace {

const char *priority_name(int priority) {
  switch (priority) {
    case LOG_EMERG: return "emerg";
    case LOG_ALERT: return "alert";
    case LOG_CRIT: return "crit";
    case LOG_ERR: return "err";
    case LOG_WARNING: return "warning";
    case LOG_NOTICE: return "notice";
    case LOG_INFO: return "info";
    default: return "debug";
  }
}

void print_library_log(int priority, const char *message) {
  std::fprintf(stderr, "%s: %s\n", priority_name(priority), message);
}

// Set while the library loads the configuration: the only place where it ends the process.
bool g_initializing = false;
char g_root_for_message[4096] = "/";

void report_failed_initialization() {
  if (!g_initializing) return;
  std::fprintf(stderr,
               "resolutionctl: the library found no usable resolution set in the configuration "
               "under %s (reasons above) and ended the process\n",
               g_root_for_message);
}

constexpr const char kDescriptionTail[] =
    "Run 'resolutionctl SUBCOMMAND --help' for the options of one subcommand.\n"
    "\n"
    "Queries follow the active set of the channel's image source, read from the status "
    "cache,\nas every client process does; --set and --set-name name a set instead where "
    "the library\noffers that.\n"
    "\n"
    "Environment:\n"
    "  STATUSCACHE_DIR  folder of the status cache (default /run/statuscache)\n"
    "  BOOTBLOCK_FILE   hardware identity values, for 'provision allowed'\n"
    "                   (default /etc/bootblock.conf)\n"
    "\n"
    "Exit status: 0 success; 1 failure (a provisioning call failed, 'check' found errors,\n"
    "or the library ended the process because the configuration has no usable set);\n"
    "2 wrong usage.\n"
    "\n"
    "Library messages appear on stderr, prefixed with their priority (err:, warning:, ...).";

int run(int argc, char **argv) {
  // Options before the subcommand are the tool's own; strict POSIX parsing stops at the
  // subcommand and leaves the rest to it.
  OptionString root;
  gboolean json = FALSE;
  const GOptionEntry entries[] = {
      {"root", 0, 0, G_OPTION_ARG_FILENAME, root.slot(),
       "Read the configuration files below DIR instead of /", "DIR"},
      {"json", 0, 0, G_OPTION_ARG_NONE, &json, "Machine-readable output (JSON)", nullptr},
      {},
  };
  OptionContext context(g_option_context_new("SUBCOMMAND [OPTION…]"));
  g_option_context_set_summary(context.get(),
                               "Shows what the resolution library answers on this device, "
                               "provisions its status-cache records\nand checks configuration "
                               "trees.");
  std::string description = "Subcommands:\n";
  for (int i = 0; i < kCommandCount; ++i) {
    char line[128];
    g_snprintf(line, sizeof line, "  %-10s %s\n", kCommands[i].name, kCommands[i].summary);
    description += line;
  }
  description += kDescriptionTail;
  g_option_context_set_description(context.get(), description.c_str());
  g_option_context_add_main_entries(context.get(), entries, nullptr);
  g_option_context_set_strict_posix(context.get(), TRUE);
  GError *raw_error = nullptr;
  if (!g_option_context_parse(context.get(), &argc, &argv, &raw_error)) {
    std::string message = raw_error->message;
    g_error_free(raw_error);
    throw UsageError(message);
  }
  if (argc < 2) throw UsageError("no subcommand given");

  const Command *command = nullptr;
  for (int i = 0; i < kCommandCount; ++i)
    if (std::strcmp(kCommands[i].name, argv[1]) == 0) command = &kCommands[i];
  if (command == nullptr) throw UsageError(std::string("unknown subcommand '") + argv[1] + "'");

  Invocation inv;
  inv.json = json;
  if (root) inv.root = root.get();
  inv.command = command->name;
  inv.args.assign(argv + 1, argv + argc);
  return command->run(inv);
}

}  // namespace

const Command kCommands[] = {
    {"list", "the channel's resolution list", run_list},
    {"max", "the channel's maximum resolution", run_max},
    {"min", "the channel's minimum resolution", run_min},
    {"default", "the channel's default resolution", run_default},
    {"aspect", "the default's aspect class and the widest and narrowest entry of it",
     run_aspect},
    {"string", "the channel's resolution names joined with ','", run_string},
    {"analytics", "the analytics image size for a pixel budget", run_analytics},
    {"motion", "the motion-detection size of channel 1", run_motion},
    {"status", "loaded sets, allowed sets and the status-cache records", run_status},
    {"provision", "write the status-cache records (sets, max, allowed)", run_provision},
    {"check", "lint a configuration tree", run_check},
};
const int kCommandCount = sizeof kCommands / sizeof kCommands[0];

void initialize_library(const Invocation &inv) {
  g_strlcpy(g_root_for_message, inv.root.empty() ? "/" : inv.root.c_str(),
            sizeof g_root_for_message);
  g_initializing = true;
  libs_resolution_init();
  g_initializing = false;
}

}  // namespace ctl

int main(int argc, char **argv) {
  std::setlocale(LC_ALL, "");
  g_set_prgname("resolutionctl");
  res::set_log_sink(ctl::print_library_log);
  std::atexit(ctl::report_failed_initialization);
  try {
    int status = ctl::run(argc, argv);
    std::fflush(stdout);
    return status;
  } catch (const ctl::UsageError &error) {
    std::fprintf(stderr, "resolutionctl: %s\n", error.what());
    if (error.command().empty())
      std::fprintf(stderr, "Try 'resolutionctl --help'.\n");
    else
      std::fprintf(stderr, "Try 'resolutionctl %s --help'.\n", error.command().c_str());
    return ctl::kExitUsage;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "resolutionctl: %s\n", error.what());
    return ctl::kExitFailure;
  }
}
