// SPDX-License-Identifier: MIT
// What sc_get_group, sc_set_group and sc_create_group read, write, count and report.

#include "platform_test_util.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platformtest {
namespace {

// Fills each read buffer before the call. No value read back against it contains this byte, so a
// changed byte past the value is a write that should not have happened.
constexpr unsigned char kCanary = 0xa5;
constexpr std::size_t kGuard = 16;
// Four different bytes, so a copy that is cut short, shifted or reordered cannot compare equal.
constexpr std::int32_t kIntValue = 0x12345678;

// v is the function's own copy, so taking its address is fine. The explicit length keeps zero
// bytes, which an int such as 7 has three of.
std::string int_bytes(std::int32_t v) { return std::string(reinterpret_cast<char *>(&v), 4); }
// The terminating NUL counts as part of the value: "hello" gives 6 bytes and "" gives 1. No stored
// value is therefore zero bytes long, which leaves an empty expected string free to mean "nothing
// there".
std::string string_bytes(const char *s) { return std::string(s, std::strlen(s) + 1); }

class ContractTest : public StoreTest {
 protected:
  // The tests rely on exactly these three parameters. A failed ASSERT here keeps the test body
  // from running on a half-made group.
  void SetUp() override {
    ASSERT_EQ(0, create_group("G"));
    ASSERT_EQ(1, put_int("G", "int", kIntValue));
    ASSERT_EQ(1, put_string("G", "str", "hello"));
    ASSERT_EQ(1, put_string("G", "empty", ""));
  }
};

struct ReadCase {
  const char *label;
  const char *param;
  int type;
  // The size told to the call; the real buffer is kGuard bytes longer.
  std::size_t size;
  std::string expected;  // bytes a read writes; empty: not read
  int error;             // errno when not read
};

TEST_F(ContractTest, ReadHonoursTypeAndSizeAndWritesNothingBeyondTheValue) {
  const std::vector<ReadCase> cases = {
      {"int as any", "int", 0, 4, int_bytes(kIntValue), 0},
      {"int as int", "int", 1, 4, int_bytes(kIntValue), 0},
      {"int into a larger buffer", "int", 0, 9, int_bytes(kIntValue), 0},
      {"int into 3 bytes", "int", 1, 3, "", ERANGE},
      {"int as any into 3 bytes", "int", 0, 3, "", ERANGE},
      {"int into 0 bytes", "int", 0, 0, "", ERANGE},
      {"int as string", "int", 3, 16, "", EINVAL},
      {"int as unknown type 2", "int", 2, 4, "", EINVAL},
      {"int as negative type", "int", -1, 4, "", EINVAL},
      {"string as any", "str", 0, 6, string_bytes("hello"), 0},
      {"string as string, exact size", "str", 3, 6, string_bytes("hello"), 0},
      {"string into a larger buffer", "str", 3, 64, string_bytes("hello"), 0},
      {"string without room for its NUL", "str", 3, 5, "", ERANGE},
      {"string as any without room for its NUL", "str", 0, 5, "", ERANGE},
      {"string as int", "str", 1, 64, "", EINVAL},
      {"empty string into 1 byte", "empty", 3, 1, std::string(1, '\0'), 0},
      {"empty string into 0 bytes", "empty", 0, 0, "", ERANGE},
      {"missing parameter", "nope", 0, 8, "", ENOENT},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.label);
    // The guard also keeps the pointer non-null when c.size is 0, so those cases test the size
    // alone and not a null buffer.
    std::vector<unsigned char> buffer(c.size + kGuard, kCanary);
    Params params;
    params.add(c.param, c.type, buffer.data(), c.size);
    // Cleared before each call, so an error left by an earlier case cannot satisfy the check
    // below.
    errno = 0;
    const int count = sc_get_group("G", params.get(), 0);
    const bool read = !c.expected.empty();
    EXPECT_EQ(read ? 1 : 0, count);
    if (!read) {
      EXPECT_EQ(c.error, errno);
    }
    const std::string written(buffer.begin(), buffer.begin() + c.expected.size());
    EXPECT_EQ(c.expected, written);
    // Starts right after the value. For an int read into 9 bytes the buffer has 25, and bytes 4 to
    // 24 must be untouched. When nothing was read, expected is empty and the whole buffer is
    // checked.
    for (std::size_t i = c.expected.size(); i < buffer.size(); ++i) {
      ASSERT_EQ(kCanary, buffer[i]) << "byte " << i << " changed";
    }
  }
}

