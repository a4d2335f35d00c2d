// SPDX-License-Identifier: MIT
#include "answer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "html.h"
#include "query_options.h"

namespace ctl {

Value integer_value(gint64 value) {
  return {[value](JsonDocument &doc) { json_builder_add_int_value(doc.builder(), value); },
          {std::to_string(value)},
          {std::to_string(value)}};
}

Value flags_value(guint32 flags) {
  return {[flags](JsonDocument &doc) { json_builder_add_int_value(doc.builder(), flags); },
          {hex(flags)},
          {hex(flags)}};
}

Value bool_value(bool value) {
  const char *text = value ? "yes" : "no";
  return {[value](JsonDocument &doc) { json_builder_add_boolean_value(doc.builder(), value); },
          {text},
          {text}};
}

Value text_value(const char *text, const char *none) {
  if (text == nullptr) return null_value(none);
  const std::string copy = text;
  return {[copy](JsonDocument &doc) {
            json_builder_add_string_value(doc.builder(), copy.c_str());
          },
          {copy},
          {copy}};
}

Value null_value(std::string text) {
  return {[](JsonDocument &doc) { json_builder_add_null_value(doc.builder()); },
          {text},
          {text}};
}

Value optional_text(bool present, const std::string &text) {
  return with_text(present ? text_value(utf8_or_printable(text).c_str()) : null_value(""), {});
}

Value size_value(guint32 width, guint32 height) {
  const std::string text = size_text(width, height);
  return {[width, height](JsonDocument &doc) { doc.size(width, height); }, {text}, {text}};
}

Value entry_value(const resolution_entry &entry) {
  return {[entry](JsonDocument &doc) { doc.entry(entry); },
          {describe_entry(entry)},
          {entry_token(entry)}};
}

Value served_value(const Served &served) {
  const std::string label = served.set_label();
  return {[served](JsonDocument &doc) { add_served_object(doc, served); },
          {label},
          {label},
          html_name(label) + (served.fallback && !served.indexing ? " (fallback)" : "")};
}

Value with_text(Value value, std::vector<std::string> lines) {
  value.token_lines = lines;
  value.lines = std::move(lines);
  return value;
}

Value with_html(Value value, std::string html) {
  value.html = std::move(html);
  return value;
}

Value json_value(std::function<void(JsonDocument &doc)> json, std::vector<std::string> lines) {
  return {std::move(json), lines, lines};
}

Value absent_value(std::string text) { return {nullptr, {text}, {text}}; }

std::string html_of(const Value &value) {
  if (!value.html.empty()) return value.html;
  std::string html;
  for (const std::string &line : value.lines) html += (html.empty() ? "" : "\n") + html_text(line);
  return html;
}

Value object_value(std::vector<Member> members, std::vector<std::string> lines) {
  return {[members](JsonDocument &doc) {
            json_builder_begin_object(doc.builder());
            for (const Member &m : members) {
              if (!m.value.json) continue;
              json_builder_set_member_name(doc.builder(), m.key);
              m.value.json(doc);
            }
            json_builder_end_object(doc.builder());
          },
          lines, lines};
}

Value list_value(const std::vector<Value> &items) {
  Value list{[items](JsonDocument &doc) {
               json_builder_begin_array(doc.builder());
               for (const Value &item : items) item.json(doc);
               json_builder_end_array(doc.builder());
             },
             {},
             {}};
  for (const Value &item : items) {
    list.lines.insert(list.lines.end(), item.lines.begin(), item.lines.end());
    list.token_lines.insert(list.token_lines.end(), item.token_lines.begin(),
                            item.token_lines.end());
  }
  return list;
}

std::vector<Member> source_members(const Served &s) {
  const bool active = s.active_read, maximum = s.indexing && s.list.maximum.read();
  const auto optional = [](bool present, Value value) {
    return present ? std::move(value) : null_value("");
  };
  return {
      {"source", integer_value(s.source)},
      {"active_set_value", optional(active, integer_value(s.active_set))},
      {"active_set",
       optional(active, integer_value(static_cast<gint64>(static_cast<unsigned>(s.active_set) + 1u)))},
      {"active_set_error", optional(!active, text_value(s.active.error.c_str()))},
      {"max_size", optional(maximum, size_value(s.list.maximum.width, s.list.maximum.height))},
      {"max_row", optional(s.indexing, text_value(s.list.row_found ? s.list.key.c_str() : nullptr))},
      {"list", optional(s.indexing, text_value(utf8_or_printable(s.list.list_text).c_str()))},
      {"served_set", integer_value(s.set)},
      {"fallback", bool_value(s.fallback)},
      {"reason", text_value(s.reason.empty() ? nullptr : s.reason.c_str())},
      {"served", served_value(s)}};  // the shape of every answer's "served"
}

Value source_value(const Served &s, std::vector<std::string> lines) {
  return object_value(source_members(s), std::move(lines));
}

namespace {

// One text line of a table: the cells padded to the columns' widths, two blanks between
// them, the last one as it is.
std::string table_line(const std::vector<std::string> &cells, const std::vector<size_t> &widths) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += "  ";
    line += cells[i];
    if (i + 1 < cells.size() && cells[i].size() < widths[i])
      line.append(widths[i] - cells[i].size(), ' ');
  }
  return line;
}

