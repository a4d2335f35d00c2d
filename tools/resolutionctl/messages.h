// SPDX-License-Identifier: MIT
// The library's log lines in the tool: printed on stderr with their priority ("err: ..."),
// filtered by --log-level or --quiet, and kept for the "messages" member of a JSON error.
#pragma once

#include <string>
#include <vector>

namespace ctl {

struct LibraryMessage {
  int priority;
  std::string text;
};

// Receives the library's messages (installed as its log sink in main()).
void print_library_log(int priority, const char *message);
// Messages at a priority above `level` (a syslog priority) are not printed.
void set_log_level(int level);
// Parses a syslog priority name ("err", "warning", ...); false for anything else.
bool parse_log_level(const char *text, int *level);
// "emerg, alert, ..., debug": the names parse_log_level() takes, and the --log-level help.
std::string log_level_names();
const char *log_level_help();
// --quiet: neither the library's messages nor the tool's hints are printed.
void set_quiet(bool quiet);
bool quiet();
// From hold_messages() on, the library's messages are kept but not printed, until
// release_messages() prints them (print) or forgets them (for a watch that says a state once,
// not at every poll that finds it again).
void hold_messages();
void release_messages(bool print);
// Every message the library logged in this run, printed or not.
const std::vector<LibraryMessage> &library_messages();
const char *priority_name(int priority);

// A hint for the end of the run, on stderr unless --quiet; each distinct text once.
void add_hint(const std::string &text);
// A source has no record in the status cache: the hint names the command that provisions it.
void note_unprovisioned();
// Prints the hints: those added, and after a query that found no record for a source, the
// command that provisions it.
void print_hints();

}  // namespace ctl
