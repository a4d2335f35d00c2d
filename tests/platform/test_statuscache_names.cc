// SPDX-License-Identifier: MIT
// Group and parameter names: hostile ones are refused cleanly and never reach the file
// system; unusual but valid ones work.

#include "platform_test_util.h"

#include <cerrno>
#include <string>
#include <vector>

namespace platformtest {
namespace {

// Drives the status cache's C calls with bad, null and odd names and checks both the answers and
// the store. A table of names that must be refused feeds a helper that tries each one as a group
// and as a parameter. One test runs that helper before any store exists and again over a filled
// one, comparing the folder tree around it. The others pass null pointers, then names at the edge
// of what is accepted.
const std::vector<std::string> &hostile_names() {
  static const std::vector<std::string> names = {
      "",
      "a/b",
      "/etc/passwd",
      "..",
      "../escape",
      "../../escape",
      "a..b",
      "trailing/",
      std::string(256, 'n'),
      std::string(4096, 'n'),
      "tab\there",
      "line\nfeed",
      "\x01",
      "del\x7f",
      "caf\xc3\xa9",
      "\xff\xfe",
  };
  return names;
}

// Calls every function with name as the group and as a parameter; all must fail with
// EINVAL.
void expect_refused(const std::string &name) {
  std::int32_t value = 1;
  const char *n = name.c_str();
  Params as_param;
  as_param.add(n, 1, &value, sizeof value);
  Params valid;
  valid.add("P", 1, &value, sizeof value);

  struct Call {
    const char *label;
    int result;
  };
  std::vector<Call> calls;
  auto call = [&](const char *label, int result) {
    calls.push_back({label, result == -1 && errno == EINVAL ? 0 : result});
    // The sc_ call is an argument, so it has finished and set errno before this body runs.
    // Clearing errno here keeps one call's EINVAL from being credited to the next.
    errno = 0;
  };
  errno = 0;
  call("create group", sc_create_group(n, 100, 0));
  call("set group", sc_set_group(n, valid.get(), 2));
  call("get group", sc_get_group(n, valid.get(), 0));
  // On the first pass group G does not exist, yet EINVAL is expected, so a bad parameter name has
  // to be noticed before the missing group.
  call("set parameter", sc_set_group("G", as_param.get(), 2));
  call("get parameter", sc_get_group("G", as_param.get(), 0));
  for (const Call &c : calls) EXPECT_EQ(0, c.result) << c.label << " was not refused";
}

class NamesTest : public StoreTest {};

TEST_F(NamesTest, HostileNamesAreRefusedAndTouchNothing) {
  // Before the store exists: nothing at all may appear.
  for (const std::string &name : hostile_names()) {
    SCOPED_TRACE(name);
    expect_refused(name);
  }
  EXPECT_TRUE(list_tree(root()).empty());

  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "P", 7));
  const auto before = list_tree(root());
  for (const std::string &name : hostile_names()) {
    SCOPED_TRACE(name);
    expect_refused(name);
  }
  EXPECT_EQ(before, list_tree(root()));
  // The tree lists paths, not contents, so the stored value is checked separately.
  EXPECT_EQ(7, get_int("G", "P"));
}

TEST_F(NamesTest, NullArgumentsAreRefused) {
  std::int32_t value = 1;
  Params valid;
  valid.add("P", 1, &value, sizeof value);
  Params unnamed;
  // The valid entry comes first, so a set that stored entries as it went would already have
  // written P on reaching the null name.
  unnamed.add("P", 1, &value, sizeof value).add(nullptr, 1, &value, sizeof value);
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, sc_set_group("G", valid.get(), 2));

  const struct {
    const char *label;
    std::function<int()> call;
  } calls[] = {
      {"create NULL group", [] { return sc_create_group(nullptr, 100, 0); }},
      {"get NULL group", [&] { return sc_get_group(nullptr, valid.get(), 0); }},
      {"set NULL group", [&] { return sc_set_group(nullptr, valid.get(), 2); }},
      {"get NULL list", [] { return sc_get_group("G", nullptr, 0); }},
      {"set NULL list", [] { return sc_set_group("G", nullptr, 2); }},
      {"get NULL name", [&] { return sc_get_group("G", unnamed.get(), 0); }},
      {"set NULL name", [&] { return sc_set_group("G", unnamed.get(), 2); }},
  };
  for (const auto &c : calls) {
    SCOPED_TRACE(c.label);
    errno = 0;
    EXPECT_EQ(-1, c.call());
    EXPECT_EQ(EINVAL, errno);
  }
  // A refused list writes none of its valid entries either.
  value = 2;
  // The refused set in the loop carried 1, which P already held, so a partial write would not have
  // shown. With 2 it does.
  sc_set_group("G", unnamed.get(), 2);
  EXPECT_EQ(1, get_int("G", "P"));
}

TEST_F(NamesTest, UnusualValidNamesWork) {
  // These sit just inside the limits: 255 characters pass where 256 are refused, and "a.b" passes
  // where "a..b" is refused.
  const std::vector<std::string> names = {
      "x", ".", "a.b", ".hidden", "with space", " ", "~!@#$%^&*()_+={}[]|\\:;\"'<>,?",
      std::string(255, 'g'),
  };
  int n = 0;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const char *group = name.c_str();
    ASSERT_EQ(0, create_group(group));
    EXPECT_EQ(1, put_int(group, group, n));
    EXPECT_EQ(1, put_int(group, "other", -n));
    EXPECT_EQ(n, get_int(group, group));
    EXPECT_EQ(-n, get_int(group, "other"));
    ++n;
  }
  // Every group kept its own values.
  n = 0;
  // Reading back after all the writes exposes two names sharing one group: if "." landed on "x",
  // "x" would read 1 instead of 0.
  for (const std::string &name : names) EXPECT_EQ(n++, get_int(name.c_str(), name.c_str()));
}

}  // namespace
}  // namespace platformtest
