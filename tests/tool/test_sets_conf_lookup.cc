// SPDX-License-Identifier: MIT
// sets.conf as the device looks it up, and as resolutionctl tells it: over files whose entry
// lies inside, at and past the 1021 bytes read (with and without a byte-order mark, which
// counts among them), on a line beginning with '#', after a NUL, with CR LF line ends or
// repeated, the device's own provisioning runs in this process, and `provision allowed` and
// `check` run as processes on the same tree. Both must tell what the device did: the
// value `provision allowed` stores is the device's, and the linter finds the entry where
// the device found it, cut where the device cut it, and not at all where the device did not.
#include <resolution.h>
#include <statuscache.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "common/log.h"
#include "common/paths.h"
#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;

constexpr size_t kWindow = 1021;
const std::string kMark = "\xEF\xBB\xBF";

// A comment line of exactly `length` bytes, line feed included.
std::string filler(size_t length) { return "#" + std::string(length - 2, 'c') + "\n"; }

// sets.conf is prefix, then the entry "<identity>=<value>", then suffix.
struct Row {
  const char *label;
  std::string prefix;
  std::string identity;
  std::string value;
  std::string suffix;
  friend std::ostream &operator<<(std::ostream &os, const Row &r) { return os << r.label; }
};

// The info line of the device's provisioning: whether it found an entry.
std::vector<std::string> g_info;
void capture(int priority, const char *message) {
  if (priority == LOG_INFO) g_info.emplace_back(message);
}

// The device's verdict.
struct Device {
  bool found = false;
  std::string value;  // RESOLUTIONSET as stored
};

// One finding of the linter on sets.conf.
struct Finding {
  int line;
  std::string code;
  std::string message;
};

class SetsConfLookup : public ToolTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const Row &row = GetParam();
    copy_tree(data_dir());
    write(kSC, file());
    set_hardware_identity(row.identity);
  }
  void TearDown() override {
    res::set_log_sink(nullptr);
    res::set_config_root(nullptr);
    ToolTest::TearDown();
  }

  std::string file() const {
    const Row &row = GetParam();
    return row.prefix + row.identity + "=" + row.value + row.suffix;
  }
  // The entry's line in the file.
  int entry_line() const {
    const std::string &prefix = GetParam().prefix;
    return 1 + static_cast<int>(std::count(prefix.begin(), prefix.end(), '\n'));
  }

  // The exported provisioning function on the same tree, status cache and identity.
  Device device() {
    const std::string base = cache().substr(0, cache().rfind('/'));
    setenv("STATUSCACHE_DIR", cache().c_str(), 1);
    setenv("BOOTBLOCK_FILE", (base + "/bootblock.conf").c_str(), 1);
    EXPECT_TRUE(res::set_config_root(tree().c_str()));
    g_info.clear();
    res::set_log_sink(capture);
    libs_resolution_fill_allowed_resolution_sets_cache();
    Device d;
    char value[2048] = {};
    scache_param param = {"RESOLUTIONSET", sizeof value - 1, value, 3};
    scache_param *list[] = {&param, nullptr};
    EXPECT_EQ(sc_get_group("RESOLUTIONS_ALLOWED_SETS", list, 0), 1);
    d.value = value;
    EXPECT_EQ(g_info.size(), 1u);
    d.found = !g_info.empty() && g_info[0].rfind("Allowed resolution sets: ", 0) == 0;
    return d;
  }

  std::vector<Finding> lint() const {
    const Outcome r = run_in_tree({"--json", "check"});
    EXPECT_TRUE(r.exited);
    std::vector<Finding> findings;
    JsonNodePtr doc = parse_json(r.out);
    JsonObject *o = object(doc.get());
    if (o == nullptr) return findings;
    JsonArray *all = member_array(o, "findings");
    for (guint i = 0; all && i < json_array_get_length(all); ++i) {
      JsonObject *f = json_array_get_object_element(all, i);
      if (member_string(f, "file").find("sets.conf") == std::string::npos) continue;
      findings.push_back({static_cast<int>(member_int(f, "line")), member_string(f, "code"),
                          member_string(f, "message")});
    }
    return findings;
  }
};

const Finding *find(const std::vector<Finding> &findings, int line,
                    const std::vector<std::string> &codes) {
  for (const Finding &f : findings)
    if (f.line == line && std::find(codes.begin(), codes.end(), f.code) != codes.end()) return &f;
  return nullptr;
}

