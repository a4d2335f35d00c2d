// SPDX-License-Identifier: MIT
#include "check/findings_value.h"

#include "html.h"
#include "output.h"
#include "video/video_cli.h"

namespace ctl {

// Turns findings into tables whose cells serve JSON, text and HTML alike. finding_cells fills a
// row in the order of these columns, and finding_line picks cells out of that row by FindingCell
// index, so the columns, the cells and the enum have to change together. findings_value joins the
// three, while omitted_value has columns of its own for the findings that were only counted.
const std::vector<Column> &finding_columns() {
  static const std::vector<Column> kColumns = {{"file", "place"},   {"line", nullptr},
                                               {"severity", "severity"}, {"code", "code"},
                                               {"message", "message"},   {"video", nullptr}};
  return kColumns;
}

std::vector<Value> finding_cells(const Finding &f) {
  const std::string place = f.line > 0 ? f.file + ":" + std::to_string(f.line) : f.file;
  // The message: JSON as UTF-8 (or escaped), the terminal's text without control
  // characters, HTML escaped as every text from the configuration is.
  Value message = with_text(text_value(utf8_or_printable(f.message).c_str()),
                            {without_controls(f.message)});
  // The first cell's value is the file alone and only its text is the place, since the line number
  // has a cell of its own.
  return {with_text(text_value(f.file.c_str()), {place}),
          integer_value(f.line),
          text_value(severity_name(f.severity)),
          text_value(f.code.c_str()),
          with_html(std::move(message), html_text(f.message)),
          f.video ? video_value(*f.video) : absent_value()};
}

std::string finding_line(const std::vector<Value> &cells) {
  // Each cell used here needs at least one text line, as at(0) throws otherwise. The line and
  // video cells are not touched, so an absent video does no harm.
  return cells[kFindingPlace].lines.at(0) + ": " + cells[kFindingSeverity].lines.at(0) + ": " +
         cells[kFindingMessage].lines.at(0) + " [" + cells[kFindingCode].lines.at(0) + "]";
}

Value findings_value(const std::vector<Finding> &findings) {
  std::vector<std::vector<Value>> rows;
  for (const Finding &f : findings) rows.push_back(finding_cells(f));
  TableForm form;
  form.line = finding_line;
  return table_value(finding_columns(), std::move(rows), form);
}

Value omitted_value(const std::vector<Omitted> &omitted) {
  static const std::vector<Column> kColumns = {
      {"code", "code"}, {"severity", "severity"}, {"count", "count"}};
  std::vector<std::vector<Value>> rows;
  for (const Omitted &o : omitted) {
    // The severity's text names the findings counted: "warning", "warnings".
    const std::string kind = std::string(severity_name(o.severity)) + (o.count == 1 ? "" : "s");
    // Only the text takes the plural; the value stays the bare severity name whatever the count.
    rows.push_back({text_value(o.code.c_str()),
                    with_text(text_value(severity_name(o.severity)), {kind}),
                    integer_value(static_cast<gint64>(o.count))});
  }
  TableForm form;
  form.line = [](const std::vector<Value> &row) {
    // The indexes follow kColumns above: 0 is the code, 1 the severity, 2 the count.
    return row[2].lines.at(0) + " more " + row[1].lines.at(0) + " of this code not shown [" +
           row[0].lines.at(0) + "]";
  };
  return table_value(kColumns, std::move(rows), form);
}

}  // namespace ctl
