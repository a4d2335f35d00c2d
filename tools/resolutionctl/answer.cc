// SPDX-License-Identifier: MIT
#include "answer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "query_options.h"

namespace ctl {

Value integer_value(gint64 value) {
  return {[value](JsonDocument &doc, const char *key) { doc.member(key, value); },
          {std::to_string(value)},
          {std::to_string(value)}};
}

Value flags_value(guint32 flags) {
  return {[flags](JsonDocument &doc, const char *key) {
            doc.member(key, static_cast<gint64>(flags));
          },
          {hex(flags)},
          {hex(flags)}};
}

Value bool_value(bool value) {
  const char *text = value ? "yes" : "no";
  return {[value](JsonDocument &doc, const char *key) { doc.member_bool(key, value); },
          {text},
          {text}};
}

Value text_value(const char *text, const char *none) {
  const bool null = text == nullptr;
  const std::string shown_text = null ? none : text;
  return {[null, shown_text](JsonDocument &doc, const char *key) {
            doc.member(key, null ? nullptr : shown_text.c_str());
          },
          {shown_text},
          {shown_text}};
}

Value size_value(guint32 width, guint32 height) {
  const std::string text = size_text(width, height);
  return {[width, height](JsonDocument &doc, const char *key) {
            doc.member_size(key, width, height);
          },
          {text},
          {text}};
}

Value entry_value(const resolution_entry &entry) {
  return {[entry](JsonDocument &doc, const char *key) { doc.member_entry(key, entry); },
          {describe_entry(entry)},
          {entry_token(entry)}};
}

namespace {

// The entries' table, padded to the widest name and size: its header row, then a row per
// entry; no rows at all for an empty list.
std::vector<std::string> table_rows(const resolution_entry *list) {
  size_t name_width = 4, size_width = 4;
  for (const resolution_entry *e = list; e->name; ++e) {
    name_width = std::max(name_width, std::string(e->name).size());
    size_width = std::max(size_width, size_text(e->width, e->height).size());
  }
  std::vector<std::string> rows;
  if (!list->name) return rows;
  auto row = [&](const char *name, const std::string &size, const char *aspect,
                 const std::string &flags, const char *hidden) {
    char *line = g_strdup_printf("%-*s  %-*s  %-6s  %-9s  %s", static_cast<int>(name_width),
                                 name, static_cast<int>(size_width), size.c_str(), aspect,
                                 flags.c_str(), hidden);
    rows.emplace_back(line);
    g_free(line);
  };
  row("NAME", "SIZE", "ASPECT", "FLAGS", "HIDDEN");
  for (const resolution_entry *e = list; e->name; ++e) {
    const char *aspect = get_aspect_name(e->flags);
    row(e->name, size_text(e->width, e->height), aspect ? aspect : "-", hex(e->flags),
        e->hidden ? "yes" : "no");
  }
  return rows;
}

}  // namespace

Value entries_value(const resolution_entry *list) {
  std::vector<std::string> rows = table_rows(list);
  // Without the header: the entries' rows alone.
  std::vector<std::string> entry_rows(rows.begin() + (rows.empty() ? 0 : 1), rows.end());
  return {[list](JsonDocument &doc, const char *key) {
            json_builder_set_member_name(doc.builder(), key);
            json_builder_begin_array(doc.builder());
            for (const resolution_entry *e = list; e->name; ++e) doc.entry(*e);
            json_builder_end_array(doc.builder());
          },
          std::move(rows), std::move(entry_rows)};
}

Value names_value(const std::string &joined) {
  return {[joined](JsonDocument &doc, const char *key) {
            json_builder_set_member_name(doc.builder(), key);
            json_builder_begin_array(doc.builder());
            if (!joined.empty())
              for (const std::string &name : split_list(joined))
                json_builder_add_string_value(doc.builder(), name.c_str());
            json_builder_end_array(doc.builder());
          },
          {joined},
          {joined}};
}

Answer::Answer(const Served &served, std::string heading_tail)
    : served_(served), heading_tail_(std::move(heading_tail)) {}

Answer &Answer::field(const char *key, std::string label, Value value) {
  fields_.push_back({key, true, std::move(label), std::move(value)});
  return *this;
}

Answer &Answer::json_only(const char *key, Value value) {
  fields_.push_back({key, false, "", std::move(value)});
  return *this;
}

int Answer::print(const Invocation &inv) const {
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served_);
    for (const Field &f : fields_) f.value.member(doc, f.key);
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served_, heading_tail_);
  size_t label_width = 0;
  for (const Field &f : fields_)
    if (f.in_text && !f.label.empty()) label_width = std::max(label_width, f.label.size() + 1);
  for (const Field &f : fields_) {
    if (!f.in_text) continue;
    if (f.label.empty()) {
      for (const std::string &line : inv.no_header ? f.value.token_lines : f.value.lines)
        std::printf("%s\n", line.c_str());
      continue;
    }
    const std::string label = f.label + ":";
    for (const std::string &line : f.value.lines)
      std::printf("%-*s %s\n", static_cast<int>(label_width), label.c_str(), line.c_str());
  }
  return kExitOk;
}

}  // namespace ctl
