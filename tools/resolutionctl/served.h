// Which set and which channel answer a query: the library answers a channel outside the
// configured range as channel 1, and a set that is not loaded from the source's fallback
// set. Every answer of the tool names what served it, and why a fallback did.
#pragma once

#include <string>

#include "output.h"

namespace ctl {

struct Served {
  int channel = 1;         // as asked
  bool channel_configured = true;
  int capture_mode = 0;    // what the library maps the channel to
  int source = 0;
  int requested_set = 0;   // 0: the source's active set
  std::string requested_name;  // --set-name, when the set was asked for by its Name
  bool active_read = false;
  int active_set = 0;      // ACTIVE_SET when read
  std::string active_error;  // why it could not be read
  int set = 1;             // the set number that answers
  bool fallback = false;
  std::string reason;      // why the fallback set answers ("" when it does not)

  // The channel whose list answers: the one asked for, or 1 for one outside the range.
  int answering_channel() const { return channel_configured ? channel : 1; }
  // "set 2 (Panorama)"
  std::string set_label() const;
  // "channel 2, set 2 (Panorama), the active set", with the fallback and its reason, for
  // the heading line of an answer.
  std::string heading() const;
};

// ACTIVE_SET of a source as stored, or false with why it cannot be read.
bool read_active_set(int source, int *value, std::string *error);

// Needs the library initialized. requested_set 0 follows the source's ACTIVE_SET.
Served serve(int channel, int requested_set);
// The set that answers a query for the set of that Name (letter case counts).
Served serve_name(int channel, const std::string &name);
// The set that answers for one image source, following its ACTIVE_SET.
Served serve_source(int source);

// "set N (Name)" for any set number.
std::string set_label(int number);
// Why set `number` does not answer a query, or "" when it does.
std::string why_not_served(int number);
// {"channel", "requested_channel", "capture_mode", "source", "set", "set_name", "fallback",
//  "reason", "active_set"} as the member "served".
void add_served(JsonDocument &doc, const Served &served);
// The heading line of a human answer, unless --no-header.
void print_heading(bool no_header, const Served &served, const std::string &tail = "");

}  // namespace ctl
