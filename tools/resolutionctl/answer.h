// SPDX-License-Identifier: MIT
// The result of a query subcommand, described once: what served it and its values, each with
// its JSON member and its text. print() writes either output from the same description, so
// the two cannot tell different stories.
#pragma once

#include <glib.h>
#include <resolution.h>

#include <functional>
#include <string>
#include <vector>

#include "invocation.h"
#include "output.h"
#include "served.h"

namespace ctl {

// One value in both of its forms.
struct Value {
  // Adds the value to the JSON object under `key`.
  std::function<void(JsonDocument &doc, const char *key)> member;
  // Its lines in the text output; a table has several, an empty list none.
  std::vector<std::string> lines;
  // Its lines where it stands without a label and the output has no header (--no-header):
  // the bare value for a script.
  std::vector<std::string> token_lines;
};

Value integer_value(gint64 value);
Value flags_value(guint32 flags);  // text "0x10"; JSON the number
Value bool_value(bool value);      // text "yes" or "no"
// JSON null and the text `none` when text is null.
Value text_value(const char *text, const char *none = "none");
Value size_value(guint32 width, guint32 height);  // text "1920x1080"; JSON {"width", "height"}
// Text describe_entry() (its name alone without the header); JSON the entry, null for the
// terminator.
Value entry_value(const resolution_entry &entry);
// A table of the entries (NAME SIZE ASPECT FLAGS HIDDEN; no header line with --no-header)
// and a JSON array of them.
Value entries_value(const resolution_entry *list);
// The items of a ','-separated text as a JSON array of strings; the text as it is.
Value names_value(const std::string &joined);

class Answer {
 public:
  // `heading_tail` goes after the heading that says what served ("...: 7 entries").
  explicit Answer(const Served &served, std::string heading_tail = "");

  // A value of both outputs, on a line "label: text" (the labels of one answer aligned), or
  // alone on its lines when the label is empty.
  Answer &field(const char *key, std::string label, Value value);
  // A value of the JSON output only.
  Answer &json_only(const char *key, Value value);

  // With --json one object {"served", the values in order}; else the heading and the lines.
  // Returns the exit status 0.
  int print(const Invocation &inv) const;

 private:
  struct Field {
    const char *key;
    bool in_text;
    std::string label;
    Value value;
  };
  const Served &served_;
  std::string heading_tail_;
  std::vector<Field> fields_;
};

}  // namespace ctl
