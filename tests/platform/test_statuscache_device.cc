// The status cache under the conditions of a device in the field: a file system that fills
// up, a damaged data file, clients that die in the middle of a read, many idle threads,
// processes of several users and a store on a read-only mount.
//
// Cases that need a mount run in a child process of their own with a private mount
// namespace; they, and the cases that need other user ids, skip cleanly without root.

#include "platform_test_util.h"

#include "fixtures/emulation.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace platformtest {
namespace {

constexpr const char *kSkip = "skip: ";

// Runs body in a child process and reports what it returned: "" when all went well, a
// text starting with kSkip when the machine does not allow the case, else what failed. A
// child ended by a signal is a failure of its own.
std::string in_child(const std::function<std::string()> &body) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(report[0]);
    std::string message;
    try {
      message = body();
    } catch (...) {
      message = "exception in the child";
    }
    ssize_t ignored = write(report[1], message.data(), message.size());
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  std::string message;
  char chunk[512];
  ssize_t n;
  while ((n = read(report[0], chunk, sizeof chunk)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    message.append(chunk, static_cast<std::size_t>(n));
  }
  close(report[0]);
  const int status = wait_for(pid);
  if (status != 0) return message + " (child ended with status " + std::to_string(status) + ")";
  return message;
}

#define EXPECT_CHILD_OK(body)                                        \
  do {                                                               \
    const std::string message_ = in_child(body);                     \
    if (message_.rfind(kSkip, 0) == 0) GTEST_SKIP() << message_;     \
    EXPECT_EQ("", message_);                                         \
  } while (0)

std::string errno_text(int e) { return std::to_string(e) + " (" + std::strerror(e) + ")"; }

// In the calling (child) process: a mount namespace of its own, in which mounts made later
// are seen by this process and its children only.
std::string private_mounts() {
  if (geteuid() != 0) return std::string(kSkip) + "needs root for a mount namespace";
  if (unshare(CLONE_NEWNS) != 0) return std::string(kSkip) + "unshare: " + errno_text(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "making mounts private: " + errno_text(errno);
  }
  return "";
}

std::string mount_tmpfs(const std::string &dir, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return "mounting a tmpfs: " + errno_text(errno);
  }
  return "";
}

