#include "served.h"

#include <statuscache.h>

#include <cerrno>
#include <cstring>

#include "core_view.h"
#include "scache/records.h"

namespace ctl {
namespace {

// ACTIVE_SET of a source, or why it cannot be read.
bool read_active_set(int source, int *value, std::string *error) {
  char group[res::kGroupNameSize];
  res::format_source_group(group, source);
  int read = 0;
  scache_param param = {"ACTIVE_SET", sizeof read, &read, 1};
  scache_param *params[] = {&param, nullptr};
  errno = 0;
  const int count = sc_get_group(group, params, 0);
  if (count == 1) {
    *value = read;
    return true;
  }
  const int code = errno;
  if (count >= 0 || code == ENOENT)
    *error = "ACTIVE_SET of source " + std::to_string(source) + " is not provisioned";
  else
    *error = "the status cache cannot be read (" + std::string(std::strerror(code)) + ")";
  return false;
}

// Why set `number` does not answer, or "" when it does.
std::string why_not(int number) {
  if (number < 1 || number > 9) return "set " + std::to_string(number) + " does not exist (sets are 1 to 9)";
  if (core::set_loaded(number)) return "";
  if (!core::set_allowed(number))
    return "set " + std::to_string(number) + " is not allowed on this hardware (allowed sets " +
           core::allowed_sets_value() + ")";
  for (const LoadedSetView &set : core::sets())
    if (set.number == number)
      return "set " + std::to_string(number) +
             " was rejected while loading (run 'resolutionctl check')";
  return "set " + std::to_string(number) + " is not loaded (resolution.conf has no such set)";
}

void choose(Served &s, int number) {
  if (core::indexing_mode()) {
    // One composed set answers every query.
    s.set = 1;
    if (number != 1)
      s.reason = "indexing mode has one set";
    return;
  }
  s.reason = why_not(number);
  s.fallback = !s.reason.empty();
  s.set = s.fallback ? core::fallback_set(s.source) : number;
}

}  // namespace

std::string set_label(int number) {
  std::string label = "set " + std::to_string(number);
  const std::string name = core::set_name(number);
  if (!name.empty()) label += " (" + printable(name) + ")";
  return label;
}

std::string Served::set_label() const { return ctl::set_label(set); }

std::string Served::heading() const {
  std::string text = "channel " + std::to_string(channel);
  if (!channel_configured) text += " (not configured: answered as channel 1)";
  text += ", " + set_label();
  if (fallback)
    text += ", fallback: " + reason;
  else if (!reason.empty())
    text += " (" + reason + ")";
  else if (requested_set == 0)
    text += ", the active set";
  return text;
}

Served serve(int channel, int requested_set) {
  Served s;
  s.channel = channel;
  s.capture_mode = core::channel_capture_mode(channel);
  s.source = core::channel_source(channel);
  s.channel_configured = s.capture_mode == channel - 1;
  s.requested_set = requested_set;
  if (requested_set != 0) {
    choose(s, requested_set);
    return s;
  }
  s.active_read = read_active_set(s.source, &s.active_set, &s.active_error);
  if (core::indexing_mode()) {
    s.set = 1;
    return s;
  }
  if (!s.active_read) {
    s.fallback = true;
    s.reason = s.active_error;
    s.set = core::fallback_set(s.source);
    return s;
  }
  choose(s, static_cast<int>(static_cast<unsigned>(s.active_set) + 1u));
  if (s.fallback) s.reason = "ACTIVE_SET " + std::to_string(s.active_set) + ": " + s.reason;
  return s;
}

Served serve_source(int source) {
  // A channel whose source index is `source`: with multiple capture modes channel N uses
  // source N - 1; without, every channel uses source 0.
  Served s = serve(source + 1, 0);
  s.source = source;
  return s;
}

void add_served(JsonDocument &doc, const Served &s) {
  JsonBuilder *b = doc.builder();
  json_builder_set_member_name(b, "served");
  json_builder_begin_object(b);
  doc.member("channel", s.channel_configured ? s.channel : 1);
  doc.member_bool("channel_configured", s.channel_configured);
  doc.member("capture_mode", s.capture_mode);
  doc.member("source", s.source);
  doc.member("set", s.set);
  const std::string name = core::set_name(s.set);
  if (name.empty())
    doc.member_null("set_name");
  else
    doc.member("set_name", utf8_or_printable(name));
  doc.member_bool("fallback", s.fallback);
  if (s.reason.empty())
    doc.member_null("reason");
  else
    doc.member("reason", s.reason);
  json_builder_end_object(b);
}

}  // namespace ctl
