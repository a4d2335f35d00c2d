// SPDX-License-Identifier: MIT
#include "report_html.h"

#include <glib.h>
#include <resolution.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "answer.h"
#include "check/findings_value.h"
#include "output.h"

namespace ctl {
namespace {

// Room kept for the parts of the page around the sets' drawings.
constexpr size_t kFrameBytes = 250000;
// Shown per set, and of the findings about no set; the rest is counted as left out.
constexpr size_t kFindingsPerPart = 40;
constexpr size_t kChannelRows = 64;
// The longer side of the page's largest entry, in CSS pixels: every drawing of the page has
// the scale that gives it this size, so that equal sizes are drawn equal everywhere.
constexpr double kDrawingSide = 360.0;

// One colour per aspect class (by its priority), and one for entries without a class. The
// first eight, the classes lists hold most, are Okabe and Ito's colours, which readers with
// any common colour-vision deficiency tell apart (the yellow darkened to show on white); the
// others are Paul Tol's "muted" scheme. The class is written beside its colour wherever the
// colour appears, so no reader depends on the colour alone.
constexpr const char *kAspectColours[] = {
    "#0072b2", "#e69f00", "#009e73", "#d55e00", "#cc79a7", "#56b4e9",
    "#b8a200", "#000000", "#332288", "#88ccee", "#44aa99", "#117733",
    "#999933", "#ddcc77", "#cc6677", "#882255", "#aa4499", "#8c510a"};
constexpr const char *kNoAspectColour = "#666666";

constexpr const char kStyle[] =
    "body{font:14px/1.4 sans-serif;margin:1.5em;color:#222;background:#fff;"
    "overflow-wrap:anywhere}"
    "h1{font-size:1.5em;margin:0 0 .4em}h2{font-size:1.2em;margin:1.2em 0 .3em}"
    "table{border-collapse:collapse}td,th{padding:1px 6px;text-align:left;vertical-align:top}"
    "th{border-bottom:1px solid #bbb}.modes{display:flex;flex-wrap:wrap;gap:14px}"
    "figure{margin:0;padding:8px;border:1px solid #ddd;border-radius:4px}"
    "figcaption{font-weight:bold;margin-bottom:4px}svg{display:block;margin-bottom:4px}"
    "rect.e{fill-opacity:.12;stroke-width:1.5}rect.hidden{fill-opacity:0;"
    "stroke-dasharray:5 3}rect.default{stroke-width:3.5}circle{stroke:none}"
    "tr.hidden td{color:#777;font-style:italic}tr.default td:first-child{font-weight:bold}"
    ".sw{display:inline-block;width:.9em;height:.9em;background:currentColor;"
    "margin:0 .3em 0 .8em;vertical-align:-.1em}.error{color:#b00}.warning{color:#a60}"
    ".excluded,.rejected,.left-out{padding:4px 8px;border-left:4px solid #a60;"
    "background:#fff6e6}.rejected{border-color:#b00;background:#fdeaea}"
    ".findings{margin:.3em 0;padding-left:1.4em}code{font-size:.95em}"
    ".served.fallback td{color:#b00}text.label{font-size:11px;stroke:none}"
    "line.bar{stroke:#222;stroke-width:2}text.bar{font-size:11px;fill:#222}"
    "nav.contents ul{margin:.2em 0;padding-left:1.4em}"
    "rect.undeliverable{stroke:#b00;stroke-dasharray:2 2}tr.undeliverable td{color:#b00}";

std::string number(double value) {
  char text[32];
  g_snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::string size_of(unsigned width, unsigned height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The colour class of an entry: "a0".."a17", or "an" without a class.
std::string colour_class(int prio) {
  return prio >= 0 && prio < static_cast<int>(G_N_ELEMENTS(kAspectColours))
             ? "a" + std::to_string(prio)
             : std::string("an");
}

std::string style() {
  std::string css = kStyle;
  for (size_t i = 0; i < G_N_ELEMENTS(kAspectColours); ++i)
    css += ".a" + std::to_string(i) + "{fill:" + kAspectColours[i] + ";stroke:" +
           kAspectColours[i] + ";color:" + kAspectColours[i] + "}";
  return css + ".an{fill:" + kNoAspectColour + ";stroke:" + kNoAspectColour + ";color:" +
         kNoAspectColour + "}";
}

// "0, 2 to 5, 9".
std::string ranges(const std::vector<int> &numbers) {
  std::string text;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[i]);
    if (j > i) text += (j == i + 1 ? ", " : " to ") + std::to_string(numbers[j]);
    i = j + 1;
  }
  return text;
}

std::string rect(const ReportSet &set, const ReportMode &mode, const ReportEntry &e,
                 double scale) {
  std::string classes = "e " + colour_class(e.aspect_prio);
  if (e.hidden) classes += " hidden";
  if (e.is_default) classes += " default";
  if (e.undeliverable) classes += " undeliverable";
  std::string text = "<rect x=\"2\" y=\"2\" width=\"" + number(e.width * scale) +
                     "\" height=\"" + number(e.height * scale) + "\" class=\"" + classes +
                     "\" data-set=\"" + std::to_string(set.number) + "\" data-mode=\"" +
                     std::to_string(mode.capture_mode) + "\" data-name=\"" + html_text(e.name) +
                     "\" data-width=\"" + std::to_string(e.width) + "\" data-height=\"" +
                     std::to_string(e.height) + "\"";
  if (e.hidden) text += " data-hidden=\"1\"";
  if (e.is_default) text += " data-default=\"1\"";
  if (e.is_max) text += " data-max=\"1\"";
  if (e.is_visible_max) text += " data-visible-max=\"1\"";
  if (e.undeliverable) text += " data-undeliverable=\"1\"";
  return text + "><title>" + html_text(e.name) + " " + size_of(e.width, e.height) +
         (e.hidden ? " hidden" : "") + (e.undeliverable ? ", not delivered by the device" : "") +
         "</title></rect>";
}

// The length of the scale bar, in pixels of the image: 1, 2 or 5 times a power of ten, drawn
// at least 40 CSS pixels long.
unsigned bar_length(double scale) {
  for (unsigned power = 1;; power *= 10)
    for (const unsigned step : {1u, 2u, 5u})
      if (step * power * scale >= 40.0 || power >= 100000000u) return step * power;
}

// A bar of bar_length() pixels below a drawing of that scale, with its length written.
std::string scale_bar(double scale, double y) {
  const unsigned length = bar_length(scale);
  const std::string end = number(2 + length * scale);
  return "<line class=\"bar\" x1=\"2\" y1=\"" + number(y) + "\" x2=\"" + end + "\" y2=\"" +
         number(y) + "\"/><text class=\"bar\" x=\"" + number(6 + length * scale) + "\" y=\"" +
         number(y + 4) + "\">" + std::to_string(length) + " px</text>";
}

// Each aspect class's name at the far corner of its largest entry in the drawing.
std::string class_labels(const std::vector<const ReportEntry *> &largest_first, double scale) {
  std::vector<bool> labelled(G_N_ELEMENTS(kAspectColours) + 1);
  std::string text;
  for (const ReportEntry *e : largest_first) {
    const size_t slot = std::min(static_cast<size_t>(e->aspect_prio + 1), labelled.size() - 1);
    if (labelled[slot]) continue;
    labelled[slot] = true;
    text += "<text class=\"label " + colour_class(e->aspect_prio) + "\" x=\"" +
            number(2 + e->width * scale - 3) + "\" y=\"" + number(2 + e->height * scale - 4) +
            "\" text-anchor=\"end\">" + html_text(e->aspect.empty() ? "no class" : e->aspect) +
            "</text>";
  }
  return text;
}

// The entries from one common corner at the page's scale, the largest first so that every
// smaller one stays in sight; the default's far corner is marked with a dot, each class
// named at its largest entry, and a scale bar below says the scale.
std::string drawing(const ReportSet &set, const ReportMode &mode, double scale) {
  double width = 0, height = 0;
  for (const ReportEntry &e : mode.entries) {
    width = std::max(width, e.width * scale);
    height = std::max(height, e.height * scale);
  }
  std::vector<const ReportEntry *> order;
  for (const ReportEntry &e : mode.entries) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(), [](const ReportEntry *a, const ReportEntry *b) {
    return static_cast<double>(a->width) * a->height > static_cast<double>(b->width) * b->height;
  });
  const double bar_width = bar_length(scale) * scale + 60;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    number(std::max(width, bar_width) + 8) + "\" height=\"" +
                    number(height + 26) + "\" data-scale=\"" + number(scale * 1000) +
                    "\" role=\"img\" aria-label=\"entries to scale\">";
  for (const ReportEntry *e : order) svg += rect(set, mode, *e, scale);
  svg += class_labels(order, scale) + scale_bar(scale, height + 16);
  for (const ReportEntry *e : order)
    if (e->is_default)
      svg += "<circle class=\"" + colour_class(e->aspect_prio) + "\" cx=\"" +
             number(2 + e->width * scale) + "\" cy=\"" + number(2 + e->height * scale) +
             "\" r=\"4\"/>";
  return svg + "</svg>";
}

// The marks of an entry: JSON ["hidden", "default", ...], text and HTML joined with ", ".
Value marks_value(const ReportEntry &e) {
  std::vector<std::string> words;
  if (e.hidden) words.push_back("hidden");
  if (e.is_default) words.push_back("default");
  if (e.is_max) words.push_back("max");
  if (e.is_visible_max) words.push_back("visible max");
  if (e.undeliverable) words.push_back("not delivered by the device");
  std::vector<Value> items;
  std::string text;
  for (const std::string &w : words) {
    items.push_back(text_value(w.c_str()));
    text += (text.empty() ? "" : ", ") + w;
  }
  return with_text(list_value(items), {text});
}

// The entries of a capture mode, a row each: its name, size, aspect class (beside its
// colour), flags and marks; the row's class says which marks it has.
Value entries_table(const ReportMode &mode) {
  static const std::vector<Column> kColumns = {
      {"name", "name"}, {"size", "size"}, {"aspect", "aspect"}, {"flags", "flags"}, {"marks", ""}};
  std::vector<std::vector<Value>> rows;
  TableForm form;
  form.html_class = "entries";
  for (const ReportEntry &e : mode.entries) {
    Value aspect = text_value(e.aspect.empty() ? nullptr : e.aspect.c_str(), "no class");
    const std::string swatch = "<span class=\"sw " + colour_class(e.aspect_prio) + "\"></span>";
    rows.push_back({text_value(e.name.c_str()), size_value(e.width, e.height),
                    with_html(aspect, swatch + html_of(aspect)), flags_value(e.flags),
                    marks_value(e)});
    std::string classes = e.hidden ? "hidden" : "";
    if (e.is_default) classes += classes.empty() ? "default" : " default";
    if (e.undeliverable) classes += classes.empty() ? "undeliverable" : " undeliverable";
    form.row_attributes.push_back(classes.empty() ? "" : " class=\"" + classes + "\"");
  }
  return table_value(kColumns, std::move(rows), form);
}

std::string default_line(const ReportMode &mode) {
  if (!mode.has_default_name) return "<p>No default is configured.</p>";
  if (mode.default_valid) return "";
  return "<p class=\"error\">The default " + html_text("'" + mode.default_name + "'") +
         " names no visible entry of this list.</p>";
}

std::string indexing_line(const ReportMode &mode) {
  const SourceList &l = mode.list;
  std::string text = "<p>Stored maximum: ";
  text += l.maximum.read() ? size_of(l.maximum.width, l.maximum.height)
                           : html_text(l.maximum.error) + " (the library uses " + l.key + ")";
  if (!l.file_loaded)
    text += "; maxresolution.conf cannot be loaded";
  else if (l.row_found)
    text += "; row " + html_text(l.key) + " of maxresolution.conf";
  else
    text += "; maxresolution.conf has no row " + html_text(l.key);
  return text + ": " + html_text(l.list_text) + "</p>";
}

std::string figure(const ReportSet &set, const ReportMode &mode, const std::vector<int> &same,
                   double scale) {
  std::string caption = mode.indexing ? "image source " + std::to_string(mode.capture_mode)
                                      : "capture mode " + std::to_string(mode.capture_mode);
  caption += " (channel " + std::to_string(mode.channel) + ")";
  std::string text = "<figure class=\"mode\" id=\"set-" + std::to_string(set.number) +
                     "-mode-" + std::to_string(mode.capture_mode) + "\"><figcaption>" +
                     caption + "</figcaption>";
  if (!same.empty())
    text += "<p>The same list: capture mode" + std::string(same.size() > 1 ? "s " : " ") +
            ranges(same) + ".</p>";
  if (mode.indexing) text += indexing_line(mode);
  if (mode.entries.empty()) return text + "<p>The list is empty.</p></figure>";
  return text + drawing(set, mode, scale) + html_of(entries_table(mode)) + default_line(mode) + "</figure>";
}


// The anchor of a part's finding i: "finding-3-0" for set 3's first, "finding-device-0".
std::string finding_id(const std::string &part, size_t i) {
  return "finding-" + part + "-" + std::to_string(i);
}

// A part's findings (as far as it shows them) as a list of the cells that check's output is
// made of, each with its anchor; the findings beyond those counted as left out.
std::string finding_list(const std::vector<Finding> &findings, const std::string &part,
                         LeftOut *left_out) {
  if (findings.empty()) return "";
  std::vector<std::vector<Value>> rows;
  TableForm form;
  form.html_class = "findings";
  for (size_t i = 0; i < findings.size() && i < kFindingsPerPart; ++i) {
    rows.push_back(finding_cells(findings[i]));
    form.row_attributes.push_back(" class=\"finding " + html_of(rows.back()[kFindingSeverity]) +
                                  "\" id=\"" + finding_id(part, i) + "\" data-code=\"" +
                                  html_of(rows.back()[kFindingCode]) + "\"");
  }
  form.html_item = [](const std::vector<Value> &row, size_t) {
    return html_of(row[kFindingPlace]) + ": " + html_of(row[kFindingSeverity]) + ": " +
           html_of(row[kFindingMessage]) + " <code>[" + html_of(row[kFindingCode]) + "]</code>";
  };
  if (findings.size() > kFindingsPerPart) {
    const size_t more = findings.size() - kFindingsPerPart;
    left_out->findings += static_cast<int>(more);
    form.html_end = "<li class=\"left-out\">" + count_of(more, "more finding", "more findings") +
                    " left out: 'resolutionctl check' lists them all</li>";
  }
  return html_of(table_value(finding_columns(), std::move(rows), form));
}

// A name for the page: cut to kLongestName characters, and counted, when it is longer.
std::string name_text(const std::string &name, LeftOut *left_out) {
  bool cut = false;
  std::string text = html_name(name, &cut);
  if (cut) ++left_out->names;
  return text;
}

// "Set 2 (Panorama): 2 capture modes", as HTML; a long Name cut and counted in `left_out`.
std::string set_title(const ReportSet &set, LeftOut *left_out) {
  if (!set.modes.empty() && set.modes[0].indexing)
    return "Indexing mode: the list of each image source";
  std::string text = "Set " + std::to_string(set.number);
  if (!set.name.empty()) text += " (" + name_text(set.name, left_out) + ")";
  if (set.loaded)
    text += ": " + count_of(set.modes.size(), "capture mode", "capture modes");
  return text;
}

std::string set_heading(const ReportSet &set, LeftOut *left_out) {
  return "<h2>" + set_title(set, left_out) + "</h2>";
}

std::string set_state(const ReportSet &set) {
  switch (set.why.cause) {
    case Cause::kNone:
      return "";
    case Cause::kNotAllowed:
      return "<p class=\"excluded\">Excluded: " + html_text(set.why.text) + ".</p>";
    case Cause::kRejected:
      return "<p class=\"rejected\">Rejected while loading: " + html_text(set.why.text) +
             (set.findings.empty() ? "" : "; the findings below say why") + ".</p>";
    default:
      return "<p class=\"rejected\">" + html_text(set.why.text) + ".</p>";
  }
}

// The repeats of each drawn capture mode.
std::vector<std::vector<int>> repeats_of(const ReportSet &set) {
  std::vector<std::vector<int>> same(set.modes.size());
  for (const ReportMode &mode : set.modes)
    if (mode.same_as >= 0) same[static_cast<size_t>(mode.same_as)].push_back(mode.capture_mode);
  return same;
}

std::string set_section(const ReportSet &set, size_t budget, double scale, LeftOut *left_out) {
  std::string text = "<section class=\"set\" id=\"set-" + std::to_string(set.number) +
                     "\" data-set=\"" + std::to_string(set.number) + "\">" +
                     set_heading(set, left_out) + set_state(set) +
                     finding_list(set.findings, std::to_string(set.number), left_out);
  const std::vector<std::vector<int>> same = repeats_of(set);
  std::string modes;
  std::vector<int> omitted;
  for (size_t m = 0; m < set.modes.size(); ++m) {
    if (set.modes[m].same_as >= 0) continue;
    std::string one = omitted.empty() ? figure(set, set.modes[m], same[m], scale) : "";
    if (!omitted.empty() || modes.size() + one.size() > budget) {
      omitted.push_back(set.modes[m].capture_mode);
      for (int repeat : same[m]) omitted.push_back(repeat);
      continue;
    }
    modes += one;
  }
  if (!modes.empty()) text += "<div class=\"modes\">" + modes + "</div>";
  if (!omitted.empty()) {
    std::sort(omitted.begin(), omitted.end());
    left_out->capture_modes += static_cast<int>(omitted.size());
    text += "<p class=\"left-out\">Left out to keep the page small: capture mode" +
            std::string(omitted.size() > 1 ? "s " : " ") + ranges(omitted) +
            ". 'resolutionctl list --set " + std::to_string(set.number) +
            " --channel N' shows the list of channel N.</p>";
  }
  return text + "</section>";
}

std::string allowed_text(const ReportModel &model) {
  if (!model.allowed.read()) return html_text(model.allowed.error) + " (every set is loaded)";
  if (model.allowed.value.empty()) return "every set (the stored value is empty)";
  return html_text(model.allowed.value);
}

std::string summary(const ReportModel &model) {
  std::string text = "<h1>Resolution configuration of " + html_text(model.root) + "</h1><p>";
  text += model.indexing ? "Indexing mode" : "Resolution sets";
  text += "; " + count_of(static_cast<size_t>(model.image_sources), "image source",
                          "image sources");
  text += "; " + count_of(static_cast<size_t>(model.capture_modes), "capture mode",
                          "capture modes");
  if (!model.indexing) text += "; allowed sets: " + allowed_text(model);
  text += "; the check finds " +
          count_of(static_cast<size_t>(model.errors), "error", "errors") + " and " +
          count_of(static_cast<size_t>(model.warnings), "warning", "warnings") + ".</p>";
  return text;
}

std::string legend(const ReportModel &model, double scale) {
  std::vector<bool> used(G_N_ELEMENTS(kAspectColours) + 1);
  std::vector<std::string> names(used.size());
  for (const ReportSet &set : model.sets)
    for (const ReportMode &mode : set.modes)
      for (const ReportEntry &e : mode.entries) {
        const size_t i = e.aspect_prio >= 0 ? static_cast<size_t>(e.aspect_prio)
                                            : used.size() - 1;
        used[std::min(i, used.size() - 1)] = true;
        names[std::min(i, used.size() - 1)] = e.aspect.empty() ? "no class" : e.aspect;
      }
  std::string text = "<p class=\"legend\">Aspect classes:";
  for (size_t i = 0; i < used.size(); ++i)
    if (used[i])
      text += "<span class=\"sw " + colour_class(i + 1 < used.size() ? static_cast<int>(i) : -1) +
              "\"></span>" + html_text(names[i]);
  const unsigned bar = bar_length(scale);
  return text + ". Each capture mode's entries are drawn from one corner, every drawing at "
                "one scale, so that equal sizes are drawn equal: " + std::to_string(bar) +
         " px of the image are " + number(bar * scale) + " px here, as the bar below each "
         "drawing shows. Hidden entries are dashed, the default drawn thick with a dot at its "
         "corner.</p>";
}

// What serves each image source now, and why: its set (or list) as every answer's "served"
// says it.
std::string sources_table(const ReportModel &model, LeftOut *left_out) {
  if (model.sources.empty()) return "";
  static const std::vector<Column> kColumns = {
      {"source", "source"}, {"served", "served"}, {"why", "why"}};
  std::vector<std::vector<Value>> rows;
  TableForm form;
  form.html_class = "sources";
  for (const Served &s : model.sources) {
    const std::string why =
        s.fallback ? s.reason : s.indexing ? "its stored maximum" : "its ACTIVE_SET";
    name_text(s.set_label(), left_out);  // counts the label where the cell shows it cut
    rows.push_back({integer_value(s.source), served_value(s), text_value(why.c_str())});
    form.row_attributes.push_back(std::string(" class=\"served") + (s.fallback ? " fallback" : "") +
                                  "\" data-source=\"" + std::to_string(s.source) + "\"");
  }
  return "<h2 id=\"sources\">Image sources now</h2>" +
         html_of(table_value(kColumns, std::move(rows), form));
}

// Per channel its image source and the capture mode of each loaded set.
std::string channels_table(const ReportModel &model, LeftOut *left_out) {
  if (model.channels.empty() || model.indexing) return "";
  std::vector<Column> columns = {{"channel", "channel"}, {"source", "source"}};
  std::vector<std::string> headings;  // kept while the table is made: the columns point here
  for (const ReportSet &set : model.sets)
    if (set.loaded) headings.push_back("set " + std::to_string(set.number));
  for (const std::string &heading : headings)
    columns.push_back({"set_" + heading.substr(4), heading.c_str()});
  std::vector<std::vector<Value>> rows;
  for (size_t i = 0; i < model.channels.size() && i < kChannelRows; ++i) {
    const ChannelRow &row = model.channels[i];
    rows.push_back({integer_value(row.channel), integer_value(row.source)});
    for (size_t s = 0; s < model.sets.size(); ++s)
      if (model.sets[s].loaded)
        rows.back().push_back(with_text(integer_value(row.capture_modes[s]),
                                        {"capture mode " + std::to_string(row.capture_modes[s])}));
  }
  TableForm form;
  form.html_class = "channels";
  std::string text = "<h2 id=\"channels\">Channels</h2>" +
                     html_of(table_value(columns, std::move(rows), form));
  if (model.channels.size() > kChannelRows) {
    const size_t more = model.channels.size() - kChannelRows;
    left_out->channels += static_cast<int>(more);
    text += "<p class=\"left-out\">Channels " + std::to_string(kChannelRows + 1) + " to " +
            std::to_string(model.channels.size()) + " left out to keep the page small: the "
            "heading of 'resolutionctl list --channel N' names what serves channel N.</p>";
  }
  return text;
}

// A part's findings as links to them, as far as the part shows them.
std::string finding_links(const std::vector<Finding> &findings, const std::string &part) {
  if (findings.empty()) return "";
  std::vector<std::vector<Value>> rows;
  for (size_t i = 0; i < findings.size() && i < kFindingsPerPart; ++i)
    rows.push_back(finding_cells(findings[i]));
  TableForm form;
  form.html_item = [&part](const std::vector<Value> &row, size_t i) {
    return "<a href=\"#" + finding_id(part, i) + "\">" + html_of(row[kFindingSeverity]) + " " +
           html_of(row[kFindingPlace]) + " [" + html_of(row[kFindingCode]) + "]</a>";
  };
  return html_of(table_value(finding_columns(), std::move(rows), form));
}

// Links to each set, each finding and the tables, in page order: a page of nine sets of
// many capture modes is long.
std::string contents(const ReportModel &model) {
  std::string text = "<nav class=\"contents\"><h2>Contents</h2><ul>";
  LeftOut counted_in_the_heading;  // a long Name is cut here as in its set's heading
  for (const ReportSet &set : model.sets)
    text += "<li><a href=\"#set-" + std::to_string(set.number) + "\">" +
            set_title(set, &counted_in_the_heading) +
            "</a>" + finding_links(set.findings, std::to_string(set.number)) + "</li>";
  if (!model.sources.empty()) text += "<li><a href=\"#sources\">Image sources now</a></li>";
  if (!model.channels.empty() && !model.indexing)
    text += "<li><a href=\"#channels\">Channels</a></li>";
  if (!model.findings.empty())
    text += "<li><a href=\"#device-findings\">Findings about the device</a>" +
            finding_links(model.findings, "device") + "</li>";
  return text + "</ul></nav>";
}

// The scale of every drawing: the page's longest side drawn kDrawingSide long.
double page_scale(const ReportModel &model) {
  unsigned longest = 1;
  for (const ReportSet &set : model.sets)
    for (const ReportMode &mode : set.modes)
      for (const ReportEntry &e : mode.entries) longest = std::max({longest, e.width, e.height});
  return kDrawingSide / longest;
}

// "This page leaves out 3 capture modes and 2 findings ...", or "" when it shows everything.
std::string left_out_note(const LeftOut &left_out) {
  std::vector<std::string> parts;
  if (left_out.capture_modes > 0)
    parts.push_back(count_of(static_cast<size_t>(left_out.capture_modes), "capture mode",
                             "capture modes"));
  if (left_out.findings > 0)
    parts.push_back(count_of(static_cast<size_t>(left_out.findings), "finding", "findings"));
  if (left_out.channels > 0)
    parts.push_back(count_of(static_cast<size_t>(left_out.channels), "channel", "channels"));
  std::string cut;
  if (left_out.names > 0)
    cut = "<p class=\"left-out\">" +
          count_of(static_cast<size_t>(left_out.names), "name is", "names are") +
          " shown cut to " + std::to_string(kLongestName) + " characters (marked \u2026).</p>";
  if (parts.empty()) return cut;
  std::string text = "<p class=\"left-out\">This page leaves out ";
  for (size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text + " to stay within " + std::to_string(kReportPageBytes / 1000000) +
         " MB; each part says what.</p>" + cut;
}

}  // namespace

std::string render_report(const ReportModel &model, LeftOut *left_out) {
  *left_out = LeftOut{};
  std::string body = sources_table(model, left_out) + channels_table(model, left_out);
  if (!model.findings.empty())
    body += "<h2 id=\"device-findings\">Findings about the device</h2>" +
            finding_list(model.findings, "device", left_out);
  size_t loaded = 0;
  for (const ReportSet &set : model.sets) loaded += set.loaded ? 1 : 0;
  const size_t budget = (kReportPageBytes - kFrameBytes) / std::max<size_t>(loaded, 1);
  const double scale = page_scale(model);
  std::string sets;
  for (const ReportSet &set : model.sets) sets += set_section(set, budget, scale, left_out);
  const std::string note = left_out_note(*left_out);
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
         "Resolutions of " + html_text(model.root) + "</title><style>" + style() +
         "</style></head><body>" + summary(model) + note + contents(model) + legend(model, scale) +
         sets + body +
         "</body></html>\n";
}

}  // namespace ctl