std::uint64_t free_bytes(const std::string &dir) {
  struct statvfs vfs;
  if (statvfs(dir.c_str(), &vfs) != 0) return 0;
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// Takes all but leave bytes of the free space of the file system of dir into one file.
std::string fill_up(const std::string &file, std::uint64_t leave) {
  const std::string dir = file.substr(0, file.find_last_of('/'));
  const std::uint64_t free = free_bytes(dir);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return "filler: " + errno_text(errno);
  int e = 0;
  if (free > leave) e = posix_fallocate(fd, 0, static_cast<off_t>(free - leave));
  close(fd);
  if (e != 0) return "filler: " + errno_text(e);
  return "";
}

off_t size_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// ---------------------------------------------------------------------------------------
// A full file system.

class FullStorage : public StoreTest {
 protected:
  // A small tmpfs at fs() in the child's private namespace; the store lies on it.
  std::string mount_small_fs() {
    if (mkdir(fs_.c_str(), 0755) != 0) return "mkdir: " + errno_text(errno);
    std::string e = private_mounts();
    if (e.empty()) e = mount_tmpfs(fs_, std::size_t{2} << 20);
    return e;
  }
  const std::string &fs() const { return fs_; }
  std::string fs_store() const { return fs_ + "/store"; }
  std::string filler() const { return fs_ + "/filler"; }

 private:
  std::string fs_ = root() + "/fs";
};

// A store made on a file system without room for it: the first write fails with ENOSPC
// and leaves nothing half-made behind; once there is room, the store is made as usual.
TEST_F(FullStorage, ANewStoreOnAFullDiskFailsWithEnospcAndLeavesNothing) {
  // Room for nothing; for less than the reader table; for the reader table but not the two
  // meta pages of the data file.
  const std::uint64_t leaves[] = {0, 64 << 10, 136 << 10};
  EXPECT_CHILD_OK(([&]() -> std::string {
    if (std::string e = mount_small_fs(); !e.empty()) return e;
    const ScopedEnv env("STATUSCACHE_DIR", fs_store());
    for (const std::uint64_t leave : leaves) {
      const std::string where = " (" + std::to_string(leave) + " bytes free)";
      if (std::string e = fill_up(filler(), leave); !e.empty()) return e;
      errno = 0;
      if (create_group("G") != -1 || errno != ENOSPC) {
        return "create on a full disk: errno " + errno_text(errno) + where;
      }
      // Not an empty store that a half-made reader table or data file would break later.
      for (const std::string &f : list_tree(fs_store())) return "left behind: " + f + where;
      errno = 0;
      if (get_int("G", "P") || errno != ENOENT) return "read: errno " + errno_text(errno) + where;
      unlink(filler().c_str());
    }
    if (create_group("G") != 0 || put_int("G", "P", 7) != 1 || get_int("G", "P") != 7) {
      return "store with room again: errno " + errno_text(errno);
    }
    return "";
  }));
}

// Reads and writes on a store whose file system fills up: readers never see a signal,
// writes that do not fit fail with ENOSPC, and every write acknowledged before stays.
TEST_F(FullStorage, ReadersLiveAndWritesFailWithEnospcKeepingEarlierWrites) {
  EXPECT_CHILD_OK(([&]() -> std::string {
    if (std::string e = mount_small_fs(); !e.empty()) return e;
    const ScopedEnv env("STATUSCACHE_DIR", fs_store());
    if (create_group("G") != 0 || put_triple("G", triple_of(3), 2) != 3) {
      return "making the store: errno " + errno_text(errno);
    }
    if (std::string e = fill_up(filler(), 0); !e.empty()) return e;

    // Many readers at once on the full disk, each of many threads, so that reader slots far
    // into the reader table are in use at one moment.
    constexpr int kProcesses = 4;
    constexpr int kThreads = 400;
    std::vector<pid_t> readers;
    for (int p = 0; p < kProcesses; ++p) {
      readers.push_back(spawn([] {
        std::atomic<int> bad{0};
        std::atomic<int> read_once{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
          threads.emplace_back([&bad, &read_once] {
            for (int i = 0; i < 50; ++i) {
              Triple got{};
              if (get_triple("G", &got) != 3 || !consistent(got)) bad.fetch_add(1);
              // Every thread of the process is alive and has read before any reads again.
              if (i == 0) {
                read_once.fetch_add(1);
                while (read_once.load() < kThreads) usleep(100);
              }
            }
          });
        }
        for (auto &t : threads) t.join();
        return bad.load() == 0 ? 0 : 1;
      }));
    }
    std::string failure;
    for (const pid_t reader : readers) {
      const int status = wait_for(reader);
      if (status != 0 && failure.empty()) failure = "reader status " + std::to_string(status);
    }
    if (!failure.empty()) return failure;

    // Values of 16 KiB under new names until the file system is full again.
    if (truncate(filler().c_str(), size_of(filler()) - (256 << 10)) != 0) return "truncate";
    const std::string value(16 << 10, 'v');
    int stored = 0;
    int result = 0;
    int error = 0;
    for (int i = 0; i < 1000; ++i) {
      const std::string name = "V" + std::to_string(i);
      errno = 0;
      result = put_string("G", name.c_str(), value);
      error = errno;
      if (result != 1) break;
      stored = i + 1;
    }
    if (result != -1 || error != ENOSPC) {
      return "write on a full disk: " + std::to_string(result) + ", errno " + errno_text(error);
    }
    if (stored == 0) return "no write fitted before the disk was full";
    // Every acknowledged write is there, the one that failed is not, and the store reads
    // in a new process too.
    const pid_t checker = spawn([stored, &value] {
      for (int i = 0; i < stored; ++i) {
        if (get_string("G", ("V" + std::to_string(i)).c_str(), value.size() + 1) != value) {
          return 1;
        }
      }
      Triple got{};
      if (get_triple("G", &got) != 3 || got.a != 3) return 2;
      return get_string("G", ("V" + std::to_string(stored)).c_str(), value.size() + 1, 0)
                 ? 3
                 : 0;
    });
    if (const int status = wait_for(checker)) return "check after ENOSPC: " + std::to_string(status);
    // Small writes into pages the store already has still land; with room again, so do
    // large ones.
    errno = 0;
    unlink(filler().c_str());
    if (put_string("G", "after", value) != 1) return "write with room again: " + errno_text(errno);
    return "";
  }));
}

// ---------------------------------------------------------------------------------------
// A damaged data file.

class DeviceStore : public StoreTest {
 protected:
  std::string data() const { return store() + "/data.mdb"; }

  // Makes a store with a few groups in a child, so that this process never maps it.
  void make_store() {
    ASSERT_EQ(0, wait_for(spawn([] {
      for (int g = 0; g < 40; ++g) {
        const std::string group = "GROUP" + std::to_string(g);
        if (create_group(group.c_str()) != 0) return 1;
        if (put_triple(group.c_str(), triple_of(g), 2) != 3) return 2;
        if (put_string(group.c_str(), "S", std::string(300, 'a' + g % 26)) != 1) return 3;
      }
      return put_string("GROUP0", "BIG", std::string(20000, 'b')) == 1 ? 0 : 4;
    })));
  }

  std::vector<char> contents() const {
    std::ifstream in(data(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void rewrite(const std::vector<char> &bytes) const {
    std::ofstream(data(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // For a child: a read, a write and a new group are each refused with EIO.
  static int refused_with_eio() {
    Triple t{};
    errno = 0;
    if (get_triple("GROUP1", &t) != -1 || errno != EIO) return 1;
    errno = 0;
    if (put_triple("GROUP1", triple_of(5)) != -1 || errno != EIO) return 2;
    errno = 0;
    if (create_group("NEW") != -1 || errno != EIO) return 3;
    return 0;
  }
  // For a child: the store reads as make_store() left it.
  static int reads_as_made() {
    Triple t{};
    return get_triple("GROUP1", &t) == 3 && t.a == 1 ? 0 : 1;
  }
};

// A data file cut short: the store is refused at open with EIO, and no process dies.
TEST_F(DeviceStore, ATruncatedDataFileIsRefusedWithEio) {
  make_store();
  const off_t full = size_of(data());
  const long page = sysconf(_SC_PAGESIZE);
  ASSERT_GT(full, 4 * page);
  const struct {
    const char *label;
    off_t size;
  } cases[] = {
      {"two meta pages", 2 * page},
      {"one page short", full - page},
      {"half", full / 2 / page * page},
      {"inside a meta page", page + 100},
  };
  const std::vector<char> bytes = contents();
  ASSERT_EQ(static_cast<std::size_t>(full), bytes.size());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(0, truncate(data().c_str(), c.size));
    EXPECT_EQ(0, wait_for(spawn(refused_with_eio)));
    rewrite(bytes);
    // Whole again, it reads as before.
    EXPECT_EQ(0, wait_for(spawn(reads_as_made)));
  }
}

// Meta pages whose last page lies beyond any file, even where counting one page more, or
// its bytes, passes the largest number of the host's word: refused with EIO like a file cut
// short, not read as if the file held it, and no process dies.
TEST_F(DeviceStore, ALastPageBeyondAnyFileIsRefusedWithEio) {
  make_store();
  const off_t full = size_of(data());
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Where LMDB keeps it in a meta page, in words of the host (size_t): after the page header
  // (a page number, then 8 bytes), magic and version (4 each), the map's address and size,
  // and two trees of 8 bytes and 5 words each.
  constexpr std::size_t kWord = sizeof(std::size_t);
  constexpr std::size_t kLastPageAt = kWord + 8 + 8 + sizeof(void *) + kWord + 2 * (8 + 5 * kWord);
  const std::vector<char> bytes = contents();
  ASSERT_EQ(static_cast<std::size_t>(full), bytes.size());
  std::size_t last[2];
  for (int m = 0; m < 2; ++m) std::memcpy(&last[m], bytes.data() + m * page + kLastPageAt, kWord);
  // A sane last page: inside the file, past the two meta pages.
  for (const std::size_t l : last) ASSERT_TRUE(l >= 2 && l < static_cast<std::size_t>(full) / page);
  const std::size_t cases[] = {~std::size_t{0}, ~std::size_t{0} / page + 1};
  for (const std::size_t bad : cases) {
    SCOPED_TRACE(bad);
    std::vector<char> damaged = bytes;
    for (int m = 0; m < 2; ++m) std::memcpy(damaged.data() + m * page + kLastPageAt, &bad, kWord);
    rewrite(damaged);
    EXPECT_EQ(0, wait_for(spawn(refused_with_eio)));
    rewrite(bytes);
    EXPECT_EQ(0, wait_for(spawn(reads_as_made)));
  }
}

// Random bytes over the pages of the tree, as a failing flash or a stray write would leave
// them. What the cheap checks see (page numbers out of range, page headers and node
// bounds that are not sane) is refused with EIO; damage they cannot see (bytes of a value,
// a key that still fits its page) yields wrong answers or none. Neither a read nor a write
// may ever end the process.
TEST_F(DeviceStore, RandomBytesOverTreePagesNeverKillAClient) {
  make_store();
  const off_t full = size_of(data());
  const long page = sysconf(_SC_PAGESIZE);
  const long pages = static_cast<long>(full / page);
  ASSERT_GT(pages, 4);
  std::vector<char> original(static_cast<std::size_t>(full));
  {
    std::ifstream in(data(), std::ios::binary);
    in.read(original.data(), full);
  }
  std::mt19937 random(20260613);
  int refused_rounds = 0;
  for (int round = 0; round < 48; ++round) {
    SCOPED_TRACE(round);
    std::vector<char> bytes = original;
    // A whole page, a run inside one, or scattered bytes over several.
    const int kind = round % 3;
    const long target = 2 + static_cast<long>(random() % static_cast<unsigned>(pages - 2));
    char *at = bytes.data() + target * page;
    if (kind == 0) {
      for (long i = 0; i < page; ++i) at[i] = static_cast<char>(random());
    } else if (kind == 1) {
      const long start = static_cast<long>(random() % static_cast<unsigned>(page - 64));
      for (long i = start; i < std::min(page, start + 256); ++i) at[i] = static_cast<char>(random());
    } else {
      for (int i = 0; i < 64; ++i) {
        bytes[2 * page + random() % static_cast<unsigned>(full - 2 * page)] =
            static_cast<char>(random());
      }
    }
    std::ofstream(data(), std::ios::binary | std::ios::trunc).write(bytes.data(), full);
    // The child's status: 0, or 1 when some call was refused with EIO.
    const pid_t child = spawn([] {
      bool refused = false;
      auto note = [&refused](bool failed) { refused = refused || (failed && errno == EIO); };
      for (int g = 0; g < 40; ++g) {
        const std::string group = "GROUP" + std::to_string(g);
        Triple t{};
        errno = 0;
        note(get_triple(group.c_str(), &t) < 0);
        errno = 0;
        note(!get_string(group.c_str(), "S", 400));
      }
      errno = 0;
      note(!get_string("GROUP0", "BIG", 30000));
      errno = 0;
      note(put_triple("GROUP7", triple_of(70)) < 0);
      errno = 0;
      note(create_group("NEW") < 0);
      errno = 0;
      note(put_string("NEW", "X", std::string(9000, 'x')) < 0);
      return refused ? 1 : 0;
    });
    const int status = wait_for(child);
    EXPECT_TRUE(status == 0 || status == 1) << "status " << status;
    refused_rounds += status == 1;
  }
  // The checks do see damage: whole pages of noise over the tree are refused.
  EXPECT_GT(refused_rounds, 0);
}

// ---------------------------------------------------------------------------------------
// Clients that die in the middle of a read.

struct KillState {
  std::atomic<bool> clients_gone{false};
  std::atomic<long> writes{0};
  std::atomic<int> failed_writes{0};
  std::atomic<int> first_error{0};
  std::atomic<long> size_when_gone{0};  // of the data file, once the clients are dead
  std::atomic<long> size_at_end{0};
};

template <typename T>
class Shared {
 public:
  Shared() {
    void *p = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    object_ = p == MAP_FAILED ? nullptr : new (p) T();
  }
  Shared(const Shared &) = delete;
  Shared &operator=(const Shared &) = delete;
  ~Shared() {
    if (object_ != nullptr) munmap(object_, sizeof(T));
  }
  T *operator->() const { return object_; }

 private:
  T *object_ = nullptr;
};

// A client of several threads that read without pause.
int reading_client(int threads) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([] {
      for (;;) {
        Triple got{};
        get_triple("G0", &got);
        get_triple("G1", &got);
      }
    });
  }
  for (auto &t : pool) t.join();
  return 0;
}

// A provisioner that stays up while clients beside it are killed in the middle of reads,
// and one exits while its threads read. No process opens the store after them, so only
// the writer itself can free the slots they left: every write lands, and once the clients
// are gone the data file no longer grows, however many writes follow.
TEST_F(DeviceStore, WritesBesideReadersKilledMidReadAllLand) {
  SKIP_UNLESS_ROBUST_MUTEXES_RECOVER();
  constexpr long kWritesAfter = 20000;  // each of two groups
  constexpr int kClients = 6;
  // Slack for the commit in flight when the last client died.
  constexpr long kGrowthAfter = 64 << 10;
  ASSERT_EQ(0, wait_for(spawn([] {
    for (const char *group : {"G0", "G1"}) {
      if (create_group(group) != 0 || put_triple(group, triple_of(0), 2) != 3) return 1;
    }
    return 0;
  })));
  Shared<KillState> state;
  const std::string data_file = data();
  const pid_t writer = spawn([&] {
    auto write_both = [&](std::int32_t i) {
      for (const char *group : {"G0", "G1"}) {
        errno = 0;
        if (put_triple(group, triple_of(i)) != 3 && state->failed_writes.fetch_add(1) == 0) {
          state->first_error.store(errno);
        }
      }
      state->writes.store(i);
    };
    std::int32_t i = 0;
    while (!state->clients_gone.load()) write_both(++i);
    state->size_when_gone.store(static_cast<long>(size_of(data_file)));
    for (long n = 0; n < kWritesAfter; ++n) write_both(++i);
    state->size_at_end.store(static_cast<long>(size_of(data_file)));
    return 0;
  });
  std::mt19937 random(13);
  for (int c = 0; c < kClients; ++c) {
    SCOPED_TRACE(c);
    const bool exits = c == kClients - 1;
    const pid_t client = spawn([exits] {
      if (!exits) return reading_client(4);
      // exit() while the other threads are inside reads: their slots stay behind.
      std::vector<std::thread> pool;
      for (int t = 0; t < 4; ++t) pool.emplace_back([] { reading_client(1); });
      usleep(20000);
      std::exit(0);
    });
    usleep(5000 + random() % 20000);
    if (!exits) kill(client, SIGKILL);
    const int status = wait_for(client);
    EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
  }
  state->clients_gone.store(true);
  EXPECT_EQ(0, wait_for(writer));
  EXPECT_EQ(0, state->failed_writes.load()) << "first error " << errno_text(state->first_error);
  EXPECT_LE(state->size_at_end.load() - state->size_when_gone.load(), kGrowthAfter)
      << "from " << state->size_when_gone.load() << " to " << state->size_at_end.load();
  const std::int32_t last = static_cast<std::int32_t>(state->writes.load());
  EXPECT_EQ(0, wait_for(spawn([last] {
    Triple t{};
    return get_triple("G0", &t) == 3 && t.a == last && get_triple("G1", &t) == 3 && t.a == last
               ? 0
               : 1;
  })));
}

// ---------------------------------------------------------------------------------------
// Idle threads.

// Far more threads than the reader table has slots each read once and then stay alive:
// an idle thread holds no slot, so every one of them reads again.
TEST_F(DeviceStore, IdleThreadsHoldNoReaderSlot) {
  constexpr int kThreads = SC_MAX_READERS + 1000;
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(3, put_triple("G", triple_of(9), 2));
  // The threads sleep on a condition variable between their reads: thousands of threads
  // polling would take the machine (and an emulator far more) for most of the test.
  struct Context {
    std::mutex mutex;
    std::condition_variable changed;
    int failed = 0;
    int first_round_done = 0;
    bool go_again = false;
  } context;
  pthread_attr_t attr;
  ASSERT_EQ(0, pthread_attr_init(&attr));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attr, 256 << 10));
  auto body = [](void *arg) -> void * {
    auto *c = static_cast<Context *>(arg);
    Triple t{};
    const bool first_ok = get_triple("G", &t) == 3 && t.a == 9;
    {
      std::unique_lock<std::mutex> lock(c->mutex);
      if (!first_ok) ++c->failed;
      ++c->first_round_done;
      c->changed.notify_all();
      c->changed.wait(lock, [c] { return c->go_again; });
    }
    const bool second_ok = get_triple("G", &t) == 3 && t.a == 9;
    std::lock_guard<std::mutex> lock(c->mutex);
    if (!second_ok) ++c->failed;
    return nullptr;
  };
  std::vector<pthread_t> threads;
  for (int i = 0; i < kThreads; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, body, &context) != 0) break;
    threads.push_back(thread);
  }
  pthread_attr_destroy(&attr);
  {
    std::unique_lock<std::mutex> lock(context.mutex);
    context.changed.wait(lock, [&] {
      return context.first_round_done == static_cast<int>(threads.size());
    });
  }
  // Every thread is alive and has read once; another process reads too.
  EXPECT_EQ(0, wait_for(spawn([] {
    Triple t{};
    return get_triple("G", &t) == 3 ? 0 : 1;
  })));
  {
    std::lock_guard<std::mutex> lock(context.mutex);
    context.go_again = true;
  }
  context.changed.notify_all();
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  EXPECT_EQ(kThreads, static_cast<int>(threads.size()));
  EXPECT_EQ(0, context.failed);
}

