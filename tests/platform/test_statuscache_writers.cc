// SPDX-License-Identifier: MIT
// The writers' lock of the status cache lives and dies with the call that takes it: a fork()
// during a write, a writer cancelled or stopped in the middle of one, and anything left in
// the store folder by a crash or a group member make no other writer wait for ever; and a
// process that waits for it has its turn.

#include "fixtures/time_limits.h"
#include "platform_test_util.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

namespace platformtest {
namespace {

// How long a writer waits for the lock, as statuscache.h states it.
constexpr unsigned kWriterWaitSeconds = 5;

// A hang guard, not a measurement: far more than any write needs, on any target.
unsigned guard_seconds() { return time_limits::scaled(3 * kWriterWaitSeconds + 20); }

double now_seconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The child's exit status as wait_for() gives it, or -2 when it has not ended within the
// guard: it is then killed, so that a hung writer fails the case instead of stalling it.
int wait_guarded(pid_t pid) {
  const double end = now_seconds() + guard_seconds();
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }
    if (done < 0 && errno != EINTR) return -1;
    if (now_seconds() > end) {
      kill(pid, SIGKILL);
      wait_for(pid);
      return -2;
    }
    usleep(10000);
  }
}

// Waits, at most for the guard, until done() holds.
bool eventually(const std::function<bool()> &done) {
  const double end = now_seconds() + guard_seconds();
  while (!done()) {
    if (now_seconds() > end) return false;
    usleep(1000);
  }
  return true;
}

// A process of its own writes the group and reads back what it wrote.
int write_from_another_process(const char *group, std::int32_t value) {
  return wait_guarded(spawn([group, value] {
    if (put_int(group, "OTHER", value) != 1) return 1;
    return get_int(group, "OTHER") == value ? 0 : 2;
  }));
}

class WritersLockTest : public StoreTest {};

TEST_F(WritersLockTest, ChildrenForkedDuringWritesHoldNothingOfTheLock) {
  constexpr int kChildren = 20;
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "N", 0));
  std::atomic<bool> stop{false};
  std::atomic<long> writes{0};
  std::atomic<int> failed{0};
  std::thread writer([&] {
    for (std::int32_t i = 1; !stop.load(); ++i) {
      if (put_int("G", "N", i, 0) == 1) {
        writes.fetch_add(1);
      } else {
        failed.fetch_add(1);
      }
    }
  });
  // Children that sleep, each forked while the writer thread is in the middle of its writes.
  std::vector<pid_t> sleepers;
  for (int c = 0; c < kChildren; ++c) {
    const long seen = writes.load();
    if (!eventually([&] { return writes.load() > seen; })) break;
    sleepers.push_back(spawn([] {
      for (;;) pause();
      return 0;
    }));
  }
  const long before = writes.load();
  EXPECT_TRUE(eventually([&] { return writes.load() >= before + 50; }))
      << "the parent's writer thread stalled after " << writes.load() - before << " writes";
  EXPECT_EQ(0, write_from_another_process("G", 7));
  // A child forked during a write writes as its parent does.
  const pid_t child = spawn([] { return put_int("G", "CHILD", 1) == 1 ? 0 : 1; });
  EXPECT_EQ(0, wait_guarded(child));

  for (pid_t pid : sleepers) kill(pid, SIGKILL);
  for (pid_t pid : sleepers) wait_for(pid);
  stop.store(true);
  writer.join();
  EXPECT_EQ(kChildren, static_cast<int>(sleepers.size()));
  EXPECT_EQ(0, failed.load());
}

void *write_until_cancelled(void *) {
  for (std::int32_t i = 0;; ++i) {
    put_int("G", "N", i, 0);
    pthread_testcancel();
  }
  return nullptr;
}

TEST_F(WritersLockTest, AWriterCancelledAtAnyMomentLeavesNothingHeldOrBehind) {
  constexpr int kRounds = 20;
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "N", 0));
  std::mt19937 random(20270103);
  std::uniform_int_distribution<int> pause_us(0, 3000);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, nullptr, write_until_cancelled, nullptr));
    usleep(static_cast<useconds_t>(pause_us(random)));
    ASSERT_EQ(0, pthread_cancel(thread));
    ASSERT_EQ(0, pthread_join(thread, nullptr));
    ASSERT_EQ(0, write_from_another_process("G", round));
    EXPECT_EQ((std::set<std::string>{"G"}), list_tree(store()));
    EXPECT_TRUE(descriptors_below(store()).empty());
  }
  EXPECT_EQ(1, put_int("G", "N", -1, 0));
  EXPECT_EQ(-1, get_int("G", "N"));
}

// Whether some process holds the writers' lock of the store (a lock on its folder).
bool store_is_locked(const std::string &store) {
  const int fd = open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // and with it the lock, when this took it
  return locked;
}