// A table in HTML: a <table> of the shown columns (a heading row, then a row per row), or
// with form.html_item a <ul> of an item per row.
std::string table_html(const std::vector<Column> &columns, const std::vector<size_t> &shown,
                       const std::vector<std::vector<Value>> &rows, const TableForm &form) {
  const std::string css = form.html_class.empty() ? "" : " class=\"" + form.html_class + "\"";
  const auto attributes = [&form](size_t row) {
    return row < form.row_attributes.size() ? form.row_attributes[row] : std::string();
  };
  if (form.html_item) {
    std::string html = "<ul" + css + ">";
    for (size_t r = 0; r < rows.size(); ++r)
      html += "<li" + attributes(r) + ">" + form.html_item(rows[r], r) + "</li>";
    return html + form.html_end + "</ul>";
  }
  std::string html = "<table" + css + "><tr>";
  for (size_t i : shown) html += "<th>" + html_text(columns[i].heading) + "</th>";
  html += "</tr>";
  for (size_t r = 0; r < rows.size(); ++r) {
    html += "<tr" + attributes(r) + ">";
    for (size_t i : shown) html += "<td>" + html_of(rows[r][i]) + "</td>";
    html += "</tr>";
  }
  return html + form.html_end + "</table>";
}

}  // namespace

Value table_value(const std::vector<Column> &columns, std::vector<std::vector<Value>> rows) {
  return table_value(columns, std::move(rows), TableForm{});
}

Value table_value(const std::vector<Column> &columns, std::vector<std::vector<Value>> rows,
                  const TableForm &form) {
  std::vector<size_t> widths, shown;  // per column of the text
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].heading) {
      shown.push_back(i);
      widths.push_back(std::max(columns[i].min_width, std::strlen(columns[i].heading)));
    }
  for (const std::vector<Value> &row : rows)
    for (size_t j = 0; j < shown.size(); ++j)
      widths[j] = std::max(widths[j], row[shown[j]].lines.at(0).size());
  Value table{nullptr, {}, {}};
  if (!rows.empty() && !form.line) {
    std::vector<std::string> headings;
    for (size_t i : shown) headings.emplace_back(columns[i].heading);
    table.lines.push_back(table_line(headings, widths));
  }
  for (const std::vector<Value> &row : rows) {
    if (form.line) {
      table.lines.push_back(form.line(row));
    } else {
      std::vector<std::string> cells;
      for (size_t i : shown) cells.push_back(row[i].lines.at(0));
      table.lines.push_back(table_line(cells, widths));
    }
    table.token_lines.push_back(table.lines.back());
  }
  table.html = table_html(columns, shown, rows, form);
  table.json = [columns, rows](JsonDocument &doc) {
    json_builder_begin_array(doc.builder());
    for (const std::vector<Value> &row : rows) {
      json_builder_begin_object(doc.builder());
      for (size_t i = 0; i < columns.size(); ++i) {
        if (!row[i].json) continue;
        json_builder_set_member_name(doc.builder(), columns[i].key.c_str());
        row[i].json(doc);
      }
      json_builder_end_object(doc.builder());
    }
    json_builder_end_array(doc.builder());
  };
  return table;
}