TEST_F(ContractTest, ReadCountsWhatItReadAndReportsTheFirstParameterLeftOut) {
  std::int32_t number = 0;
  char text[16] = {};
  char small[2] = {'x', 'y'};
  std::int32_t untouched = -7;
  Params params;
  // Two entries fail for different reasons: "nope" does not exist (ENOENT), and the last has 2
  // bytes where "hello" needs 6 (ERANGE). "str" sits between them, to show that reading goes on
  // after a failure.
  params.add("int", 0, &number, sizeof number)
      .add("nope", 0, &untouched, sizeof untouched)
      .add("str", 3, text, sizeof text)
      .add("str", 3, small, sizeof small);
  errno = 0;
  EXPECT_EQ(2, sc_get_group("G", params.get(), 0));
  // The later ERANGE must not replace the error of the first entry left out.
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(kIntValue, number);
  EXPECT_STREQ("hello", text);
  EXPECT_EQ(-7, untouched);
  EXPECT_EQ('x', small[0]);
}

TEST_F(ContractTest, MissingGroupIsEnoentAndAnEmptyListCountsZero) {
  std::int32_t value = -7;
  Params params;
  params.add("int", 0, &value, sizeof value);
  errno = 0;
  EXPECT_EQ(-1, sc_get_group("OTHER", params.get(), 0));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(-7, value);

  Params none;
  EXPECT_EQ(0, sc_get_group("G", none.get(), 0));
  EXPECT_EQ(0, sc_set_group("G", none.get(), 2));
  errno = 0;
  // With no parameters to look up, the result still tells a missing group (-1) from an existing
  // one (0). Other tests here use this as a probe for whether a group exists.
  EXPECT_EQ(-1, sc_get_group("OTHER", none.get(), 0));
  EXPECT_EQ(ENOENT, errno);
}

struct WriteCase {
  const char *label;
  const char *param;  // "p" holds the int 7 before each case; "q" does not exist
  int flags;
  int type;
  std::string data;   // bytes of the caller's buffer
  std::size_t size;   // size passed, at most data.size()
  bool null_data;
  int error;          // 0: written; else errno and the parameter keeps its state
  std::string stored; // bytes a read with type 0 finds afterwards; empty: missing
  // Looked at only when stored is not empty.
  int stored_type;
};

TEST_F(ContractTest, WriteHonoursTypeSizeAndCreateFlag) {
  const std::string seven = int_bytes(7);
  const std::string answer = int_bytes(42);
  const std::vector<WriteCase> cases = {
      {"int over an existing parameter", "p", 0, 1, answer, 4, false, 0, answer, 1},
      {"int to a new parameter without creating", "q", 0, 1, answer, 4, false, ENOENT, "", 0},
      {"int to a new parameter, flag bit 1 only", "q", 1, 1, answer, 4, false, ENOENT, "", 0},
      {"int to a new parameter with flags 2", "q", 2, 1, answer, 4, false, 0, answer, 1},
      {"int to a new parameter with flags 3", "q", 3, 1, answer, 4, false, 0, answer, 1},
      {"int from 3 bytes", "p", 0, 1, answer, 3, false, ERANGE, seven, 1},
      {"int from 8 bytes keeps the first 4", "p", 0, 1, answer + "junk", 8, false, 0, answer, 1},
      {"int from NULL data", "p", 2, 1, answer, 4, true, EINVAL, seven, 1},
      {"type 0 cannot be written", "p", 2, 0, answer, 4, false, EINVAL, seven, 1},
      {"unknown type 2 cannot be written", "p", 2, 2, answer, 4, false, EINVAL, seven, 1},
      {"string over an int without creating keeps the int", "p", 0, 3, string_bytes("abc"), 4,
       false, EINVAL, seven, 1},
      {"string replaces an int with flags 2", "p", 2, 3, string_bytes("abc"), 4, false, 0,
       string_bytes("abc"), 3},
      {"string ends at its NUL", "q", 2, 3, std::string("ab\0junk", 8), 8, false, 0,
       string_bytes("ab"), 3},
      {"string without NUL ends at size", "q", 2, 3, "abcdef", 3, false, 0,
       string_bytes("abc"), 3},
      {"empty string", "q", 2, 3, std::string(1, '\0'), 1, false, 0, std::string(1, '\0'),
       3},
  };
  int n = 0;
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string group = "W" + std::to_string(n++);
    ASSERT_EQ(0, create_group(group.c_str()));
    ASSERT_EQ(1, put_int(group.c_str(), "p", 7));

    std::string data = c.data;
    Params params;
    params.add(c.param, c.type, c.null_data ? nullptr : data.data(), c.size);
    errno = 0;
    const int written = sc_set_group(group.c_str(), params.get(), c.flags);
    EXPECT_EQ(c.error == 0 ? 1 : 0, written);
    if (c.error != 0) {
      EXPECT_EQ(c.error, errno);
    }

    std::vector<char> back(64, 0);
    Params read;
    read.add(c.param, 0, back.data(), back.size());
    const int found = sc_get_group(group.c_str(), read.get(), 0);
    if (c.stored.empty()) {
      EXPECT_EQ(0, found);
      continue;
    }
    ASSERT_EQ(1, found);
    EXPECT_EQ(c.stored, std::string(back.data(), c.stored.size()));
    EXPECT_EQ(c.stored_type == 1, get_int(group.c_str(), c.param, 1).has_value());
    EXPECT_EQ(c.stored_type == 3, get_string(group.c_str(), c.param, 64, 3).has_value());
  }
}