TEST_F(WritersLockTest, AStoppedWriterMakesWritersFailWithEbusyAfterTheBoundAndReadersGoOn) {
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "N", 0));
  const pid_t writer = spawn([] {
    for (std::int32_t i = 1;; ++i) {
      if (put_int("G", "N", i, 0) != 1) return 1;
    }
    return 0;
  });
  // Stopped in the middle of a write, while it holds the lock.
  bool caught = false;
  for (int attempt = 0; attempt < 2000 && !caught; ++attempt) {
    usleep(static_cast<useconds_t>(attempt % 7 * 100));
    ASSERT_EQ(0, kill(writer, SIGSTOP));
    int status = 0;
    ASSERT_EQ(writer, waitpid(writer, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    caught = store_is_locked(store());
    if (!caught) {
      ASSERT_EQ(0, kill(writer, SIGCONT));
    }
  }
  ASSERT_TRUE(caught) << "the writer was never stopped while it held the lock";

  // Readers are not held up.
  const std::optional<std::int32_t> stored = get_int("G", "N");
  ASSERT_TRUE(stored.has_value());
  // Each kind of write gives up after the bound, with EBUSY, and changes nothing. In one
  // process each, at once.
  struct Case {
    const char *label;
    std::function<int()> write;
  } cases[] = {
      {"write", [] { return put_int("G", "N", -5, 0); }},
      {"write creating", [] { return put_int("G", "NEW", 1, 2); }},
      {"new group", [] { return create_group("H"); }},
  };
  std::vector<pid_t> children;
  for (const Case &c : cases) {
    children.push_back(spawn([&c] {
      errno = 0;
      const int result = c.write();
      return result == -1 && errno == EBUSY ? 0 : 1;
    }));
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(0, wait_guarded(children[i])) << cases[i].label;
  }
  EXPECT_EQ(stored, get_int("G", "N"));
  EXPECT_EQ(std::nullopt, get_int("G", "NEW"));

  // The writer that ends releases the lock with its life.
  kill(writer, SIGKILL);
  EXPECT_EQ(128 + SIGKILL, wait_for(writer));
  EXPECT_EQ(0, write_from_another_process("G", 1));
  EXPECT_EQ(1, put_int("G", "N", 9, 0));
  EXPECT_EQ(9, get_int("G", "N"));
}

// A process that writes a large group on and on, and another that makes one write: the
// other has its turn after a few of the first one's writes, not whenever the first happens
// to pause (hundreds of writes later, or never within the bound, when the first takes the
// lock again the moment it lets it go).
TEST_F(WritersLockTest, AWaitingProcessHasItsTurnBesideOneThatWritesOnAndOn) {
  constexpr int kRounds = 5;
  constexpr long kFewWrites = 20;
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_string("G", "BLOB", std::string(std::size_t{256} << 10, 'x')));
  struct Counts {
    std::atomic<long> writes{0};
    std::atomic<bool> stop{false};
  };
  Shared<Counts> counts;
  const pid_t hog = spawn([&] {
    for (std::int32_t i = 0; !counts->stop.load(); ++i) {
      if (put_int("G", "H", i) == 1) counts->writes.fetch_add(1);
    }
    return 0;
  });
  ASSERT_TRUE(eventually([&] { return counts->writes.load() > 0; }));
  for (std::int32_t round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const long before = counts->writes.load();
    EXPECT_EQ(0, wait_guarded(spawn([round] { return put_int("G", "W", round) == 1 ? 0 : 1; })));
    EXPECT_LE(counts->writes.load() - before, kFewWrites);
  }
  counts->stop.store(true);
  EXPECT_EQ(0, wait_guarded(hog));
}

// What a crash or a group member may leave in the store folder, in place of the writer's new
// file, of the lock file or of a group's file: the provisioning process's write, create on
// failure and write again still stores its value, and every failure on the way has an errno
// of the documented set.
TEST_F(WritersLockTest, LeftoversOfAnyKindAreCleanedOrRepaired) {
  enum class Kind { kEmptyFolder, kFullFolder, kSymlink, kFifo, kGarbage };
  const struct {
    const char *label;
    Kind kind;
  } kinds[] = {{"an empty folder", Kind::kEmptyFolder},
               {"a folder with a file in it", Kind::kFullFolder},
               {"a symbolic link to a file outside", Kind::kSymlink},
               {"a FIFO", Kind::kFifo},
               {"a file of garbage", Kind::kGarbage}};
  const std::string outside = root() + "/outside";
  int n = 0;
  for (const char *entry : {"..new", "..lock", "..waiting", "G"}) {
    for (const auto &kind : kinds) {
      SCOPED_TRACE(std::string(entry) + " is " + kind.label);
      const ScopedEnv env("STATUSCACHE_DIR", store() + std::to_string(n++));
      const std::string dir = std::getenv("STATUSCACHE_DIR");
      ASSERT_EQ(0, create_group("G"));
      ASSERT_EQ(1, put_int("G", "N", 1));
      std::ofstream(outside) << "keep";
      const std::string path = dir + "/" + entry;
      unlink(path.c_str());
      switch (kind.kind) {
        case Kind::kEmptyFolder:
          ASSERT_EQ(0, mkdir(path.c_str(), 0755));
          break;
        case Kind::kFullFolder:
          ASSERT_EQ(0, mkdir(path.c_str(), 0755));
          std::ofstream(path + "/inside") << "x";
          break;
        case Kind::kSymlink:
          ASSERT_EQ(0, symlink(outside.c_str(), path.c_str()));
          break;
        case Kind::kFifo:
          ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
          break;
        case Kind::kGarbage:
          std::ofstream(path) << "garbage";
          break;
      }
      const std::set<int> documented = {ENOENT, EIO};
      errno = 0;
      if (put_int("G", "N", 2, 0) != 1) {
        EXPECT_EQ(1, documented.count(errno)) << std::strerror(errno);
        errno = 0;
        ASSERT_EQ(0, create_group("G")) << std::strerror(errno);
        errno = 0;
        ASSERT_EQ(1, put_int("G", "N", 2, 2)) << std::strerror(errno);
      }
      EXPECT_EQ(2, get_int("G", "N"));
      EXPECT_EQ(1, put_int("G", "N", 3, 0));
      EXPECT_EQ(3, get_int("G", "N"));
      EXPECT_EQ(0, create_group("H"));
      EXPECT_EQ(1, put_int("H", "M", 4));
      std::ifstream kept(outside);
      std::string text;
      kept >> text;
      EXPECT_EQ("keep", text);
    }
  }
}

}  // namespace
}  // namespace platformtest
