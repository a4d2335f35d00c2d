// SPDX-License-Identifier: MIT
#include "messages.h"

#include <syslog.h>

#include <resolution.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "account/core_view.h"
#include "output.h"

namespace ctl {
namespace {

// Holds the run's log messages and hints in file-level state that the functions share without a
// lock. print_library_log() appends each message to one list, then print_message() filters it by
// quiet mode and level. Between hold_messages() and release_messages() messages are only appended,
// and the release prints or erases that tail. print_hints() turns what the run noted into hints,
// writes them and empties the hint list.
int g_level = LOG_DEBUG;
bool g_quiet = false;
bool g_unprovisioned = false;
bool g_held = false;
// An index rather than a pointer or iterator, because the vector may move its elements as it
// grows.
size_t g_held_from = 0;  // the first message held

std::vector<std::string> &hints() {
  static std::vector<std::string> *list = new std::vector<std::string>;
  return *list;
}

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

// A value that matches none of the eight levels comes out as "debug", so the result is never null.
const char *priority_name(int priority) {
  for (const LevelName &l : kLevels)
    if (l.level == priority) return l.name;
  return "debug";
}

// The match is exact and case-sensitive, and *level is written only on success, so the caller's
// value survives a failed parse.
bool parse_log_level(const char *text, int *level) {
  for (const LevelName &l : kLevels)
    if (std::strcmp(l.name, text) == 0) {
      *level = l.level;
      return true;
    }
  return false;
}

std::string log_level_names() {
  std::string names;
  for (const LevelName &l : kLevels) names += (names.empty() ? "" : ", ") + std::string(l.name);
  return names;
}

const char *log_level_help() {
  // Static, so that the returned pointer stays valid after the call.
  static const std::string help =
      "Show library messages up to LEVEL (" + log_level_names() + "; default all)";
  return help.c_str();
}

void set_log_level(int level) { g_level = level; }
void set_quiet(bool quiet) { g_quiet = quiet; }
bool quiet() { return g_quiet; }

void print_message(const LibraryMessage &m) {
  // Syslog numbers grow as urgency falls: at level "warning" (4), an "err" (3) is printed and a
  // "notice" (5) is dropped.
  if (g_quiet || m.priority > g_level) return;
  std::fprintf(stderr, "%s: %s\n", priority_name(m.priority), without_controls(m.text).c_str());
}

void print_library_log(int priority, const char *message) {
  // Stored before any filtering, so library_messages() also has the lines that quiet mode or the
  // level suppresses.
  messages().push_back({priority, message});
  if (!g_held) print_message(messages().back());
}

void hold_messages() {
  g_held = true;
  g_held_from = messages().size();
}

void release_messages(bool print) {
  g_held = false;
  std::vector<LibraryMessage> &list = messages();
  if (print) {
    for (size_t i = g_held_from; i < list.size(); ++i) print_message(list[i]);
  } else {
    // With 5 messages before the hold and 2 during it, indices 5 and 6 are erased and the first 5
    // stay.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(g_held_from), list.end());
  }
}

const std::vector<LibraryMessage> &library_messages() { return messages(); }

void add_hint(const std::string &text) {
  if (text.empty() || std::find(hints().begin(), hints().end(), text) != hints().end()) return;
  hints().push_back(text);
}

void note_unprovisioned() { g_unprovisioned = true; }

void print_hints() {
  // The load's account: in indexing mode, no maximum size provisioned for a source.
  const bool no_maximum = core::load_found_unprovisioned_maximum();
  if (g_unprovisioned || no_maximum) {
    // No record for a source: in indexing mode its maximum size, else (at a query) its
    // ACTIVE_SET.
    if (no_maximum || (libs_resolution_is_initialized() && core::indexing_mode()))
      add_hint("the status cache holds no maximum size for an image source, so the library "
               "used " + core::unread_maximum() +
               "; provision them with 'resolutionctl provision max WxH,...'");
    else
      add_hint("the status cache holds no active set for an image source, so the fallback "
               "set answered; provision it with 'resolutionctl provision sets N,...'");
    g_unprovisioned = false;
  }
  if (!g_quiet)
    for (const std::string &hint : hints())
      std::fprintf(stderr, "resolutionctl: hint: %s\n", hint.c_str());
  // Emptied under --quiet too; a text added after this counts as new to add_hint().
  hints().clear();
}

}  // namespace ctl
