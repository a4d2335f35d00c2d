#include "served.h"

#include <cstdio>

#include "common/glib_util.h"
#include "core_view.h"
#include "declared.h"
#include "messages.h"

namespace ctl {
namespace {

// The maximum that initialization uses for a source whose record it cannot read.
constexpr unsigned kUnreadWidth = 1920, kUnreadHeight = 1080;

Cause cause_of(const RecordRead &read) {
  return read.state == RecordState::kUnreadable ? Cause::kStoreUnreadable
                                                : Cause::kNotProvisioned;
}

void fall_back(Served &s, Cause cause, const std::string &text) {
  s.fallback = true;
  s.cause = cause;
  s.reason = text;
  s.set = core::fallback_set(s.source);
}

// Indexing mode: the composed set answers, with the list that the source's maximum chose.
void choose_list(Served &s) {
  s.indexing = true;
  s.set = 1;
  // The composed set has one capture mode per image source: the channel's capture mode is
  // the source whose maximum chose the list.
  s.source = core::channel_capture_mode(s.channel, 1);
  s.list = source_list(s.source);
  const SourceList &l = s.list;
  std::string text;
  if (!l.maximum.read()) {
    s.cause = cause_of(l.maximum);
    text = l.maximum.error + ": the library uses " + l.key;
  } else if (!l.file_loaded || !l.row_found) {
    s.cause = Cause::kNoListRow;
    text = std::string(l.file_loaded ? "maxresolution.conf has no row " + l.key
                                     : "maxresolution.conf cannot be loaded") +
           ": the list is only " + l.list_text;
  }
  if (s.cause == Cause::kNone) return;
  s.fallback = true;
  s.reason = text;
}

void choose(Served &s, int number) {
  const Reason why = why_not_served(number);
  if (why.cause == Cause::kNone) {
    s.set = number;
    return;
  }
  fall_back(s, why.cause, why.text);
}

// Follows the ACTIVE_SET of s.source.
void follow_active_set(Served &s) {
  s.active = read_active_set(s.source, &s.active_set);
  s.active_read = s.active.read();
  if (core::indexing_mode()) {
    choose_list(s);  // the sources' maximum sizes chose the lists, not ACTIVE_SET
    return;
  }
  if (!s.active_read) {
    fall_back(s, cause_of(s.active), s.active.error);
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

std::string size_key(unsigned width, unsigned height) {
  // The library forms the key with "%dx%d".
  return std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height));
}

}  // namespace

SourceList source_list(int source) {
  SourceList l;
  l.maximum = read_maximum(source);
  l.width = l.maximum.read() ? l.maximum.width : kUnreadWidth;
  l.height = l.maximum.read() ? l.maximum.height : kUnreadHeight;
  l.key = size_key(l.width, l.height);
  res::KeyFile key_file = res::make_key_file();
  l.file_loaded = res::load_key_file(key_file.get(), core::config_paths().maxresolution_conf,
                                     nullptr);
  const res::GChars row(
      l.file_loaded ? g_key_file_get_string(key_file.get(), "MaxResolution", l.key.c_str(), nullptr)
                    : nullptr);
  l.row_found = row != nullptr;
  if (row) {
    l.list_text = row.get();
    return l;
  }
  // The first catalogue size that fits into the maximum, else 1920x1080.
  l.list_text = size_key(kUnreadWidth, kUnreadHeight);
  for (const CatalogueRowView &r : core::catalogue())
    if (r.width <= l.width && r.height <= l.height) {
      l.list_text = size_key(r.width, r.height);
      break;
    }
  return l;
}

Reason why_not_served(int number) {
  const std::string set = "set " + std::to_string(number);
  if (number < 1 || number > core::kSetSlots)
    return {Cause::kDoesNotExist,
            set + " does not exist: sets are 1 to " + std::to_string(core::kSetSlots)};
  if (core::set_loaded(number)) return {};
  const DeclaredSets declared = declared_sets();
  if (!declared.exists(number))
    return {Cause::kDoesNotExist, set + " does not exist in resolution.conf"};
  if (!core::set_allowed(number))
    return {Cause::kNotAllowed, set_label(number) +
                                    " is not allowed on this hardware: the allowed sets are " +
                                    printable(core::allowed_sets_value())};
  return {Cause::kRejected,
          set_label(number) + " was rejected while loading; run 'resolutionctl check'"};
}

std::string remedy(const Served &s) {
  switch (s.cause) {
    case Cause::kNotProvisioned:
      note_unprovisioned();  // the hint names the provisioning command of the mode
      return "";
    case Cause::kStoreUnreadable:
      return "check the status cache folder (STATUSCACHE_DIR) and its permissions";
    case Cause::kDoesNotExist:
    case Cause::kNotAllowed:
      return "provision an existing, allowed set with 'resolutionctl provision sets N,...'";
    case Cause::kRejected:
    case Cause::kNoListRow:
      return "see 'resolutionctl check'";
    case Cause::kNone:
      break;
  }
  return "";
}

std::string set_label(int number) {
  std::string label = "set " + std::to_string(number);
  std::string name = core::set_name(number);
  if (name.empty() && number >= 1 && number <= core::kSetSlots && !core::set_loaded(number)) {
    const DeclaredSets declared = declared_sets();
    if (declared.exists(number)) name = declared.names[number];
  }
  if (!name.empty()) label += " (" + shown(name) + ")";
  return label;
}

std::string Served::set_label() const {
  if (indexing)
    return "the list of source " + std::to_string(source) + " for maximum " + list.key;
  return ctl::set_label(set);
}

std::string Served::heading() const {
  std::string text = "channel " + std::to_string(answering_channel());
  if (!channel_configured)
    text += " (channel " + std::to_string(channel) + " is not configured)";
  text += ", " + set_label();
  if (fallback)
    text += indexing ? " (" + reason + ")" : ", the fallback (" + reason + ")";
  else if (!reason.empty())
    text += " (" + reason + ")";
  else if (!indexing && requested_set == 0 && requested_name.empty())
    text += ", the active set";
  return text;
}

Served serve(int channel, int requested_set) {
  Served s = for_channel(channel);
  s.requested_set = requested_set;
  if (core::indexing_mode()) {
    // One composed set answers every query; the set number plays no part.
    s.active = read_active_set(s.source, &s.active_set);
    s.active_read = s.active.read();
    choose_list(s);
    if (requested_set != 0 && s.reason.empty()) s.reason = "indexing mode has one set";
  } else if (requested_set != 0) {
    choose(s, requested_set);
  } else {
    follow_active_set(s);
  }
  return with_capture_mode(s);
}

Served serve_name(int channel, const std::string &name) {
  Served s = for_channel(channel);
  s.requested_name = name;
  if (core::indexing_mode()) {
    choose_list(s);
    if (s.reason.empty()) s.reason = "indexing mode has one set";
    return with_capture_mode(s);
  }
  // The library takes the first set slot that carries the Name.
  for (const LoadedSetView &view : core::sets())
    if (view.has_name && view.name == name) {
      choose(s, view.number);
      return with_capture_mode(s);
    }
  // A set that was not read (not allowed) has no Name in the library: resolution.conf has.
  const DeclaredSets sets = declared_sets();
  const int declared = sets.named(name);
  if (declared > 0)
    choose(s, declared);
  else
    fall_back(s, Cause::kDoesNotExist,
              "no set is named '" + printable(name) + "'" + sets.suggestion(name));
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
