// SPDX-License-Identifier: MIT
// The tool's account of a query and the library's answer agree, whatever the device's state:
// records missing, unreadable, of another type or out of range; sets allowed or not,
// rejected, asked for by number or Name; indexing mode with and without maximum sizes; and
// an ACTIVE_SET that changes between two reads. Each row runs `max` as a process (JSON and
// text), and `status` for the active set, and asks the library in this process, on the same
// tree and status cache. The rows of the active set also run list, min, default, aspect,
// string and has, whose text and JSON must both show the library's answer.
#include <resolution.h>
#include <statuscache.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "common/paths.h"
#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

enum class Active { kNone, kInteger, kString };

struct Row {
  const char *name;
  bool indexing;           // the indexing fixture instead of the example device
  Active active;           // source 0's ACTIVE_SET record
  int active_value;        // kInteger: the value; kString: its one byte
  const char *allowed;     // RESOLUTIONSET, or nullptr for no record
  const char *maximum;     // indexing mode: source 0's "W H", or nullptr for no record
  bool reject_set2;        // set 2's values are ones the list builder rejects
  bool unreadable;         // the status cache cannot be read at all
  bool changes;            // ACTIVE_SET changes after every read
  std::vector<std::string> ask;  // --set N / --set-name NAME
  const char *cause;       // what the account says of the set that answers ("": nothing)
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

int write_group(const char *group, scache_param **params) {
  sc_create_group(group, 0, 0);
  return sc_set_group(group, params, 2);  // 2: create missing parameters
}

class Agreement : public ToolTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const Row &row = GetParam();
    copy_tree(row.indexing ? fixture_tree("indexing") : data_dir());
    if (row.reject_set2) {
      const std::string conf = data_dir() + "/" + kRC;
      GChars text;
      ASSERT_TRUE(g_file_get_contents(conf.c_str(), text.out(), nullptr, nullptr));
      std::string changed = text.get();
      const std::string key = "Default=2560x720;1920x720";
      changed.replace(changed.find(key), key.size(), "Default=2560x720;1920x720;640x480");
      write(kRC, changed);
    }
    if (row.unreadable) break_status_cache();
    setenv("STATUSCACHE_DIR", cache().c_str(), 1);
    if (!row.unreadable) write_records(row);
    if (row.changes) preload_scache_probe("flip");
    ASSERT_TRUE(res::set_config_root(tree().c_str()));
  }
  void TearDown() override {
    libs_resolution_free();
    ToolTest::TearDown();
  }

  static void write_records(const Row &row) {
    int32_t value = row.active_value;
    const char text[2] = {static_cast<char>(row.active_value), '\0'};
    scache_param active = {"ACTIVE_SET", sizeof value, &value, 1};
    if (row.active == Active::kString) active = {"ACTIVE_SET", sizeof text, const_cast<char *>(text), 3};
    int32_t size[2] = {0, 0};
    scache_param width = {"MAX_WIDTH", 4, &size[0], 1}, height = {"MAX_HEIGHT", 4, &size[1], 1};
    std::vector<scache_param *> params;
    if (row.active != Active::kNone) params.push_back(&active);
    if (row.maximum) {
      ASSERT_EQ(std::sscanf(row.maximum, "%d %d", &size[0], &size[1]), 2);
      params.push_back(&width);
      params.push_back(&height);
    }
    params.push_back(nullptr);
    if (params.size() > 1) {
      ASSERT_EQ(write_group("RESOLUTIONS_IS0", params.data()), static_cast<int>(params.size() - 1));
    }
    if (row.allowed) {
      std::string allowed = row.allowed;
      scache_param p = {"RESOLUTIONSET", allowed.size() + 1, allowed.data(), 3};
      scache_param *list[] = {&p, nullptr};
      ASSERT_EQ(write_group("RESOLUTIONS_ALLOWED_SETS", list), 1);
    }
  }

  // The library's own answer to the query that `ask` makes of channel 1.
  static std::pair<guint32, guint32> library_answer(const std::vector<std::string> &ask) {
    guint32 width = 0, height = 0;
    if (ask.empty())
      get_max_resolution(&width, &height, 1);
    else if (ask[0] == "--set")
      get_max_resolution_index(&width, &height, std::stoi(ask[1]), 1);
    else
      get_max_resolution_name(&width, &height, ask[1].c_str(), 1);
    return {width, height};
  }

  struct GChars {
    gchar *p = nullptr;
    ~GChars() { g_free(p); }
    gchar **out() { return &p; }
    const gchar *get() const { return p; }
  };
};