// A process keeps the reader slots of its ended reads for its next ones. Kept slots must
// not hold on to the data they read: writes beside them reuse the file's pages, and the
// next reads see the newest values.
TEST_F(DeviceStore, SlotsKeptBetweenReadsPinNoOldData) {
  constexpr int kReaders = 8;
  constexpr int kWrites = 10000;
  constexpr off_t kGrowth = 64 << 10;  // slack for the pages of the last commits
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(3, put_triple("G", triple_of(0), 2));
  auto read_together = [](std::int32_t expected) {
    std::atomic<int> waiting{kReaders};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
      readers.emplace_back([&] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        Triple t{};
        if (get_triple("G", &t) != 3 || t.a != expected) wrong.fetch_add(1);
      });
    for (std::thread &t : readers) t.join();
    return wrong.load();
  };
  ASSERT_EQ(0, read_together(0));
  const off_t before = size_of(data());
  for (std::int32_t i = 1; i <= kWrites; ++i) ASSERT_EQ(3, put_triple("G", triple_of(i))) << i;
  EXPECT_LE(size_of(data()) - before, kGrowth) << "from " << before << " to " << size_of(data());
  EXPECT_EQ(0, read_together(kWrites));
}

// ---------------------------------------------------------------------------------------
// Processes of several users, and a store on a read-only mount.

