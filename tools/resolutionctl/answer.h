// SPDX-License-Identifier: MIT
// The result of a subcommand, described once: what served it (for a query) and its values,
// each with its JSON form, its text and its HTML. Values nest: an object of members, a list of
// items, a table of rows whose cells are values themselves (typed: a number, a size, flags, a
// served set). print() writes either output from the same description, so the two cannot
// tell different stories; the report's page draws its tables from values too (html_of()).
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

// One value in each of its forms.
struct Value {
  // Adds the value to the JSON being built, where a member's name has been set or as an
  // array's element. Null for a member that the JSON leaves out (absent_value()).
  std::function<void(JsonDocument &doc)> json;
  // Its lines in the text output; a table has several, an empty list none.
  std::vector<std::string> lines;
  // Its lines where it stands without a label and the output has no header (--no-header):
  // the bare value for a script.
  std::vector<std::string> token_lines;
  // Its HTML where it differs from its text escaped (html_of()): markup of the tool's own
  // around escaped text, or a table.
  std::string html{};
};

// The value in HTML: `html` where it has one, else its lines escaped (html_text()), one
// after the other with a line feed between.
std::string html_of(const Value &value);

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
// A ','-separated value of the status cache ("1,3") as member_number_list() writes it; the
// text as printable() writes it.
Value number_list_value(const std::string &value);
// JSON null; the text given.
Value null_value(std::string text);
// Text from a file or the status cache: JSON the text where it is valid UTF-8 (else as
// printable() writes it), null when not `present`; no text.
Value optional_text(bool present, const std::string &text);
// A served set: JSON the object {"channel", ..., "reason"} of every "served" member; text
// its set_label(); HTML the label escaped, cut to kLongestName characters (marked "…"), with
// " (fallback)" where a fallback serves in set mode.
Value served_value(const Served &served);
// The value with other text: JSON as it is, the text (also without a header) `lines`.
Value with_text(Value value, std::vector<std::string> lines);
// The value with other HTML (markup of the tool's own around text escaped with html_text()).
Value with_html(Value value, std::string html);
// A value whose JSON `json` writes (one value, as an array's element); the text `lines`.
Value json_value(std::function<void(JsonDocument &doc)> json, std::vector<std::string> lines);
// A member that the JSON leaves out (an object's, a table row's), with the text given.
Value absent_value(std::string text = "");

// A member of an object value: its key and its value.
struct Member {
  const char *key;
  Value value;
};
// A JSON object of the members in order (absent ones left out); the text `lines`, whatever
// the members say.
Value object_value(std::vector<Member> members, std::vector<std::string> lines);
// A JSON array of the items; the text their lines one after the other.
Value list_value(const std::vector<Value> &items);

// An image source as its ACTIVE_SET (in indexing mode its maximum size and list) serves it:
// {"source", "active_set_value", "active_set", "active_set_error", "max_size", "max_row",
// "list", "served_set", "fallback", "reason", "served"}, with the text `lines`.
std::vector<Member> source_members(const Served &served);
Value source_value(const Served &served, std::vector<std::string> lines);

// A column of a table: the JSON member of each row's cell and the column's heading in the
// text (null: a member of the JSON rows only), at least `min_width` wide there.
struct Column {
  std::string key;
  const char *heading;
  size_t min_width = 0;
};
// A table: per row one cell (a value of one text line) per column. JSON an array of objects
// {column key: cell}; text the headings, then a line per row, each column padded to its
// widest cell and two blanks between columns (the last one not padded); without a header
// (--no-header) the rows alone. A cell that is absent_value() leaves its member out of its
// row. HTML a <table> of the shown columns, headings and cells as html_of() writes them.
Value table_value(const std::vector<Column> &columns, std::vector<std::vector<Value>> rows);

// How a table is written where it is not in columns.
struct TableForm {
  // A row's text line made of its cells (by column), in place of the padded columns; then
  // there is no heading line, with or without --no-header. Null: the columns padded.
  std::function<std::string(const std::vector<Value> &row)> line;
  // The class of the <table> (or list), "" for none.
  std::string html_class;
  // Per row: attributes of its <tr> (or <li>), markup of the tool's own such as
  // ` class="hidden"`; a row beyond these has none.
  std::vector<std::string> row_attributes;
  // Non-null: HTML a <ul> of one <li> per row, its content made of the row's cells (as
  // html_of() writes them) and its index, in place of a <table>.
  std::function<std::string(const std::vector<Value> &row, size_t index)> html_item;
  // Markup of the tool's own that closes the table or list, inside it (a last row or item).
  std::string html_end;
};
Value table_value(const std::vector<Column> &columns, std::vector<std::vector<Value>> rows,
                  const TableForm &form);

class Answer {
 public:
  // `heading_tail` goes after the heading that says what served ("...: 7 entries").
  explicit Answer(const Served &served, std::string heading_tail = "");
  // A result that no set serves (status, provisioning, the catalogue): no heading, and no
  // "served" member.
  Answer() = default;

  // A value of both outputs, on a line "label: text" (the labels of one answer aligned), or
  // alone on its lines when the label is empty.
  Answer &field(const char *key, std::string label, Value value);
  // A value of the JSON output only.
  Answer &json_only(const char *key, Value value);
  // A value of the text output only, as field() shows it.
  Answer &text_only(std::string label, Value value);
  // A value of both outputs whose text is the line "label:" and then its lines indented by
  // two blanks.
  Answer &section(const char *key, std::string label, Value value);
  // The labels of the text are padded to at least this width ("label:" included).
  Answer &label_width(size_t width);

  // With --json one object {"served", the values in order}; else the heading and the lines.
  // Returns the exit status 0.
  int print(const Invocation &inv) const;
  // With --json the object on one line (JSON lines), else as print().
  int print_line(const Invocation &inv) const;

 private:
  enum class Form { kBoth, kJson, kText, kSection };
  struct Field {
    const char *key;
    Form form;
    std::string label;
    Value value;
  };
  int write(const Invocation &inv, bool one_line) const;
  const Served *served_ = nullptr;
  size_t label_width_ = 0;
  std::string heading_tail_;
  std::vector<Field> fields_;
};

}  // namespace ctl
