// SPDX-License-Identifier: MIT
// Output of resolutionctl: human-readable text, or with --json one JSON object per run,
// built with json-glib so that every string is escaped properly.
#pragma once

#include <glib-object.h>
#include <json-glib/json-glib.h>
#include <resolution.h>

#include <memory>
#include <string>

namespace ctl {

template <typename T>
struct ObjectUnref {
  void operator()(T *object) const noexcept { g_object_unref(object); }
};
using JsonBuilderPtr = std::unique_ptr<JsonBuilder, ObjectUnref<JsonBuilder>>;
using JsonGeneratorPtr = std::unique_ptr<JsonGenerator, ObjectUnref<JsonGenerator>>;

struct JsonNodeUnref {
  void operator()(JsonNode *node) const noexcept { json_node_unref(node); }
};
using JsonNodePtr = std::unique_ptr<JsonNode, JsonNodeUnref>;

// One JSON object written to stdout: members are added through builder(), then print()
// closes the object and writes it.
class JsonDocument {
 public:
  JsonDocument();
  JsonBuilder *builder() { return builder_.get(); }

  void member(const char *name, const char *text);  // null text gives JSON null
  void member(const char *name, const std::string &text) { member(name, text.c_str()); }
  void member(const char *name, gint64 value);
  void member_bool(const char *name, bool value);
  void member_null(const char *name);
  // {"width", "height"}: every size of the output has this shape.
  void member_size(const char *name, guint32 width, guint32 height);
  void size(guint32 width, guint32 height);  // as an array element
  // A comma-separated value ("1,3") as an array: integers where an item is one, else the
  // item as a string.
  void member_number_list(const char *name, const std::string &value);
  void number_list(const std::string &value);  // as an array element
  // {"name", "width", "height", "aspect", "flags", "hidden"}; null for the terminator.
  void member_entry(const char *name, const resolution_entry &entry);
  void entry(const resolution_entry &entry);  // as an array element

  void print();
  // Closes the object and writes it compactly on one line.
  void print_line();

 private:
  JsonBuilderPtr builder_;
};

// "1 entry", "2 entries".
std::string count_of(size_t count, const char *one, const char *many);
// "0x10".
std::string hex(guint32 value);
// The bytes with every byte outside printable ASCII written as \xNN (a backslash as \\), for
// text from files and the status cache that may hold anything.
std::string printable(const char *bytes, size_t length);
std::string printable(const std::string &text);
// The text itself when it is valid UTF-8 (json-glib escapes it), else printable(text).
std::string utf8_or_printable(const std::string &text);
// A message for a terminal line, whatever parts of it came from a file or an argument: valid
// UTF-8 stays as it is, line feeds and tabs too, but every other control character and every
// byte that is not UTF-8 is written as printable() writes it (ESC as \x1b), so that nothing
// in a configuration can move the cursor, ring the bell or change the terminal's state. Parts
// already made printable() stay the same.
std::string without_controls(const std::string &text);
// Text for the terminal: itself when it is valid UTF-8 without control characters and the
// locale's character set is UTF-8 (or the run writes a UTF-8 document), else printable(text).
std::string shown(const std::string &text);
// The run writes JSON or HTML, which are UTF-8 whatever the locale: from here on shown()
// keeps valid UTF-8 as it is.
void write_utf8_document();
// The run writes JSON lines (one compact object per line): from here on print() writes as
// print_line() does, errors included.
void write_json_lines();
// One line for an entry: "1920x1080 1920x1080 16:9 flags 0x10", with ", hidden" when it is;
// "none" for the terminator.
std::string describe_entry(const resolution_entry &entry);
// The entry as one token (--no-header): its name, "none" for the terminator.
std::string entry_token(const resolution_entry &entry);

}  // namespace ctl