class SharedStore : public StoreTest {
 protected:
  std::string data() const { return store() + "/data.mdb"; }
};

constexpr uid_t kOwner = 4101;
constexpr uid_t kMember = 4102;
constexpr uid_t kOutsider = 4103;
constexpr gid_t kDeviceGroup = 4200;  // the group the device gives the store directory
constexpr gid_t kUserGroup = 4201;    // every test user's own group

// In a child: the process takes on uid, with kUserGroup and the supplementary groups.
bool become(uid_t uid, const std::vector<gid_t> &groups) {
  return setgroups(groups.size(), groups.data()) == 0 && setgid(kUserGroup) == 0 &&
         setuid(uid) == 0;
}

// Who may read and who may change a store that the device shares through a group: the
// directory belongs to the group and has the setgid bit. Its members read without any write
// access to the data; writing follows the data file's permissions.
TEST_F(SharedStore, MembersOfTheDeviceGroupReadAndOnlyWhomTheDataAllowsWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  ASSERT_EQ(0, chmod(root().c_str(), 0755));
  ASSERT_EQ(0, mkdir(store().c_str(), 0755));
  ASSERT_EQ(0, chown(store().c_str(), kOwner, kDeviceGroup));
  ASSERT_EQ(0, chmod(store().c_str(), 02755));
  ASSERT_EQ(0, wait_for(spawn([] {
    if (!become(kOwner, {})) return 1;
    return create_group("G") == 0 && put_triple("G", triple_of(1), 2) == 3 ? 0 : 2;
  })));

  struct Case {
    const char *label;
    uid_t uid;
    std::vector<gid_t> groups;
    bool group_may_write;  // the device made the data file group-writable
    int read_error;        // 0: the read succeeds
    int write_error;       // 0: the write lands
  };
  const Case cases[] = {
      {"member of the device group", kMember, {kDeviceGroup}, false, 0, EACCES},
      {"user outside the group", kOutsider, {}, false, EACCES, EACCES},
      {"owner", kOwner, {}, false, 0, 0},
      {"member, data writable by the group", kMember, {kDeviceGroup}, true, 0, 0},
      {"outsider, data writable by the group", kOutsider, {}, true, EACCES, EACCES},
  };
  std::int32_t current = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(0, chmod(data().c_str(), c.group_may_write ? 0664 : 0644));
    const std::int32_t expected = current;
    const std::int32_t next = current + 1;
    const pid_t child = spawn([&c, expected, next] {
      if (!become(c.uid, c.groups)) return 1;
      Triple t{};
      errno = 0;
      const int read = get_triple("G", &t);
      if (c.read_error == 0 ? read != 3 || t.a != expected : read != -1 || errno != c.read_error) {
        return 2;
      }
      errno = 0;
      const int written = put_triple("G", triple_of(next));
      if (c.write_error == 0 ? written != 3 : written != -1 || errno != c.write_error) return 3;
      errno = 0;
      if (c.write_error != 0 && (create_group("NEW") != -1 || errno != c.write_error)) return 4;
      return 0;
    });
    EXPECT_EQ(0, wait_for(child));
    if (c.write_error == 0) current = next;
    // What the owner reads afterwards: the write landed, or nothing changed.
    const std::int32_t now = current;
    EXPECT_EQ(0, wait_for(spawn([now] {
      Triple t{};
      if (!become(kOwner, {})) return 1;
      return get_triple("G", &t) == 3 && t.a == now && consistent(t) &&
                     get_triple("NEW", &t) == -1 && errno == ENOENT
                 ? 0
                 : 2;
    })));
  }
  // A store made in a directory that also lets the group write: members write it from
  // the start.
  const std::string group_dir = root() + "/group-writable";
  ASSERT_EQ(0, mkdir(group_dir.c_str(), 0755));
  ASSERT_EQ(0, chown(group_dir.c_str(), kOwner, kDeviceGroup));
  ASSERT_EQ(0, chmod(group_dir.c_str(), 02775));
  const ScopedEnv env("STATUSCACHE_DIR", group_dir);
  EXPECT_EQ(0, wait_for(spawn([] {
    if (!become(kOwner, {})) return 1;
    umask(077);
    return create_group("G") == 0 && put_int("G", "P", 1) == 1 ? 0 : 2;
  })));
  EXPECT_EQ(0, wait_for(spawn([] {
    if (!become(kMember, {kDeviceGroup})) return 1;
    return put_int("G", "P", 2, 0) == 1 && get_int("G", "P") == 2 ? 0 : 2;
  })));
}