TEST_P(Agreement, TheToolsAccountIsTheLibrarysAnswer) {
  const Row &row = GetParam();
  std::vector<std::string> args = {"max", "--json"};
  args.insert(args.end(), row.ask.begin(), row.ask.end());
  const Outcome json = run_in_tree(args);
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  args.erase(args.begin() + 1);
  const Outcome text = run_in_tree(args);
  ASSERT_EQ(text.status, 0) << text.out << text.err;

  const JsonNodePtr doc = parse_json(json.out);
  JsonObject *served = member_object(object(doc.get()), "served");
  JsonObject *size = member_object(object(doc.get()), "size");
  const guint32 width = static_cast<guint32>(member_int(size, "width"));
  const guint32 height = static_cast<guint32>(member_int(size, "height"));
  const int set = static_cast<int>(member_int(served, "set"));
  const std::string size_text = std::to_string(width) + "x" + std::to_string(height);

  // The set each account names answers, in the library, with the size that account shows.
  const auto set_answer = [](int number) {
    guint32 w = 0, h = 0;
    get_max_resolution_index(&w, &h, number, 1);
    return std::to_string(w) + "x" + std::to_string(h);
  };
  if (!row.indexing) {
    const size_t set_at = text.out.find(", set ");
    ASSERT_NE(set_at, std::string::npos) << text.out;
    const int text_set = std::atoi(text.out.c_str() + set_at + 6);
    EXPECT_EQ(set_answer(set), size_text);
    EXPECT_THAT(text.out, HasSubstr("\n" + set_answer(text_set) + " "));
  }
  JsonObject *entry = member_object(object(doc.get()), "entry");
  EXPECT_EQ(member_int(entry, "width"), width);
  EXPECT_EQ(member_int(entry, "height"), height);

  // What the library answers here and now is what the tool showed (a changing record makes
  // the library's own read another moment, so only the account's set is held there).
  if (!row.changes) {
    const auto [lib_width, lib_height] = library_answer(row.ask);
    EXPECT_EQ(std::to_string(lib_width) + "x" + std::to_string(lib_height), size_text);
    EXPECT_THAT(text.out, HasSubstr("\n" + size_text + " "));
  }
  // `status` names the set that serves source 0 as the library's query finds it.
  if (row.ask.empty() && !row.indexing && !row.changes) {
    const Outcome status = run_in_tree({"--json", "status"});
    const JsonNodePtr status_doc = parse_json(status.out);
    JsonArray *sources = member_array(object(status_doc.get()), "sources");
    ASSERT_NE(sources, nullptr);
    JsonObject *source = json_array_get_object_element(sources, 0);
    EXPECT_EQ(set_answer(static_cast<int>(member_int(source, "served_set"))), size_text);
    EXPECT_EQ(member_bool(source, "fallback"), member_bool(served, "fallback"));
  }

  const std::string reason = member_string(served, "reason");
  if (*row.cause == '\0') {
    EXPECT_FALSE(member_bool(served, "fallback")) << reason;
  } else {
    EXPECT_THAT(reason, HasSubstr(row.cause));
    EXPECT_THAT(text.out, HasSubstr(row.cause));
  }
}

