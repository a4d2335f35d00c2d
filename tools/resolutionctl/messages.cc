#include "messages.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

namespace ctl {
namespace {

int g_level = LOG_DEBUG;
bool g_quiet = false;
bool g_unprovisioned = false;

// Never destroyed: the exit handler that reports a failed initialization reads it after
// static objects are gone.
std::vector<LibraryMessage> &messages() {
  static std::vector<LibraryMessage> *list = new std::vector<LibraryMessage>;
  return *list;
}

struct LevelName {
  const char *name;
  int level;
};
constexpr LevelName kLevels[] = {{"emerg", LOG_EMERG}, {"alert", LOG_ALERT},
                                 {"crit", LOG_CRIT},   {"err", LOG_ERR},
                                 {"warning", LOG_WARNING}, {"notice", LOG_NOTICE},
                                 {"info", LOG_INFO},   {"debug", LOG_DEBUG}};

}  // namespace

const char *priority_name(int priority) {
  for (const LevelName &l : kLevels)
    if (l.level == priority) return l.name;
  return "debug";
}

bool parse_log_level(const char *text, int *level) {
  for (const LevelName &l : kLevels)
    if (std::strcmp(l.name, text) == 0) {
      *level = l.level;
      return true;
    }
  return false;
}

void set_log_level(int level) { g_level = level; }
void set_quiet(bool quiet) { g_quiet = quiet; }
bool quiet() { return g_quiet; }

void print_library_log(int priority, const char *message) {
  messages().push_back({priority, message});
  if (std::strcmp(message, "Could not read resolution parameters.") == 0) g_unprovisioned = true;
  if (g_quiet || priority > g_level) return;
  std::fprintf(stderr, "%s: %s\n", priority_name(priority), message);
}

const std::vector<LibraryMessage> &library_messages() { return messages(); }

void print_hints() {
  if (!g_unprovisioned || g_quiet) return;
  std::fprintf(stderr,
               "resolutionctl: hint: the status cache holds no active set for an image source, "
               "so the fallback set answered; provision it with 'resolutionctl provision sets "
               "N,...'\n");
  g_unprovisioned = false;
}

}  // namespace ctl
