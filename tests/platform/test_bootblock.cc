// SPDX-License-Identifier: MIT
// bootblock_get: KEY=VALUE lines of the file named by BOOTBLOCK_FILE.

#include <bootblock.h>

#include "platform_test_util.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace platformtest {
namespace {

// Checks bootblock_get() against small files that each case writes itself. The fixture points
// BOOTBLOCK_FILE at a path in a private folder and does not create the file, so a case that never
// calls write() sees a missing one. Most checks go through lookup(), which copies the answer;
// those about errno, blocking or the lifetime of the returned pointer call bootblock_get()
// directly.
class BootblockTest : public ::testing::Test {
 protected:
  void write(const std::string &bytes) const {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the next lookup. Truncation drops the previous text.
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes;
  }
  const std::string &file() const { return file_; }

 private:
  // The order of these members matters: file_ is built from temp_, and env_ from file_.
  // Destruction runs backwards, so the variable is restored before the folder is removed.
  TempDir temp_;
  std::string file_ = temp_.sub("bootblock.conf");
  ScopedEnv env_{"BOOTBLOCK_FILE", file_};
};

std::optional<std::string> lookup(const char *key) {
  const char *value = bootblock_get(key);
  // Keeps a missing key (nullopt) apart from a key with an empty value (""), which the table below
  // tells apart.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

TEST_F(BootblockTest, LooksUpKeysByteForByte) {
  const struct {
    const char *label;
    std::string text;
    const char *key;
    std::optional<std::string> expected;
  } cases[] = {
      {"key found", "A=1\nHWID=abc\nB=2\n", "HWID", "abc"},
      {"empty value", "HWID=\n", "HWID", ""},
      {"'=' inside the value", "HWID=a=b=\n", "HWID", "a=b="},
      {"CR LF ends a line", "HWID=VC4100-MINI\r\nB=2\r\n", "HWID", "VC4100-MINI"},
      {"CR LF on a later line", "A=1\r\nHWID=abc\r\n", "HWID", "abc"},
      {"CR at the end of the file", "HWID=abc\r", "HWID", "abc"},
      {"only one CR ends the line", "HWID=abc\r\r\n", "HWID", "abc\r"},
      {"CR inside the value kept", "HWID=a\rb\n", "HWID", "a\rb"},
      {"CR LF ends an empty value", "HWID=\r\n", "HWID", ""},
      {"blanks kept", "HWID= a b \n", "HWID", " a b "},
      {"last line without line feed", "A=1\nHWID=last", "HWID", "last"},
      {"only line without line feed", "HWID=x", "HWID", "x"},
      {"first of repeated keys", "HWID=first\nHWID=second\n", "HWID", "first"},
      {"lines without '=' ignored", "# comment\nHWID\n\nHWID=z\n", "HWID", "z"},
      {"empty lines around", "\n\nHWID=y\n\n", "HWID", "y"},
      {"missing key", "A=1\nB=2\n", "HWID", std::nullopt},
      {"key is a prefix of a line's key", "HWIDX=1\n", "HWID", std::nullopt},
      {"line's key is a prefix of the key", "HW=1\n", "HWID", std::nullopt},
      {"prefix before the real key", "HWIDX=1\nHWID=2\n", "HWID", "2"},
      {"letter case differs", "hwid=1\n", "HWID", std::nullopt},
      {"blank before '='", "HWID =1\n", "HWID", std::nullopt},
      {"blank before the key", " HWID=1\n", "HWID", std::nullopt},
      {"key inside a value", "A=HWID=1\n", "HWID", std::nullopt},
      {"key holding '=' never matches", "A=B=C\n", "A=B", std::nullopt},
      {"empty key", "=v\n", "", "v"},
      {"empty file", "", "HWID", std::nullopt},
      {"long value", "HWID=" + std::string(10000, 'v') + "\n", "HWID", std::string(10000, 'v')},
      {"byte-order mark before the first key", "\xEF\xBB\xBFHWID=abc\n", "HWID", "abc"},
      {"byte-order mark and CR LF", "\xEF\xBB\xBF" "A=1\r\nHWID=abc\r\n", "HWID", "abc"},
      {"a mark later on is a byte of the key", "A=1\n\xEF\xBB\xBFHWID=abc\n", "HWID",
       std::nullopt},
      {"only a mark", "\xEF\xBB\xBF", "HWID", std::nullopt},
      {"part of a mark", "\xEF\xBBHWID=abc\n", "HWID", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    write(c.text);
    EXPECT_EQ(c.expected, lookup(c.key));
  }
}

TEST_F(BootblockTest, MissingFileOrKeyYieldsNull) {
  errno = 0;
  EXPECT_EQ(nullptr, bootblock_get("HWID"));
  EXPECT_EQ(ENOENT, errno);
  write("A=1\n");
  // Cleared again so that the ENOENT left by the missing file cannot satisfy the check for a
  // missing key.
  errno = 0;
  EXPECT_EQ(nullptr, bootblock_get("HWID"));
  EXPECT_EQ(ENOENT, errno);
  errno = 0;
  EXPECT_EQ(nullptr, bootblock_get(nullptr));
  EXPECT_EQ(EINVAL, errno);
  // Replaces the fixture's path until the test ends. Key A exists in the fixture's file, so null
  // here shows that the new path is used.
  const ScopedEnv env("BOOTBLOCK_FILE", file() + ".missing");
  EXPECT_EQ(nullptr, bootblock_get("A"));
}

// A FIFO would block the open (and a read) until a writer comes, a device yields endless
// bytes: neither is a file of values. Each lookup runs in a child that a timer ends, so a
// lookup that blocks fails the case instead of hanging the test.
TEST_F(BootblockTest, AnythingButARegularFileCountsAsMissing) {
  const TempDir dir;
  const std::string fifo = dir.sub("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const struct {
    const char *label;
    std::string path;
  } cases[] = {
      {"FIFO", fifo},
      {"directory", dir.path()},
      {"character device", "/dev/zero"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const ScopedEnv env("BOOTBLOCK_FILE", c.path);
    const pid_t child = spawn([] {
      // A lookup still blocked after 5 seconds is ended by SIGALRM (14); wait_for() then gives 128
      // + 14 = 142, not 0.
      alarm(5);
      errno = 0;
      const char *value = bootblock_get("HWID");
      // errno is judged inside the child, because the parent has its own copy and sees only the
      // exit status.
      return value == nullptr && errno == ENOENT ? 0 : 1;
    });
    EXPECT_EQ(0, wait_for(child));
  }
}

TEST_F(BootblockTest, TheFileIsReadOnEveryCall) {
  write("HWID=one\n");
  EXPECT_EQ("one", lookup("HWID"));
  write("HWID=two\n");
  EXPECT_EQ("two", lookup("HWID"));
  std::remove(file().c_str());
  EXPECT_EQ(std::nullopt, lookup("HWID"));
}

TEST_F(BootblockTest, AValueStaysValidWhileOtherThreadsCall) {
  write("HWID=mine\nOTHER=" + std::string(200, 'o') + "\n");
  // Kept as the raw pointer: lookup() would copy the text and the check at the end would prove
  // nothing about the pointer.
  const char *mine = bootblock_get("HWID");
  ASSERT_NE(nullptr, mine);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      // Each thread alternates the keys, 50 lookups of each, so values of 200 and 4 characters are
      // returned while mine is held.
      for (int n = 0; n < 100; ++n) bootblock_get(n % 2 == 0 ? "OTHER" : "HWID");
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_STREQ("mine", mine);
}

}  // namespace
}  // namespace platformtest
