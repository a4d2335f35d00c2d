#include "served.h"

#include <statuscache.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core_view.h"

namespace ctl {

bool read_active_set(int source, int *value, std::string *error) {
  const std::string group = core::source_group(source);
  int read = 0;
  scache_param param = {"ACTIVE_SET", sizeof read, &read, 1};
  scache_param *params[] = {&param, nullptr};
  errno = 0;
  const int count = sc_get_group(group.c_str(), params, 0);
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

namespace {

void choose(Served &s, int number) {
  if (core::indexing_mode()) {
    // One composed set answers every query.
    s.set = 1;
    if (number != 1) s.reason = "indexing mode has one set";
    return;
  }
  s.reason = why_not_served(number);
  s.fallback = !s.reason.empty();
  s.set = s.fallback ? core::fallback_set(s.source) : number;
}

// Follows the ACTIVE_SET of s.source.
void follow_active_set(Served &s) {
  s.active_read = read_active_set(s.source, &s.active_set, &s.active_error);
  if (core::indexing_mode()) {
    s.set = 1;  // the sources' maximum sizes chose the lists
    return;
  }
  if (!s.active_read) {
    s.fallback = true;
    s.reason = s.active_error;
    s.set = core::fallback_set(s.source);
    return;
  }
  // ACTIVE_SET + 1 in unsigned arithmetic, as the library computes it.
  choose(s, static_cast<int>(static_cast<unsigned>(s.active_set) + 1u));
  if (s.fallback) s.reason = "the active " + s.reason;  // "the active set 5 does not exist..."
}

Served for_channel(int channel) {
  Served s;
  s.channel = channel;
  s.source = core::channel_source(channel);
  return s;
}

// Each set maps channels to capture modes by its own number of them.
Served &with_capture_mode(Served &s) {
  s.capture_mode = core::channel_capture_mode(s.channel, s.set);
  s.channel_configured = s.capture_mode == s.channel - 1;
  return s;
}

}  // namespace

std::string why_not_served(int number) {
  const std::string set = "set " + std::to_string(number);
  if (number < 1 || number > core::kSetSlots)
    return set + " does not exist: sets are 1 to " + std::to_string(core::kSetSlots);
  if (core::set_loaded(number)) return "";
  if (!core::set_allowed(number))
    return set + " is not allowed on this hardware: the allowed sets are " +
           printable(core::allowed_sets_value());
  for (const LoadedSetView &view : core::sets())
    if (view.number == number) return set + " was rejected while loading; run 'resolutionctl check'";
  return set + " does not exist in resolution.conf";
}

std::string set_label(int number) {
  std::string label = "set " + std::to_string(number);
  const std::string name = core::set_name(number);
  if (!name.empty()) label += " (" + printable(name) + ")";
  return label;
}

std::string Served::set_label() const { return ctl::set_label(set); }

std::string Served::heading() const {
  std::string text = "channel " + std::to_string(answering_channel());
  if (!channel_configured)
    text += " (channel " + std::to_string(channel) + " is not configured)";
  text += ", " + set_label();
  if (fallback)
    text += ", the fallback (" + reason + ")";
  else if (!reason.empty())
    text += " (" + reason + ")";
  else if (requested_set == 0 && requested_name.empty())
    text += ", the active set";
  return text;
}

Served serve(int channel, int requested_set) {
  Served s = for_channel(channel);
  s.requested_set = requested_set;
  if (requested_set != 0)
    choose(s, requested_set);
  else
    follow_active_set(s);
  return with_capture_mode(s);
}

Served serve_name(int channel, const std::string &name) {
  Served s = for_channel(channel);
  s.requested_name = name;
  if (core::indexing_mode()) {
    s.set = 1;
    s.reason = "indexing mode has one set";
    return with_capture_mode(s);
  }
  // The library takes the first set slot that carries the Name.
  for (const LoadedSetView &view : core::sets())
    if (view.has_name && view.name == name) {
      choose(s, view.number);
      return with_capture_mode(s);
    }
  s.fallback = true;
  s.reason = "no set is named '" + printable(name) + "'";
  s.set = core::fallback_set(s.source);
  return with_capture_mode(s);
}

Served serve_source(int source) {
  Served s;
  s.source = source;
  s.channel = source + 1;
  follow_active_set(s);
  return with_capture_mode(s);
}

void add_served(JsonDocument &doc, const Served &s) {
  JsonBuilder *b = doc.builder();
  json_builder_set_member_name(b, "served");
  json_builder_begin_object(b);
  doc.member("channel", s.answering_channel());
  doc.member("requested_channel", s.channel);
  doc.member("capture_mode", s.capture_mode);
  doc.member("source", s.source);
  doc.member("set", s.set);
  const std::string name = core::set_name(s.set);
  doc.member("set_name", name.empty() ? nullptr : utf8_or_printable(name).c_str());
  if (s.requested_set != 0)
    doc.member("requested_set", s.requested_set);
  else
    doc.member_null("requested_set");
  if (s.requested_set == 0 && s.requested_name.empty() && s.active_read)
    doc.member("active_set", static_cast<gint64>(static_cast<unsigned>(s.active_set) + 1u));
  else
    doc.member_null("active_set");
  doc.member_bool("fallback", s.fallback);
  doc.member("reason", s.reason.empty() ? nullptr : s.reason.c_str());
  json_builder_end_object(b);
}

void print_heading(bool no_header, const Served &served, const std::string &tail) {
  if (!no_header) std::printf("%s%s\n", served.heading().c_str(), tail.c_str());
}

}  // namespace ctl