const Row kRows[] = {
    // name, indexing, active, value, allowed, maximum, reject 2, unreadable, changes, ask, cause
    {"ActiveSetTwo", false, Active::kInteger, 1, nullptr, nullptr, false, false, false, {}, ""},
    {"RecordMissing", false, Active::kNone, 0, nullptr, nullptr, false, false, false, {},
     "not provisioned"},
    {"StoreUnreadable", false, Active::kNone, 0, nullptr, nullptr, false, true, false, {},
     "cannot be read"},
    {"RecordOfAnotherType", false, Active::kString, 1, nullptr, nullptr, false, false, false, {},
     "stored as a string"},
    {"RecordOutOfRange", false, Active::kInteger, 20, nullptr, nullptr, false, false, false, {},
     "set 21 does not exist"},
    {"NegativeRecord", false, Active::kInteger, -5, nullptr, nullptr, false, false, false, {},
     "does not exist"},
    {"ActiveSetNotAllowed", false, Active::kInteger, 1, "1,3", nullptr, false, false, false, {},
     "not allowed"},
    {"ActiveSetAllowed", false, Active::kInteger, 2, "1,3", nullptr, false, false, false, {}, ""},
    {"ActiveSetRejected", false, Active::kInteger, 1, nullptr, nullptr, true, false, false, {},
     "rejected"},
    {"NumberedSet", false, Active::kNone, 0, nullptr, nullptr, false, false, false,
     {"--set", "3"}, ""},
    {"NumberedSetNotAllowed", false, Active::kInteger, 0, "1,3", nullptr, false, false, false,
     {"--set", "2"}, "not allowed"},
    {"NumberedSetRejected", false, Active::kInteger, 0, nullptr, nullptr, true, false, false,
     {"--set", "2"}, "rejected"},
    {"NamedSet", false, Active::kInteger, 0, nullptr, nullptr, false, false, false,
     {"--set-name", "Corridor"}, ""},
    {"NamedSetNotAllowed", false, Active::kInteger, 0, "1", nullptr, false, false, false,
     {"--set-name", "Panorama"}, "not allowed"},
    {"NamedSetRejected", false, Active::kInteger, 0, nullptr, nullptr, true, false, false,
     {"--set-name", "Panorama"}, "rejected"},
    {"IndexingWithMaximum", true, Active::kInteger, 0, nullptr, "3840 2160", false, false, false,
     {}, ""},
    {"IndexingWithoutMaximum", true, Active::kNone, 0, nullptr, nullptr, false, false, false, {},
     "not provisioned"},
    {"IndexingMaximumWithoutRow", true, Active::kInteger, 0, nullptr, "3000 2000", false, false,
     false, {}, "has no row 3000x2000"},
    {"ActiveSetChangesBetweenReads", false, Active::kInteger, 0, nullptr, nullptr, false, false,
     true, {}, ""},
};

INSTANTIATE_TEST_SUITE_P(Tool, Agreement, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                           return std::string(info.param.name);
                         });

// The rows that ask for the active set, whose record stays as written.
class ActiveSetAgreement : public Agreement {};

std::vector<Row> active_set_rows() {
  std::vector<Row> rows;
  for (const Row &row : kRows)
    if (row.ask.empty() && !row.changes) rows.push_back(row);
  return rows;
}