Value entries_value(const resolution_entry *list) {
  // Each row is an entry's JSON object; the text shows its width and height as one SIZE.
  static const std::vector<Column> kColumns = {
      {"name", "NAME"},           {"width", "SIZE"},       {"height", nullptr},
      {"aspect", "ASPECT", 6},    {"flags", "FLAGS", 9},   {"hidden", "HIDDEN"}};
  std::vector<std::vector<Value>> rows;
  for (const resolution_entry *e = list; e->name; ++e)
    rows.push_back({text_value(e->name), with_text(integer_value(e->width), {size_text(e->width, e->height)}),
                    integer_value(e->height), text_value(get_aspect_name(e->flags), "-"),
                    flags_value(e->flags), bool_value(e->hidden != 0)});
  return table_value(kColumns, std::move(rows));
}

Value names_value(const std::string &joined) {
  return {[joined](JsonDocument &doc) {
            json_builder_begin_array(doc.builder());
            if (!joined.empty())
              for (const std::string &name : split_list(joined))
                json_builder_add_string_value(doc.builder(), name.c_str());
            json_builder_end_array(doc.builder());
          },
          {joined},
          {joined}};
}

Value number_list_value(const std::string &value) {
  const std::string text = printable(value);
  return {[value](JsonDocument &doc) { doc.number_list(value); }, {text}, {text}};
}

Answer::Answer(const Served &served, std::string heading_tail)
    : served_(&served), heading_tail_(std::move(heading_tail)) {}

Answer &Answer::field(const char *key, std::string label, Value value) {
  fields_.push_back({key, Form::kBoth, std::move(label), std::move(value)});
  return *this;
}

Answer &Answer::json_only(const char *key, Value value) {
  fields_.push_back({key, Form::kJson, "", std::move(value)});
  return *this;
}

Answer &Answer::text_only(std::string label, Value value) {
  fields_.push_back({nullptr, Form::kText, std::move(label), std::move(value)});
  return *this;
}

Answer &Answer::section(const char *key, std::string label, Value value) {
  fields_.push_back({key, Form::kSection, std::move(label), std::move(value)});
  return *this;
}

Answer &Answer::label_width(size_t width) {
  label_width_ = width;
  return *this;
}

int Answer::print(const Invocation &inv) const { return write(inv, false); }
int Answer::print_line(const Invocation &inv) const { return write(inv, true); }

int Answer::write(const Invocation &inv, bool one_line) const {
  if (inv.json) {
    JsonDocument doc;
    if (served_) add_served(doc, *served_);
    for (const Field &f : fields_) {
      if (f.form == Form::kText || !f.value.json) continue;
      json_builder_set_member_name(doc.builder(), f.key);
      f.value.json(doc);
    }
    if (one_line)
      doc.print_line();
    else
      doc.print();
    return kExitOk;
  }
  if (served_) print_heading(inv.no_header, *served_, heading_tail_);
  size_t label_width = label_width_;
  for (const Field &f : fields_)
    if (f.form != Form::kJson && f.form != Form::kSection && !f.label.empty())
      label_width = std::max(label_width, f.label.size() + 1);
  for (const Field &f : fields_) {
    if (f.form == Form::kJson) continue;
    if (f.form == Form::kSection) {
      std::printf("%s:\n", f.label.c_str());
      for (const std::string &line : f.value.lines) std::printf("  %s\n", line.c_str());
      continue;
    }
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
