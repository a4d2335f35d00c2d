// SPDX-License-Identifier: MIT
// The writers' lock belongs to the store folder, not to a name in it: whatever becomes of the
// name "..lock" (the lock file of earlier versions, which a crash, a group member or an `rm`
// loop may change), a writer that holds the lock holds the only one. And a signal handler
// that calls the store while its thread is inside a call is told so at once.
//
// Each case acts at the moment a writer is about to publish its new file, inside its write
// and holding the lock (test_statuscache_hooks.h).

#include "platform_test_util.h"
#include "test_statuscache_hooks.h"

#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

namespace platformtest {
namespace {

class WritersLockIdentityTest : public StoreTest {};

// Waits up to `seconds` for the child to end: its exit status, or -1 while it still runs.
int status_within(pid_t pid, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.005) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    usleep(5000);
  }
  return -1;
}

// Writer A holds the lock, about to publish a=2, when the name "..lock" is removed or
// replaced by junk, and writer B in another process writes b=2. B waits for A instead of
// going on beside it, and both writes are in the store afterwards.
TEST_F(WritersLockIdentityTest, NothingDoneToTheLockFilesNameLetsASecondWriterIn) {
  enum class Junk { kNone, kFifo, kFolder, kSymlink, kFile };
  const struct {
    const char *label;
    Junk junk;
  } cases[] = {{"removed", Junk::kNone},
               {"replaced by a FIFO", Junk::kFifo},
               {"replaced by a folder", Junk::kFolder},
               {"replaced by a symbolic link", Junk::kSymlink},
               {"replaced by another file", Junk::kFile}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = store() + std::to_string(n++);
    const ScopedEnv env("STATUSCACHE_DIR", dir);
    ASSERT_EQ(0, create_group("G"));
    ASSERT_EQ(1, put_int("G", "a", 1));
    ASSERT_EQ(1, put_int("G", "b", 1));
    const std::string lock = dir + "/..lock";
    std::ofstream(lock) << "";  // as an earlier version left it

    pid_t b = -1;
    int b_meanwhile = -1;
    const std::function<void()> intervene = [&] {
      unlink(lock.c_str());
      switch (c.junk) {
        case Junk::kNone:
          break;
        case Junk::kFifo:
          mkfifo(lock.c_str(), 0600);
          break;
        case Junk::kFolder:
          mkdir(lock.c_str(), 0700);
          break;
        case Junk::kSymlink:
          symlink((root() + "/elsewhere").c_str(), lock.c_str());
          break;
        case Junk::kFile:
          std::ofstream(lock) << "";
          break;
      }
      b = spawn([] { return put_int("G", "b", 2, 0) == 1 ? 0 : 1; });
      // A write takes milliseconds: a B that is let in ends well within this. It stays
      // shorter than the 5 s a waiting writer waits, on any target, so that a B that waits
      // for A, as it should, is still waiting when A goes on.
      b_meanwhile = status_within(b, 1.0);
    };
    g_before_publish.store(&intervene);
    EXPECT_EQ(1, put_int("G", "a", 2, 0));
    ASSERT_EQ(nullptr, g_before_publish.load()) << "the writer never published a new file";
    EXPECT_EQ(-1, b_meanwhile) << "B wrote while A held the lock";
    EXPECT_EQ(0, wait_for(b));
    EXPECT_EQ(2, get_int("G", "a"));
    EXPECT_EQ(2, get_int("G", "b"));
  }
}

// A writer forks a child in the middle of its write, holding the lock, and is killed there
// while the child lives on (it sleeps): the child holds nothing of the lock, and the next
// writer writes.
TEST_F(WritersLockIdentityTest, AChildForkedInsideAWriteHoldsNothingOnceItsParentIsKilled) {
  ASSERT_EQ(0, create_group("G"));
  int report[2];
  ASSERT_EQ(0, pipe(report));
  const pid_t writer = spawn([&] {
    const std::function<void()> fork_and_stay = [&] {
      const pid_t sleeper = spawn([] {
        for (;;) pause();
        return 0;
      });
      if (write(report[1], &sleeper, sizeof sleeper) != sizeof sleeper) _exit(1);
      for (;;) pause();
    };
    g_before_publish.store(&fork_and_stay);
    return put_int("G", "W", 1);
  });
  pid_t sleeper = -1;
  ASSERT_EQ(static_cast<ssize_t>(sizeof sleeper), read(report[0], &sleeper, sizeof sleeper));
  close(report[0]);
  close(report[1]);
  kill(writer, SIGKILL);
  EXPECT_EQ(128 + SIGKILL, wait_for(writer));
  errno = 0;
  EXPECT_EQ(1, put_int("G", "N", 1)) << std::strerror(errno);
  EXPECT_EQ(std::nullopt, get_int("G", "W"));
  kill(sleeper, SIGKILL);  // the writer's child, not this process's
}

// What the handler's calls returned.
struct HandlerResults {
  int write = 0;
  int write_error = 0;
  int read = 0;
  int read_error = 0;
};
volatile sig_atomic_t g_handled = 0;
HandlerResults g_in_handler;

// Writes H=1 and reads it back, with nothing the C library might allocate.
void write_from_handler(int) {
  const int saved = errno;
  std::int32_t value = 1;
  scache_param param{"H", sizeof value, &value, 1};
  scache_param *list[] = {&param, nullptr};
  errno = 0;
  g_in_handler.write = sc_set_group("G", list, 2);
  g_in_handler.write_error = errno;
  errno = 0;
  g_in_handler.read = sc_get_group("G", list, 0);
  g_in_handler.read_error = errno;
  g_handled = 1;
  errno = saved;
}

// A SIGALRM handler that writes: while its thread is inside a write (holding the lock),
// its calls fail at once with EDEADLK and change nothing, and the interrupted write goes
// on; outside any call its calls work as any other.
TEST_F(WritersLockIdentityTest, ASignalHandlersCallInsideACallOfItsThreadFailsAtOnce) {
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "a", 1));
  struct sigaction action{};
  struct sigaction old{};
  action.sa_handler = write_from_handler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(0, sigaction(SIGALRM, &action, &old));

  const std::function<void()> alarm = [] { raise(SIGALRM); };
  g_before_publish.store(&alarm);
  EXPECT_EQ(1, put_int("G", "a", 2, 0));
  ASSERT_EQ(1, g_handled);
  EXPECT_EQ(-1, g_in_handler.write);
  EXPECT_EQ(EDEADLK, g_in_handler.write_error) << std::strerror(g_in_handler.write_error);
  EXPECT_EQ(-1, g_in_handler.read);
  EXPECT_EQ(EDEADLK, g_in_handler.read_error) << std::strerror(g_in_handler.read_error);
  EXPECT_EQ(2, get_int("G", "a"));
  EXPECT_EQ(std::nullopt, get_int("G", "H"));

  g_handled = 0;
  raise(SIGALRM);
  ASSERT_EQ(1, g_handled);
  EXPECT_EQ(1, g_in_handler.write);
  EXPECT_EQ(1, g_in_handler.read);
  EXPECT_EQ(1, get_int("G", "H"));
  ASSERT_EQ(0, sigaction(SIGALRM, &old, nullptr));
}

}  // namespace
}  // namespace platformtest
