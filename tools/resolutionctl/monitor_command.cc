// SPDX-License-Identifier: MIT
// `monitor`: watches each image source's ACTIVE_SET in the status cache, which the
// provisioning process (or anyone) may change at any time, and prints every change as it
// happens with the set that queries are then served from. The status cache has no change
// notification, so it is polled; queries of the library read ACTIVE_SET anew at every call
// as well, so what is printed is what the next query sees.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "answer.h"
#include "commands.h"
#include "account/holders.h"
#include "account/core_view.h"
#include "messages.h"
#include "output.h"
#include "served.h"

namespace ctl {
namespace {

volatile sig_atomic_t g_stop = 0;

void request_stop(int) { g_stop = 1; }

// SIGINT and SIGTERM end the watch at the next poll; the sleep returns early for them.
void install_stop_handlers() {
  struct sigaction action = {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void sleep_ms(int ms) {
  struct timespec wait = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&wait, nullptr);  // an interrupting signal ends it early; fine
}

// What a source is served; two states differ when a line is due.
struct SourceState {
  bool read;
  int value;
  int set;
  bool fallback;
  std::string reason;
  bool operator!=(const SourceState &o) const {
    return read != o.read || (read && value != o.value) || set != o.set ||
           fallback != o.fallback || reason != o.reason;
  }
};

SourceState state_of(const Served &s) {
  return {s.active_read, s.active_set, s.set, s.fallback, s.reason};
}

struct DateTimeUnref {
  void operator()(GDateTime *t) const noexcept { g_date_time_unref(t); }
};

// The local time to the millisecond: "12:00:00.123", or with the date and the zone's offset
// (ISO 8601) "2026-01-02T12:00:00.123+01:00".
std::string timestamp(bool with_date) {
  const std::unique_ptr<GDateTime, DateTimeUnref> now(g_date_time_new_now_local());
  const res::GChars date(g_date_time_format(now.get(), "%Y-%m-%dT"));
  const res::GChars time(g_date_time_format(now.get(), "%H:%M:%S.%f"));
  const res::GChars zone(g_date_time_format(now.get(), "%:z"));
  const std::string clock = std::string(time.get()).substr(0, 12);  // milliseconds are enough
  return with_date ? date.get() + clock + zone.get() : clock;
}

// False when stdout cannot be written. With --json one compact object per line ("JSON
// lines"): the time and the source's account as status gives it; flushed at once.
bool print_change(const Invocation &inv, const Served &s) {
  std::string line = timestamp(false) + " source " + std::to_string(s.source) + ": ";
  line += s.active_read ? "ACTIVE_SET " + std::to_string(s.active_set) : "ACTIVE_SET unset";
  line += ", served " + s.set_label();
  if (s.fallback) line += " as fallback: " + s.reason;
  Answer change;
  change.json_only("time", text_value(timestamp(true).c_str()));
  for (Member &m : source_members(s)) change.json_only(m.key, std::move(m.value));
  change.text_only("", with_text(null_value(""), {line})).print_line(inv);
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace

int run_monitor(Invocation &inv) {
  write_json_lines();  // with --json: every object on its own line, an error's too
  OptionString interval_text;
  const GOptionEntry entries[] = {
      {"interval", 0, 0, G_OPTION_ARG_STRING, interval_text.slot(),
       "Poll the status cache every MS milliseconds (default 200)", "MS"},
      {}};
  const std::vector<std::string> rest = inv.parse(
      entries, "[OPTION…]",
      "Prints each image source's active set and the set that serves it, then every change "
      "as it happens,\nuntil SIGINT or SIGTERM.",
      "With --json every line is one JSON object {\"time\", \"source\", \"active_set\", "
      "\"active_set_value\",\n\"served_set\", \"fallback\", \"reason\", \"served\", ...}: the "
      "time and the source as 'status'\nshows it.");
  if (!rest.empty()) throw unexpected_argument(rest[0], inv.command);
  const int interval =
      interval_text ? parse_number(interval_text.get(), "--interval", inv.command) : 200;
  inv.apply_root();
  initialize_library(inv);
  install_stop_handlers();

  const int sources = core::image_sources() > 0 ? core::image_sources() : 0;
  std::vector<SourceState> last;
  for (int i = 0; i < sources; ++i) {
    const Served s = serve_source(i);
    last.push_back(state_of(s));
    if (!print_change(inv, s)) return kExitFailure;  // main() names the write error
  }
  while (!g_stop) {
    sleep_ms(interval);
    for (int i = 0; i < sources && !g_stop; ++i) {
      // What the library logs for a state ("invalid resolution set" of a fallback) is said
      // with its change, not at every poll that finds it again.
      hold_messages();
      const Served s = serve_source(i);
      const SourceState now = state_of(s);
      const bool changed = now != last[static_cast<size_t>(i)];
      release_messages(changed);
      if (changed) {
        last[static_cast<size_t>(i)] = now;
        if (!print_change(inv, s)) return kExitFailure;
      }
    }
  }
  return kExitOk;
}

}  // namespace ctl