TEST_F(ContractTest, WriteCountsWhatItWroteAndReportsTheFirstParameterLeftOut) {
  std::int32_t one = 1, two = 2, three = 3;
  char text[] = "new";
  Params params;
  // "missing" fails with ENOENT because flags 0 does not create, and "empty" fails with ERANGE
  // because an int needs 4 bytes and gets 2. The other two are written, hence a count of 2 with
  // the first error kept.
  params.add("int", 1, &one, 4)
      .add("missing", 1, &two, 4)
      .add("str", 3, text, sizeof text)
      .add("empty", 1, &three, 2);
  errno = 0;
  EXPECT_EQ(2, sc_set_group("G", params.get(), 0));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(1, get_int("G", "int"));
  EXPECT_EQ("new", get_string("G", "str"));
  EXPECT_EQ(std::nullopt, get_int("G", "missing", 0));
  // The refused int leaves both the old value and its string type in place.
  EXPECT_EQ("", get_string("G", "empty"));
}

// A write names each parameter once: of a name given twice, the first is written and the
// others are left out, new or not. A read fills every buffer of a name.
TEST_F(ContractTest, ANameGivenTwiceIsWrittenOnceAndReadIntoEveryBuffer) {
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "old", 7));
  for (const char *name : {"new", "old"}) {
    SCOPED_TRACE(name);
    std::int32_t first = 1, second = 2;
    Params params;
    params.add(name, 1, &first, 4).add(name, 1, &second, 4);
    errno = 0;
    EXPECT_EQ(1, sc_set_group("G", params.get(), 2));
    EXPECT_EQ(EINVAL, errno);
    std::int32_t a = 0, b = 0;
    Params read;
    read.add(name, 1, &a, 4).add(name, 0, &b, 4);
    EXPECT_EQ(2, sc_get_group("G", read.get(), 0));
    EXPECT_EQ(1, a);
    EXPECT_EQ(1, b);
  }
}

TEST_F(ContractTest, WritingToAMissingGroupFailsAndCreatesNothing) {
  // Flag 2 creates parameters, not groups, so both values must fail alike.
  for (int flags : {0, 2}) {
    SCOPED_TRACE(flags);
    errno = 0;
    EXPECT_EQ(-1, put_int("OTHER", "p", 1, flags));
    EXPECT_EQ(ENOENT, errno);
    Params none;
    EXPECT_EQ(-1, sc_get_group("OTHER", none.get(), 0));
  }
}

TEST_F(ContractTest, CreatingAGroupAgainSucceedsAndKeepsItsParameters) {
  // For a group that already exists, neither a zero or negative size nor unusual flags may cause
  // an error or clear its parameters.
  const struct {
    int size;
    int flags;
  } calls[] = {{100, 0}, {0, 2}, {-5, 12345}};
  for (const auto &call : calls) {
    EXPECT_EQ(0, sc_create_group("G", call.size, call.flags));
    EXPECT_EQ(kIntValue, get_int("G", "int"));
    EXPECT_EQ("hello", get_string("G", "str"));
  }
  EXPECT_EQ(0, sc_create_group("NEW", 100, 0));
  Params none;
  // 0 rather than -1 shows that the group exists; the next check shows that it starts without the
  // parameters of "G".
  EXPECT_EQ(0, sc_get_group("NEW", none.get(), 0));
  EXPECT_EQ(std::nullopt, get_int("NEW", "int", 0));
}

TEST_F(ContractTest, GroupsKeepTheirOwnParameters) {
  // A group whose name is a prefix of another's, and parameters of equal names.
  ASSERT_EQ(0, create_group("GG"));
  ASSERT_EQ(1, put_int("GG", "int", 99));
  EXPECT_EQ(kIntValue, get_int("G", "int"));
  EXPECT_EQ(99, get_int("GG", "int"));
  // "str" exists only in "G", so finding it here would mean that the lookup crossed from one group
  // into the other.
  EXPECT_EQ(std::nullopt, get_string("GG", "str", 64, 0));
}

}  // namespace
}  // namespace platformtest
