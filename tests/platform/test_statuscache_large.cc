// SPDX-License-Identifier: MIT
// What a read of a large group costs in memory: at most the group file's size and a little
// more, however many records the file holds, so that many readers of one group fit on a
// small board. Each case runs in a child process with a limit on its data memory.

#include "platform_test_util.h"

#include <fstream>
#include <malloc.h>
#include <sstream>

namespace platformtest {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SCTEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SCTEST_SANITIZED 1
#endif
#endif

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The process's data memory (VmData), the amount RLIMIT_DATA limits, in bytes.
std::size_t data_memory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmData:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

// Three-letter names, as many as fill a group of 1 MiB with empty strings.
std::vector<std::string> small_names(std::size_t count) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t base = sizeof kLetters - 1;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back({kLetters[i % base], kLetters[i / base % base], kLetters[i / base / base]});
  }
  return names;
}

class LargeGroupTest : public StoreTest {
 protected:
  // Fills the group BIG with empty strings up to nearly its limit of 1 MiB, from a child:
  // this process's heap stays small, so that what the readers' child allocates is new memory.
  void SetUp() override {
    constexpr std::size_t kCount = 116000;
    const std::vector<std::string> names = small_names(kCount);
    asked_ = {names.front(), names[kCount / 2], names.back()};
    ASSERT_EQ(0, wait_for(spawn([] {
      const std::vector<std::string> all = small_names(kCount);
      std::vector<char> empty(1, '\0');
      Params params;
      for (const std::string &name : all) params.add(name.c_str(), 3, empty.data(), 1);
      if (create_group("BIG") != 0) return 1;
      return sc_set_group("BIG", params.get(), 2) == static_cast<int>(kCount) ? 0 : 2;
    })));
    struct stat st;
    ASSERT_EQ(0, stat((store() + "/BIG").c_str(), &st));
    ASSERT_GT(st.st_size, static_cast<off_t>(kMiB - kMiB / 8));
  }

  // Runs readers threads that each read three parameters of BIG a few times, in a child
  // whose data memory may grow by at most budget; what went wrong, or "".
  std::string read_within(int readers, std::size_t budget) {
    int report[2];
    if (pipe(report) != 0) return "pipe failed";
    const pid_t pid = spawn([&] {
      close(report[0]);
      // Every large block straight from mmap() and back at free(): the limit then sees what
      // the readers hold, not what the allocator keeps for later.
      mallopt(M_MMAP_THRESHOLD, 64 * 1024);
      mallopt(M_ARENA_MAX, 1);
      malloc_trim(0);
      std::string message;
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = data_memory() + budget;
      if (setrlimit(RLIMIT_DATA, &limit) != 0) message = "setrlimit failed";
      std::atomic<int> failed{0};
      const int started = run_threads(readers, [&](int) {
        for (int round = 0; round < 4; ++round) {
          char a[4], b[4], c[4];
          Params params;
          params.add(asked_[0].c_str(), 0, a, 4)
              .add(asked_[1].c_str(), 3, b, 4)
              .add(asked_[2].c_str(), 0, c, 4);
          if (sc_get_group("BIG", params.get(), 0) != 3) failed.fetch_add(1);
        }
      });
      if (message.empty() && started != readers) message = "threads did not start";
      if (message.empty() && failed.load() != 0) {
        message = std::to_string(failed.load()) + " reads failed";
      }
      ssize_t ignored = write(report[1], message.data(), message.size());
      (void)ignored;
      return 0;
    });
    close(report[1]);
    std::string message;
    char chunk[256];
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;) message.append(chunk, n);
    close(report[0]);
    const int status = wait_for(pid);
    if (status != 0) message += " (child ended with " + std::to_string(status) + ")";
    return message;
  }

  std::vector<std::string> asked_;
};

TEST_F(LargeGroupTest, AReadHoldsAtMostTheFileAndALittleMore) {
#ifdef SCTEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocators keep freed memory, which the limit counts";
#elif defined(RESOLUTION_TEST_EMULATOR)
  GTEST_SKIP() << "the limit would count the emulator's own memory";
#else
  // One reader, then 32 at once: each holds the file's 1 MiB, its 64 KiB stack and little
  // else; nothing grows with the group's 116,000 records.
  const struct {
    int readers;
  } cases[] = {{1}, {32}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.readers);
    const std::size_t per_reader = kMiB + 256 * 1024;
    EXPECT_EQ("", read_within(c.readers, c.readers * per_reader + 2 * kMiB));
  }
#endif
}

}  // namespace
}  // namespace platformtest
