// SPDX-License-Identifier: MIT
// The linter's findings as values of an answer (answer.h), so that check's text and JSON and
// the report's lists of findings are made of the same cells.
#pragma once

#include <string>
#include <vector>

#include "answer.h"
#include "check/check.h"

namespace ctl {

// The columns of a finding's row: "file" (its text the place, "file:line" where the line is
// known), "line", "severity", "code", "message" and, for a finding about a capture device,
// "video" (absent otherwise).
enum FindingCell { kFindingPlace, kFindingLine, kFindingSeverity, kFindingCode, kFindingMessage,
                   kFindingVideo };
const std::vector<Column> &finding_columns();
std::vector<Value> finding_cells(const Finding &finding);
// A finding's text line: "place: severity: message [code]".
std::string finding_line(const std::vector<Value> &cells);

// The findings as a table of those rows: JSON an array of their objects, text a line each.
Value findings_value(const std::vector<Finding> &findings);
// The findings only counted: JSON [{"code", "severity", "count"}], text a line each
// ("3 more warnings of this code not shown [code]").
Value omitted_value(const std::vector<Omitted> &omitted);

}  // namespace ctl