std::string dump(const std::vector<Finding> &findings) {
  std::string out;
  for (const Finding &f : findings)
    out += std::to_string(f.line) + " " + f.code + ": " + f.message + "\n";
  return out;
}

TEST_P(SetsConfLookup, ProvisionAndTheLinterTellWhatTheDeviceFound) {
  const Row &row = GetParam();
  const Device d = device();

  // provision allowed stores what the device stores.
  const Outcome provision = run_in_tree({"--json", "provision", "allowed"});
  JsonNodePtr doc = parse_json(provision.out);
  JsonObject *o = object(doc.get());
  ASSERT_NE(o, nullptr) << provision.err;
  EXPECT_EQ(member_string(o, "allowed_sets_value"), d.value);
  if (d.found) {
    EXPECT_EQ(member_int(o, "sets_conf_line"), entry_line());
  } else {
    EXPECT_TRUE(member_is_null(o, "sets_conf_line"));
  }
  if (d.value.find('\r') != std::string::npos) {
    EXPECT_THAT(member_string(o, "value_error"), HasSubstr("CR LF"));
  }

  const std::vector<Finding> findings = lint();
  const int line = entry_line();
  const Finding *limit = find(findings, line, {"past-limit", "long-identity"});
  const Finding *cut = find(findings, line, {"cut-entry"});
  if (!d.found) {
    // Not found: past the window, an identity too long, or behind a NUL that ends the text.
    const bool behind_nul =
        std::any_of(findings.begin(), findings.end(),
                    [&](const Finding &f) { return f.code == "nul-byte" && f.line <= line; });
    EXPECT_TRUE(limit != nullptr || behind_nul) << dump(findings);
    EXPECT_EQ(cut, nullptr) << dump(findings);
    return;
  }
  EXPECT_EQ(limit, nullptr) << dump(findings);
  EXPECT_EQ(find(findings, line, {"duplicate-identity"}), nullptr) << dump(findings);
  if (d.value != row.value) {
    ASSERT_NE(cut, nullptr) << dump(findings);
    EXPECT_THAT(cut->message, HasSubstr("reads as '" + d.value + "'"));
  } else {
    EXPECT_EQ(cut, nullptr) << dump(findings);
  }
  if (row.identity[0] == '#') {
    const Finding *entry = find(findings, line, {"comment-entry"});
    ASSERT_NE(entry, nullptr) << dump(findings);
    EXPECT_THAT(entry->message, HasSubstr("allowing '" + d.value + "'"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetsConfLookup,
    ::testing::Values(
        Row{"Inside", "# devices\nxyz=2\n", "VC4200-DUAL", "1,2", "\n"},
        Row{"PastTheWindow", filler(kWindow), "VC4200-DUAL", "1", "\n"},
        Row{"StartsAtTheLastByte", filler(kWindow - 1), "VC4200-DUAL", "1", "\n"},
        Row{"EqualsIsTheLastByte", filler(kWindow - 5), "HW-A", "12", "\n"},
        Row{"CutByTheWindow", filler(kWindow - 6), "HW-A", "12", "\n"},
        Row{"EndsAtTheWindow", filler(kWindow - 7), "HW-A", "12", "\nxyz=1\n"},
        Row{"MarkThenEndsAtTheWindow", kMark + filler(kWindow - 3 - 7), "HW-A", "12", "\n"},
        Row{"MarkThenCutByTheWindow", kMark + filler(kWindow - 3 - 6), "HW-A", "12", "\n"},
        Row{"MarkBeforeTheEntry", kMark, "VC4200-DUAL", "1", "\n"},
        Row{"HashLine", "# devices\n", "#HW-A", "1", "\n"},
        Row{"CrLf", "xyz=1\r\n", "VC4200-DUAL", "1,2\r", "\n"},
        Row{"RepeatedLater", "", "VC4200-DUAL", "2", "\nVC4200-DUAL=1\n"},
        Row{"BehindANul", std::string("x=1\n\0", 5), "VC4200-DUAL", "1", "\n"},
        Row{"IdentityTooLong", "", "VC4200-DUAL-IR-XYZ", "1", "\n"}),
    [](const auto &info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tooltest