// Every query subcommand of the active set, in both outputs, shows what the library answers
// on the same tree and status cache: the text (without its heading) and the JSON are written
// from one description, and neither may come from another pass than the library's.
TEST_P(ActiveSetAgreement, EveryQueryShowsTheLibrarysAnswerInBothOutputs) {
  const auto name_of = [](const resolution_entry &e) { return std::string(e.name ? e.name : "none"); };
  const auto ask = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    const Outcome json = run_in_tree(args);
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    args[0] = "--no-header";
    const Outcome text = run_in_tree(args);
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    return std::make_pair(parse_json(json.out), text.out);
  };

  {  // list: the entries in order
    const auto [doc, text] = ask({"list"});
    std::string library, json_names, text_names;
    for (const resolution_entry *e = get_resolution_list(1); e && e->name; ++e)
      library += std::string(e->name) + " ";
    JsonArray *entries = member_array(object(doc.get()), "entries");
    for (guint i = 0; entries && i < json_array_get_length(entries); ++i)
      json_names += member_string(json_array_get_object_element(entries, i), "name") + " ";
    for (const std::string &line : lines_of(text)) text_names += line.substr(0, line.find(' ')) + " ";
    EXPECT_EQ(json_names, library);
    EXPECT_EQ(text_names, library);
  }
  for (const char *query : {"min", "default"}) {  // one entry
    const auto [doc, text] = ask({query});
    const std::string library = name_of(*query == 'm' ? get_minimum_resolution(1)
                                                      : get_default_resolution(1));
    JsonObject *entry = member_object(object(doc.get()), "entry");
    EXPECT_EQ(entry ? member_string(entry, "name") : "none", library) << query;
    EXPECT_EQ(text, library + "\n") << query;
  }
  {  // aspect: the default's flags, the widest and narrowest entry of the same flags
    const auto [doc, text] = ask({"aspect"});
    const guint32 flags = get_default_aspect_ratio(1);
    const std::string widest = name_of(get_maximum_resolution_aspect(1));
    const std::string narrowest = name_of(get_minimum_resolution_aspect(1));
    EXPECT_EQ(member_int(object(doc.get()), "default_flags"), flags);
    JsonObject *w = member_object(object(doc.get()), "widest");
    JsonObject *n = member_object(object(doc.get()), "narrowest");
    EXPECT_EQ(w ? member_string(w, "name") : "none", widest);
    EXPECT_EQ(n ? member_string(n, "name") : "none", narrowest);
    char flags_text[16];
    std::snprintf(flags_text, sizeof flags_text, "0x%x", flags);
    EXPECT_THAT(text, HasSubstr("default flags: " + std::string(flags_text) + "\n"));
    EXPECT_THAT(text, HasSubstr("widest:        " + widest));
    EXPECT_THAT(text, HasSubstr("narrowest:     " + narrowest));
  }
  {  // string: the names joined, visible ones only
    const auto [doc, text] = ask({"string", "--visible"});
    GChars library;
    library.p = get_resolutions_string(1, 0x1);
    EXPECT_EQ(member_string(object(doc.get()), "string"), library.get());
    EXPECT_EQ(text, std::string(library.get()) + "\n");
  }
  {  // has: the default's name is available exactly when the library says so
    const std::string name = name_of(get_default_resolution(1));
    std::vector<std::string> args = {"--json", "has", name};
    const Outcome json = run_in_tree(args);
    args[0] = "--no-header";
    const Outcome text = run_in_tree(args);
    const bool library = libs_resolution_is_resolution_available(1, name.c_str()) != 0;
    EXPECT_EQ(member_bool(object(parse_json(json.out).get()), "available"), library);
    EXPECT_EQ(json.status, library ? 0 : 3);
    EXPECT_EQ(text.status, json.status);
    const std::string reason = member_string(object(parse_json(json.out).get()), "reason");
    EXPECT_EQ(text.out, name + (library ? ": available\n" : ": not available: " + reason + "\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, ActiveSetAgreement, ::testing::ValuesIn(active_set_rows()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                           return std::string(info.param.name);
                         });


// analytics and motion answer from the list of the set that their account names, also when
// ACTIVE_SET changes after every read: the library, with that set active, gives the same.
class PassAgreement : public Agreement {};

std::vector<Row> pass_rows() {
  std::vector<Row> rows;
  for (const Row &row : kRows)
    if (row.ask.empty() && !row.indexing && !row.unreadable) rows.push_back(row);
  return rows;
}

TEST_P(PassAgreement, AnalyticsAndMotionAnswerFromTheAccountsSet) {
  const Outcome analytics = run_in_tree({"--json", "analytics", "--pixels", "1000000"});
  const Outcome motion = run_in_tree({"--json", "motion"});
  ASSERT_EQ(analytics.status, 0) << analytics.err;
  ASSERT_EQ(motion.status, 0) << motion.err;
  const JsonNodePtr a = parse_json(analytics.out), m = parse_json(motion.out);
  for (JsonObject *doc : {object(a.get()), object(m.get())}) {
    SCOPED_TRACE(doc == object(a.get()) ? "analytics" : "motion");
    const int set = static_cast<int>(member_int(member_object(doc, "served"), "set"));
    int32_t value = set - 1;  // that set active, read as the library reads it
    scache_param p = {"ACTIVE_SET", sizeof value, &value, 1};
    scache_param *list[] = {&p, nullptr};
    ASSERT_EQ(write_group("RESOLUTIONS_IS0", list), 1);
    JsonObject *size = member_object(doc, "size");
    const std::string shown =
        std::to_string(member_int(size, "width")) + "x" + std::to_string(member_int(size, "height"));
    if (doc == object(a.get())) {
      int width = 0, height = 0;
      get_analytics_resolution_channel(&width, &height, 1000000, 1);
      EXPECT_EQ(shown, std::to_string(width) + "x" + std::to_string(height));
    } else {
      char *library = resolution_motion_detection_resolution();
      EXPECT_EQ(shown, library);
      free(library);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, PassAgreement, ::testing::ValuesIn(pass_rows()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                           return std::string(info.param.name);
                         });

// ---- Per-set queries: `--set N` answers what the library answers while set N serves.

struct SetRow {
  const char *name;
  const char *set2;     // the body of [ResolutionSet2] (Name=Asked added), over two capture modes
  const char *allowed;  // RESOLUTIONSET, or nullptr for no record
  bool loads;           // whether set 2 loads
  const char *cause;    // set 2 does not load: what the load's account gives as the reason
};

void PrintTo(const SetRow &row, std::ostream *os) { *os << row.name; }

class SetAgreement : public ToolTest, public ::testing::WithParamInterface<SetRow> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    copy_tree(data_dir());
    const SetRow &row = GetParam();
    write(kRC,
          "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=3\n"
          "MultiCaptureModesSupported=true\n"
          "[ResolutionSet1]\nName=First\nDefault=1920x1080;1600x1200\n"
          "Resolutions=3840x2160,1920x1080;2592x1944,1600x1200\nHiddenResolutions=;\n"
          "[ResolutionSet2]\nName=Asked\n" + std::string(row.set2) +
          "[ResolutionSet3]\nName=Third\nDefault=1280x720\n"
          "Resolutions=1280x720;1280x960\nHiddenResolutions=;\n");
    setenv("STATUSCACHE_DIR", cache().c_str(), 1);
    // Set 2 is every source's active set, so that the library's own queries follow it.
    for (const char *group : {"RESOLUTIONS_IS0", "RESOLUTIONS_IS1"}) {
      int32_t active = 1;
      scache_param p = {"ACTIVE_SET", sizeof active, &active, 1};
      scache_param *list[] = {&p, nullptr};
      ASSERT_EQ(write_group(group, list), 1);
    }
    if (row.allowed) {
      std::string allowed = row.allowed;
      scache_param p = {"RESOLUTIONSET", allowed.size() + 1, allowed.data(), 3};
      scache_param *list[] = {&p, nullptr};
      ASSERT_EQ(write_group("RESOLUTIONS_ALLOWED_SETS", list), 1);
    }
    ASSERT_TRUE(res::set_config_root(tree().c_str()));
  }
  void TearDown() override {
    libs_resolution_free();
    ToolTest::TearDown();
  }
  // The tool's JSON answer and exit status.
  std::pair<JsonNodePtr, int> json_of(std::vector<std::string> args) const {
    args.insert(args.begin(), "--json");
    const Outcome r = run_in_tree(args);
    return {parse_json(r.out), r.status};
  }
};

std::string name_of(const resolution_entry &e) { return e.name ? e.name : "none"; }
std::string name_of(JsonObject *entry) { return entry ? member_string(entry, "name") : "none"; }

TEST_P(SetAgreement, ASetAsksWhatTheQueryAnswersWhileTheSetServes) {
  const SetRow &row = GetParam();
  for (const char *channel : {"1", "2"}) {
    SCOPED_TRACE(std::string("channel ") + channel);
    const int ch = std::atoi(channel);
    const std::vector<std::string> asked = {"--set", "2", "-c", channel};
    const auto with = [&](const char *query) {
      std::vector<std::string> args = {query};
      args.insert(args.end(), asked.begin(), asked.end());
      return args;
    };
    // list and max: the same list as the library's, with or without the set's fallback.
    const auto [list, list_status] = json_of(with("list"));
    ASSERT_EQ(list_status, 0);
    EXPECT_EQ(member_bool(member_object(object(list.get()), "served"), "fallback"), !row.loads);
    std::string library, tool;
    for (const resolution_entry *e = get_resolution_list(ch); e && e->name; ++e)
      library += std::string(e->name) + (e->hidden ? "(hidden) " : " ");
    JsonArray *entries = member_array(object(list.get()), "entries");
    for (guint i = 0; entries && i < json_array_get_length(entries); ++i) {
      JsonObject *e = json_array_get_object_element(entries, i);
      tool += member_string(e, "name") + (member_bool(e, "hidden") ? "(hidden) " : " ");
    }
    EXPECT_EQ(tool, library);
    // The set's own list in the library (the fallback's when it does not load), in the text
    // too, and the cause of a fallback, in both.
    std::string by_set, text_names;
    for (const resolution_entry *e = get_resolution_list_r(2, ch); e && e->name; ++e)
      by_set += std::string(e->name) + " ";
    const Outcome list_text = run_in_tree({"--no-header", "list", "--set", "2", "-c", channel});
    for (const std::string &line : lines_of(list_text.out))
      if (!line.empty()) text_names += line.substr(0, line.find(' ')) + " ";
    EXPECT_EQ(text_names, by_set);
    const std::string reason =
        member_string(member_object(object(list.get()), "served"), "reason");
    if (!row.loads) {
      EXPECT_THAT(reason, HasSubstr(row.cause));
      EXPECT_THAT(run_in_tree(with("list")).out, HasSubstr(row.cause));
    }
    const auto [max, max_status] = json_of(with("max"));
    ASSERT_EQ(max_status, 0);
    EXPECT_EQ(name_of(member_object(object(max.get()), "entry")),
              name_of(get_resolution_list(ch)[0]));
    // max and max --visible: the library's sizes of the set, in both outputs.
    for (const bool visible : {false, true}) {
      guint32 width = 0, height = 0;
      if (visible)
        get_max_resolution_non_hidden_r(&width, &height, 2, ch);
      else
        get_max_resolution_r(&width, &height, 2, ch);
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      std::vector<std::string> args = {"max", "--set", "2", "-c", channel};
      if (visible) args.push_back("--visible");
      const auto [doc, status] = json_of(args);
      ASSERT_EQ(status, 0);
      JsonObject *shown = member_object(object(doc.get()), "size");
      EXPECT_EQ(std::to_string(member_int(shown, "width")) + "x" +
                    std::to_string(member_int(shown, "height")),
                size) << (visible ? "visible" : "any");
      args.insert(args.begin(), "--no-header");
      // The library's terminator (0x0) is no entry: the text says so.
      EXPECT_EQ(run_in_tree(args).out, (width == 0 ? "none" : size) + "\n")
          << (visible ? "visible" : "any");
    }

    // default: a set that does not load has no default; one that loads answers with the
    // library's default while it serves, and names the configured default beside it.
    const auto [def, def_status] = json_of(with("default"));
    const Outcome text = run_in_tree(with("default"));
    const Outcome bare = run_in_tree({"--no-header", "default", "--set", "2", "-c", channel});
    if (!row.loads) {
      EXPECT_EQ(def_status, 1);
      EXPECT_EQ(text.status, 1);
      EXPECT_THAT(member_string(object(def.get()), "error"), HasSubstr("no default"));
      continue;
    }
    ASSERT_EQ(def_status, 0) << text.err;
    const std::string answer = name_of(get_default_resolution(ch));
    EXPECT_EQ(name_of(member_object(object(def.get()), "entry")), answer);
    EXPECT_EQ(bare.out, answer + "\n");
    EXPECT_THAT(text.out, HasSubstr("\n" + answer + " "));
    const Outcome active = run_in_tree({"--no-header", "default", "-c", channel});
    EXPECT_EQ(active.out, bare.out) << "the active set 2 answers otherwise";
    gchar *configured = get_default_resolution_name_r(2, ch);
    EXPECT_EQ(member_string(object(def.get()), "name"), configured ? configured : "");
    if (!configured || !*configured)
      EXPECT_THAT(text.out, HasSubstr("(no Default configured for the capture mode)"));
    else if (answer != configured)
      EXPECT_THAT(text.out, HasSubstr("(configured: " + std::string(configured) + ")"));
    else
      EXPECT_THAT(text.out, Not(HasSubstr("configured")));
    g_free(configured);
  }
}

const SetRow kSetRows[] = {
    // name, [ResolutionSet2] body, RESOLUTIONSET, loads
    {"AsConfigured", "Default=1280x720;1280x960\nResolutions=1920x1080,1280x720;1280x960\n"
     "HiddenResolutions=;\n", nullptr, true, ""},
    {"LetterCase", "Default=1920X1080;1280X960\nResolutions=1920X1080,1280x720;1280x960\n"
     "HiddenResolutions=;\n", nullptr, true, ""},
    {"HiddenDefault", "Default=960x540;640x480\nResolutions=1920x1080;1280x960\n"
     "HiddenResolutions=960x540;640x480\n", nullptr, true, ""},
    {"AliasDefault", "Default=d1_pal;D1\nResolutions=1920x1080,720x576;720x576,640x480\n"
     "HiddenResolutions=;\n", nullptr, true, ""},
    {"UnknownDefault", "Default=1234x567;nothing\nResolutions=1920x1080,1280x720;1280x960\n"
     "HiddenResolutions=;\n", nullptr, true, ""},
    {"EmptyItemsRepeat", "Default=1280x720;\nResolutions=1920x1080,1280x720;\n"
     "HiddenResolutions=960x540;\n", nullptr, true, ""},
    {"FirstItemsEmpty", "Default=;1280x960\nResolutions=;1280x960\nHiddenResolutions=960x540;\n",
     nullptr, true, ""},
    {"OneDefaultForBothModes", "Default=1280x720\nResolutions=1920x1080,1280x720;1280x720,640x480\n"
     "HiddenResolutions=;\n", nullptr, true, ""},
    {"TooFewItems", "Default=1280x720;1280x960\nResolutions=1920x1080;1280x960\n"
     "HiddenResolutions=\n", nullptr, false, "rejected while loading"},
    {"TooManyDefaults", "Default=1280x720;1280x960;640x480\nResolutions=1920x1080;1280x960\n"
     "HiddenResolutions=;\n", nullptr, false, "rejected while loading"},
    {"NotAllowed", "Default=1280x720;1280x960\nResolutions=1920x1080,1280x720;1280x960\n"
     "HiddenResolutions=;\n", "1,3", false, "not allowed on this hardware"},
    {"IncompleteGroup", "Default=1280x720;1280x960\nResolutions=1920x1080,1280x720;1280x960\n",
     nullptr, false, "rejected while loading"},
    {"NameMissing", "Default=1280x720;1280x960\nResolutions=1920x1080,1280x720;1280x960\n"
     "HiddenResolutions=;\nName=\xff\n", nullptr, false, "rejected while loading"},
};

INSTANTIATE_TEST_SUITE_P(Tool, SetAgreement, ::testing::ValuesIn(kSetRows),
                         [](const ::testing::TestParamInfo<SetRow> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tooltest
