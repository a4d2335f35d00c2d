// SPDX-License-Identifier: MIT
// Shared records that the provisioning process did not write as the library reads them, or
// for image sources that the configuration does not count: resolutionctl names the record
// and what the library made of it, and says a failure only where a query is served otherwise.
#include <statuscache.h>

#include <cstdint>
#include <string>

#include <gmock/gmock.h>

#include "tool_util.h"

namespace tooltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Records : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    copy_tree(data_dir());
    setenv("STATUSCACHE_DIR", cache().c_str(), 1);
  }
  // Writes one integer parameter into a group, as another writer than the library might.
  static void write_integer(const char *group, const char *name, int32_t value) {
    scache_param p = {name, sizeof value, &value, 1};
    scache_param *list[] = {&p, nullptr};
    sc_create_group(group, 0, 0);
    ASSERT_EQ(sc_set_group(group, list, 2), 1);
  }
};

// RESOLUTIONSET stored as an integer: initialization takes its bytes for the allowed sets,
// which allow no set; the tool names the record, its type and those bytes instead of
// sending the user to a configuration that has no fault.
TEST_F(Records, AllowedSetsStoredAsAnIntegerAreNamed) {
  ASSERT_EQ(run_in_tree({"provision", "sets", "1,2"}).status, 0);
  write_integer("RESOLUTIONS_ALLOWED_SETS", "RESOLUTIONSET", 3);
  for (const char *command : {"max", "status"}) {
    SCOPED_TRACE(command);
    const Outcome r = run_in_tree({command});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("RESOLUTIONSET of RESOLUTIONS_ALLOWED_SETS is stored as the "
                                 "integer 3, not as a string"));
    EXPECT_THAT(r.err, HasSubstr("'\\x03' for the allowed sets"));
    EXPECT_THAT(r.err, Not(HasSubstr("names the reasons")));
    const Outcome j = run_in_tree({"--json", command});
    EXPECT_THAT(member_string(object(parse_json(j.out).get()), "error"),
                HasSubstr("stored as the integer 3"));
  }
  // Stored as the integer 0, its bytes are the empty value: every set loads, and status says
  // why the record is not what it seems.
  remove_status_cache();
  ASSERT_EQ(run_in_tree({"provision", "sets", "1,2"}).status, 0);
  write_integer("RESOLUTIONS_ALLOWED_SETS", "RESOLUTIONSET", 0);
  const Outcome status = run_in_tree({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("allowed sets:   unset (RESOLUTIONSET of "
                                    "RESOLUTIONS_ALLOWED_SETS is stored as the integer 0"));
}

}  // namespace
}  // namespace tooltest