// A store on a file system mounted read-only, which no writer can change, reads for every
// user; writes fail with EROFS and change nothing.
TEST_F(SharedStore, AStoreOnAReadOnlyMountReads) {
  EXPECT_CHILD_OK(([&]() -> std::string {
    if (std::string e = private_mounts(); !e.empty()) return e;
    if (wait_for(spawn([] {
          return create_group("G") == 0 && put_triple("G", triple_of(4), 2) == 3 ? 0 : 1;
        })) != 0) {
      return "making the store";
    }
    if (chmod(root().c_str(), 0755) != 0) return "chmod: " + errno_text(errno);
    if (mount(store().c_str(), store().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, store().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
      return "read-only bind mount: " + errno_text(errno);
    }
    for (const uid_t uid : {uid_t{0}, kOutsider}) {
      const int status = wait_for(spawn([uid] {
        if (uid != 0 && !become(uid, {})) return 1;
        Triple t{};
        if (get_triple("G", &t) != 3 || t.a != 4) return 2;
        errno = 0;
        if (put_triple("G", triple_of(5)) != -1 || errno != EROFS) return 3;
        errno = 0;
        if (create_group("NEW") != -1 || errno != EROFS) return 4;
        return get_triple("G", &t) == 3 && t.a == 4 ? 0 : 5;
      }));
      if (status != 0) return "uid " + std::to_string(uid) + ": status " + std::to_string(status);
    }
    return "";
  }));
}

}  // namespace
}  // namespace platformtest
