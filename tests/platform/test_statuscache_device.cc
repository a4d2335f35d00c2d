// SPDX-License-Identifier: MIT
// The status cache under the conditions of a device in the field: a file system that fills
// up, damaged store files, clients that die in the middle of a read, processes of several
// users, a group member who plants symbolic links, and a store on a read-only mount.
//
// Cases that need a mount run in a child process of their own with a private mount
// namespace; they, and the cases that need other user ids, skip cleanly without root.

#include "fixtures/time_limits.h"
#include "platform_test_util.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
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

// The contents of every file in dir, by name.
std::map<std::string, std::string> read_files(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const std::string &name : list_tree(dir)) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Puts dir back to exactly these files.
void write_files(const std::string &dir, const std::map<std::string, std::string> &files) {
  for (const std::string &name : list_tree(dir)) unlink((dir + "/" + name).c_str());
  for (const auto &[name, bytes] : files) {
    std::ofstream(dir + "/" + name, std::ios::binary).write(bytes.data(),
                                                           static_cast<std::streamsize>(bytes.size()));
  }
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
  std::string fs_store() const { return fs_ + "/store"; }
  std::string filler() const { return fs_ + "/filler"; }

 private:
  std::string fs_ = root() + "/fs";
};

// A group made on a file system without room for it fails with ENOSPC and leaves nothing
// behind; once there is room, it is made as usual.
TEST_F(FullStorage, ANewGroupOnAFullDiskFailsWithEnospcAndLeavesNothing) {
  const std::uint64_t leaves[] = {0, 2048};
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
      if (const std::set<std::string> left = list_tree(fs_store()); !left.empty()) {
        return "left behind: " + *left.begin() + where;
      }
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

    // Readers of several threads each in several processes, on the full disk.
    constexpr int kProcesses = 4;
    const int threads = thread_budget(16 * kProcesses) / kProcesses;
    std::vector<pid_t> readers;
    for (int p = 0; p < kProcesses; ++p) {
      readers.push_back(spawn([threads] {
        std::atomic<int> bad{0};
        const int started = run_threads(threads, [&bad](int) {
          for (int i = 0; i < 200; ++i) {
            Triple got{};
            if (get_triple("G", &got) != 3 || !consistent(got)) bad.fetch_add(1);
          }
        });
        return bad.load() == 0 && started == threads ? 0 : 1;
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
    // With room again, writes land.
    errno = 0;
    unlink(filler().c_str());
    if (put_string("G", "after", value) != 1) return "write with room again: " + errno_text(errno);
    return "";
  }));
}

// ---------------------------------------------------------------------------------------
// Damaged store files.

// Bytes this process has read with read() and its kin so far, or -1 where the kernel does not
// count them.
long long bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// Processor time this process has used so far, in microseconds.
long long cpu_used() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

class DamagedStore : public StoreTest {
 protected:
  // The groups of the store and the first value of each triple; GROUP1 holds a text longer
  // than the 8 KiB that the cases damage.
  static const std::vector<std::pair<std::string, std::int32_t>> &groups() {
    static const std::vector<std::pair<std::string, std::int32_t>> list = {
        {"GROUP0", 0}, {"GROUP1", 1}, {".", 2}};
    return list;
  }

  // Made in a child, so that this process has used no store before the damage.
  void make_store() {
    ASSERT_EQ(0, wait_for(spawn([] {
      for (const auto &[group, a] : groups()) {
        if (create_group(group.c_str()) != 0 || put_triple(group.c_str(), triple_of(a), 2) != 3) {
          return 1;
        }
        if (put_string(group.c_str(), "S", std::string(300, 'a' + a)) != 1) return 2;
      }
      return put_string("GROUP1", "BIG", std::string(9000, 'b')) == 1 ? 0 : 3;
    })));
  }

  // In a child, after file was damaged: no call reads much of it or takes long (200 ms of
  // processor time, times the target's slowness: a board's kernel counts a vCPU the machine
  // that emulates it left waiting as time of the process it ran) to refuse it, every group reads as made or is refused with EIO (only the damaged
  // file's own group, where the store keeps one file per group), and the device's
  // provisioning (write; when it fails, create and write again) makes every group readable
  // with its new value. 0, or what went wrong as a status.
  static int check(const std::string &file) {
    constexpr long long kMaxBytesPerCall = 2 << 20;
    // Microseconds: a hang, not a slow read.
    constexpr long long kMaxCpuPerCall = 200000LL * time_limits::kSlowFactor;
    long long before = bytes_read_so_far();
    long long cpu_before = cpu_used();
    auto read_little = [&before, &cpu_before] {
      const long long now = bytes_read_so_far();
      const long long cpu_now = cpu_used();
      const bool ok = (before < 0 || now - before <= kMaxBytesPerCall) &&
                      cpu_now - cpu_before <= kMaxCpuPerCall;
      before = now;
      cpu_before = cpu_now;
      return ok;
    };
    // The group whose file was damaged, where the store keeps a file per group.
    std::string damaged_group;
    for (const auto &[group, a] : groups()) {
      if (file == group || (group == "." && file == "...")) damaged_group = group;
    }
    for (const auto &[group, a] : groups()) {
      Triple t{};
      errno = 0;
      const int r = get_triple(group.c_str(), &t);
      if (!read_little()) return 10;
      if (r == 3 ? t.a != a || !consistent(t) : r != -1 || errno != EIO) return 11;
      if (r != 3 && !damaged_group.empty() && group != damaged_group) return 12;
    }
    std::int32_t v = 100;
    for (const auto &[group, a] : groups()) {
      const char *g = group.c_str();
      if (put_triple(g, triple_of(v)) != 3) {
        if (!read_little()) return 20;
        if (create_group(g) != 0 || put_triple(g, triple_of(v), 2) != 3) return 21;
      }
      if (!read_little()) return 22;
      Triple t{};
      if (get_triple(g, &t) != 3 || t.a != v || !consistent(t)) return 23;
      ++v;
    }
    return 0;
  }

  // Damages each file of the store in turn with each of damages(its bytes) (and apply(path,
  // label) after writing them), runs check() in a child, and puts the store back. Counts the
  // cases.
  int run_cases(const std::function<std::vector<std::pair<std::string, std::string>>(
                    const std::string &bytes)> &damages,
                const std::function<void(const std::string &path, const std::string &how)>
                    &apply = nullptr) {
    const auto original = read_files(store());
    int cases = 0;
    for (const auto &[name, bytes] : original) {
      for (const auto &[how, damaged] : damages(bytes)) {
        SCOPED_TRACE(name + ": " + how);
        auto files = original;
        files[name] = damaged;
        write_files(store(), files);
        if (apply) apply(store() + "/" + name, how);
        const std::string file = name;
        EXPECT_EQ(0, wait_for(spawn([&file] { return check(file); })));
        ++cases;
      }
    }
    write_files(store(), original);
    return cases;
  }
};

// Every file of the store cut short, at its start, inside its first word, in its middle and
// by one byte.
TEST_F(DamagedStore, TruncatedFilesAreRefusedWithEioAndRepaired) {
  make_store();
  const int cases = run_cases([](const std::string &bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7},
                                   bytes.size() / 2, bytes.size() - 1}) {
      if (size < bytes.size()) out.push_back({"to " + std::to_string(size), bytes.substr(0, size)});
    }
    return out;
  });
  EXPECT_GT(cases, 0);
}

// Every file of the store grown to a sparse 32 GiB: refused at once, not read.
TEST_F(DamagedStore, HugeSparseFilesAreRefusedUnread) {
  make_store();
  const int cases = run_cases(
      [](const std::string &bytes) {
        return std::vector<std::pair<std::string, std::string>>{{"32 GiB", bytes}};
      },
      [](const std::string &path, const std::string &) {
        ASSERT_EQ(0, truncate64(path.c_str(), std::int64_t{32} << 30)) << std::strerror(errno);
      });
  EXPECT_GT(cases, 0);
}

// Any 4-byte field of the first 8 KiB of every file set to 0 or to all ones: every offset of
// the first 64 bytes, then every 37th (so fields at every alignment are hit).
TEST_F(DamagedStore, AnyWordSetToZeroOrAllOnesIsRefusedWithEioAndRepaired) {
  make_store();
  const int cases = run_cases([](const std::string &bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::size_t end = std::min<std::size_t>(bytes.size(), 8192);
    for (std::size_t at = 0; at + 4 <= end; at += at < 64 ? 1 : 37) {
      for (const char fill : {'\0', '\xff'}) {
        std::string damaged = bytes;
        damaged.replace(at, 4, 4, fill);
        if (damaged == bytes) continue;
        out.push_back({std::to_string(at) + (fill == 0 ? " zero" : " ones"), damaged});
      }
    }
    return out;
  });
  EXPECT_GT(cases, 200);
}

// ---------------------------------------------------------------------------------------
// Clients that die in the middle of a read.

struct KillState {
  std::atomic<bool> writer_done{false};
  std::atomic<int> failed_writes{0};
  std::atomic<int> first_error{0};
};

// A client of several threads that read without pause until it is killed.
int reading_client(int threads) {
  run_threads(threads, [](int) {
    for (;;) {
      Triple got{};
      get_triple("G0", &got);
      get_triple("G1", &got);
    }
  });
  return 0;
}

// A provisioner writes 30,000 times while clients beside it are killed in the middle of
// their reads, again and again: every write lands, and the folder holds the groups and the
// lock file and nothing more.
TEST_F(DamagedStore, WritesBesideReadersKilledMidReadAllLand) {
  constexpr int kRounds = 15000;  // each a write of two groups
  ASSERT_EQ(0, wait_for(spawn([] {
    for (const char *group : {"G0", "G1"}) {
      if (create_group(group) != 0 || put_triple(group, triple_of(0), 2) != 3) return 1;
    }
    return 0;
  })));
  Shared<KillState> state;
  const pid_t writer = spawn([&] {
    for (std::int32_t i = 1; i <= kRounds; ++i) {
      for (const char *group : {"G0", "G1"}) {
        errno = 0;
        if (put_triple(group, triple_of(i)) != 3 && state->failed_writes.fetch_add(1) == 0) {
          state->first_error.store(errno);
        }
      }
    }
    state->writer_done.store(true);
    return 0;
  });
  std::mt19937 random(13);
  const int threads = std::min(4, thread_budget(4));
  int clients = 0;
  while (!state->writer_done.load()) {
    const pid_t client = spawn([threads] { return reading_client(threads); });
    usleep(2000 + random() % 10000);
    kill(client, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, wait_for(client));
    ++clients;
  }
  EXPECT_EQ(0, wait_for(writer));
  EXPECT_GT(clients, 0);
  EXPECT_EQ(0, state->failed_writes.load()) << "first error " << errno_text(state->first_error);
  off_t total = 0;
  for (const auto &[name, bytes] : read_files(store())) total += static_cast<off_t>(bytes.size());
  EXPECT_EQ((std::set<std::string>{"G0", "G1"}), list_tree(store()));
  EXPECT_LE(total, 4096);
  EXPECT_EQ(0, wait_for(spawn([] {
    Triple t{};
    return get_triple("G0", &t) == 3 && t.a == kRounds && get_triple("G1", &t) == 3 &&
                   t.a == kRounds
               ? 0
               : 1;
  })));
}

// ---------------------------------------------------------------------------------------
// Processes of several users, and a store on a read-only mount.

constexpr uid_t kOwner = 4101;
constexpr uid_t kMember = 4102;
constexpr uid_t kOutsider = 4103;
constexpr uid_t kOtherMember = 4104;
constexpr gid_t kDeviceGroup = 4200;  // the group the device gives the store directory
constexpr gid_t kUserGroup = 4201;    // every test user's own group
constexpr int kRefused = 77;          // a child's status: the machine refused the uid switch

// In a child: the process takes on uid, with kUserGroup and the supplementary groups.
bool become(uid_t uid, const std::vector<gid_t> &groups) {
  return setgroups(groups.size(), groups.data()) == 0 && setgid(kUserGroup) == 0 &&
         setuid(uid) == 0;
}

// The store's folder lies where every test user can reach it, whoever may enter the
// folders of the checkout or of $TMPDIR.
class SharedStore : public StoreTest {
 protected:
  SharedStore() : StoreTest(TempDir::Reach::kAllUsers) {}
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    ASSERT_EQ(0, chmod(root().c_str(), 0755));
  }
  // A folder for a store, owned by kOwner and given to kDeviceGroup with mode.
  void make_folder(const std::string &dir, mode_t mode) {
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, chown(dir.c_str(), kOwner, kDeviceGroup));
    ASSERT_EQ(0, chmod(dir.c_str(), mode));
  }
};

#define EXPECT_AS_USER(status)                                                      \
  do {                                                                              \
    const int status_ = (status);                                                   \
    if (status_ == kRefused) GTEST_SKIP() << "this machine refuses the uid switch"; \
    EXPECT_EQ(0, status_);                                                          \
  } while (0)

// The group that a user's process tries to make.
std::string new_group(uid_t uid) { return "NEW" + std::to_string(uid); }

// Who may read and who may change a store that the device shares through a group: any user
// who may read the folder reads; who may write follows the folder's permissions.
TEST_F(SharedStore, EveryoneReadsAndWhomTheFolderAllowsWrites) {
  struct Case {
    const char *label;
    uid_t uid;
    std::vector<gid_t> groups;
    bool writes;
  };
  const struct Folder {
    const char *name;
    mode_t mode;
    std::vector<Case> cases;
  } folders[] = {
      {"shared for reading",
       02755,
       {{"member of the device group", kMember, {kDeviceGroup}, false},
        {"user outside the group", kOutsider, {}, false},
        {"owner", kOwner, {}, true}}},
      {"shared for writing",
       02775,
       {{"member of the device group", kMember, {kDeviceGroup}, true},
        {"user outside the group", kOutsider, {}, false},
        {"owner", kOwner, {}, true}}},
  };
  for (const Folder &folder : folders) {
    SCOPED_TRACE(folder.name);
    const std::string dir = root() + "/" + std::to_string(folder.mode);
    make_folder(dir, folder.mode);
    const ScopedEnv env("STATUSCACHE_DIR", dir);
    EXPECT_AS_USER(wait_for(spawn([] {
      if (!become(kOwner, {})) return kRefused;
      umask(022);
      return create_group("G") == 0 && put_triple("G", triple_of(1), 2) == 3 ? 0 : 1;
    })));
    std::int32_t current = 1;
    for (const Case &c : folder.cases) {
      SCOPED_TRACE(c.label);
      const std::int32_t next = current + 1;
      EXPECT_AS_USER(wait_for(spawn([&c, current, next] {
        if (!become(c.uid, c.groups)) return kRefused;
        Triple t{};
        if (get_triple("G", &t) != 3 || t.a != current) return 2;
        errno = 0;
        const int written = put_triple("G", triple_of(next));
        if (c.writes ? written != 3 : written != -1 || errno != EACCES) return 3;
        errno = 0;
        const int made = create_group(new_group(c.uid).c_str());
        if (c.writes ? made != 0 : made != -1 || errno != EACCES) return 4;
        return 0;
      })));
      if (c.writes) current = next;
      // What the owner reads afterwards: the write landed, or nothing changed.
      EXPECT_AS_USER(wait_for(spawn([&c, current] {
        if (!become(kOwner, {})) return kRefused;
        Triple t{};
        if (get_triple("G", &t) != 3 || t.a != current || !consistent(t)) return 1;
        errno = 0;
        return (get_triple(new_group(c.uid).c_str(), &t) == 0) == c.writes ? 0 : 2;
      })));
    }
  }
}

// In a folder shared with a group, its files stay readable for whoever may read the folder,
// whatever the umask of the process that wrote them last.
TEST_F(SharedStore, TheGroupUsesTheStoreWhateverTheOwnersUmask) {
  const std::string dir = root() + "/store";
  make_folder(dir, 02775);
  const ScopedEnv env("STATUSCACHE_DIR", dir);
  EXPECT_AS_USER(wait_for(spawn([] {
    if (!become(kOwner, {})) return kRefused;
    umask(077);
    return create_group("G") == 0 && put_int("G", "P", 1) == 1 ? 0 : 2;
  })));
  EXPECT_AS_USER(wait_for(spawn([] {
    if (!become(kMember, {kDeviceGroup})) return kRefused;
    umask(077);
    return put_int("G", "P", 2, 0) == 1 && get_int("G", "P") == 2 ? 0 : 2;
  })));
  EXPECT_AS_USER(wait_for(spawn([] {
    if (!become(kOwner, {})) return kRefused;
    if (get_int("G", "P") != 2 || put_int("G", "P", 3, 0) != 1) return 1;
    return 0;
  })));
  EXPECT_AS_USER(wait_for(spawn([] {
    if (!become(kOutsider, {})) return kRefused;
    return get_int("G", "P") == 3 ? 0 : 1;
  })));
}

// A store made in a folder of its owner alone, which the device later gives to its group
// (chgrp, chmod 2775): the group's members write it from then on, before the owner writes
// again, and the owner after them. The owner is root or a user of that group.
TEST_F(SharedStore, AFolderMadeGroupWritableLaterIsTheGroupsAtOnce) {
  const struct {
    const char *label;
    uid_t owner;
  } owners[] = {{"a user", kOwner}, {"root", 0}};
  int n = 0;
  for (const auto &c : owners) {
    SCOPED_TRACE(c.label);
    const std::string dir = root() + "/store" + std::to_string(n++);
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, chown(dir.c_str(), c.owner, c.owner == 0 ? 0 : kUserGroup));
    const ScopedEnv env("STATUSCACHE_DIR", dir);
    const uid_t owner = c.owner;
    const auto as_owner = [owner](std::int32_t value) {
      return wait_for(spawn([owner, value] {
        if (owner != 0 && !become(owner, {kDeviceGroup})) return kRefused;
        if (create_group("G") != 0) return 1;
        return put_int("G", "P", value) == 1 ? 0 : 2;
      }));
    };
    const auto as_member = [](std::int32_t value) {
      return wait_for(spawn([value] {
        if (!become(kMember, {kDeviceGroup})) return kRefused;
        errno = 0;
        if (put_int("G", "P", value, 0) == 1) return get_int("G", "P") == value ? 0 : 1;
        return errno == EACCES ? 3 : 2;
      }));
    };
    EXPECT_AS_USER(as_owner(1));
    ASSERT_EQ(0, chown(dir.c_str(), static_cast<uid_t>(-1), kDeviceGroup));
    ASSERT_EQ(0, chmod(dir.c_str(), 02775));
    EXPECT_AS_USER(as_member(2));
    EXPECT_AS_USER(as_owner(3));
    EXPECT_AS_USER(as_member(4));
    EXPECT_EQ(4, get_int("G", "P"));
  }
}

// In a folder with the sticky bit a member replaces only the group files it wrote last; the
// folder's owner replaces any. A write refused so fails with EACCES and changes nothing.
TEST_F(SharedStore, InAStickyFolderAMemberReplacesOnlyTheFilesItWroteLast) {
  const std::string dir = root() + "/store";
  make_folder(dir, 03775);
  const ScopedEnv env("STATUSCACHE_DIR", dir);
  const auto as_user = [](uid_t uid, const std::function<int()> &body) {
    return wait_for(spawn([uid, &body] {
      if (!become(uid, {kDeviceGroup})) return kRefused;
      return body();
    }));
  };
  const auto refused = [](const char *group, std::int32_t value) {
    errno = 0;
    return put_int(group, "P", value, 0) == -1 && errno == EACCES;
  };
  EXPECT_AS_USER(as_user(kOwner, [] {
    return create_group("G") == 0 && put_int("G", "P", 1) == 1 ? 0 : 1;
  }));
  EXPECT_AS_USER(as_user(kMember, [&] {
    if (!refused("G", 2)) return 1;
    if (create_group("M") != 0 || put_int("M", "P", 1) != 1) return 2;
    return put_int("M", "P", 2, 0) == 1 ? 0 : 3;
  }));
  EXPECT_AS_USER(as_user(kOtherMember, [&] { return refused("M", 3) ? 0 : 1; }));
  EXPECT_AS_USER(as_user(kOwner, [] { return put_int("M", "P", 4, 0) == 1 ? 0 : 1; }));
  EXPECT_EQ(1, get_int("G", "P"));
  EXPECT_EQ(4, get_int("M", "P"));
}

// Whatever stands at a name the store once used for its lock file (a hard link to a file of
// root's, say) is neither used nor changed: root's writes leave the file's mode and group
// as they were.
TEST_F(SharedStore, AWriteChangesNoFileTheStoreDidNotMake) {
  const std::string dir = root() + "/store";
  ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
  const ScopedEnv env("STATUSCACHE_DIR", dir);
  const std::string victim = root() + "/victim";
  std::ofstream(victim) << "root's\n";
  ASSERT_EQ(0, chmod(victim.c_str(), 0644));
  ASSERT_EQ(0, chown(victim.c_str(), 0, kDeviceGroup));
  ASSERT_EQ(0, link(victim.c_str(), (dir + "/..lock").c_str()));
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "P", 1));
  ASSERT_EQ(0, chmod(dir.c_str(), 02775));
  ASSERT_EQ(0, chown(dir.c_str(), 0, kUserGroup));
  ASSERT_EQ(1, put_int("G", "P", 2));
  struct stat st;
  ASSERT_EQ(0, stat(victim.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_EQ(kDeviceGroup, st.st_gid);
}

// A member of the group of a group-writable store replaces each of its files with a
// symbolic link to a file outside the store (or puts one where a writer makes its new
// file). Root's processes then read and write the store: the victim stays as it was.
TEST_F(SharedStore, SymbolicLinksOfAGroupMemberLeaveFilesOutsideTheStoreAlone) {
  const std::string dir = root() + "/store";
  make_folder(dir, 02775);
  const ScopedEnv env("STATUSCACHE_DIR", dir);
  const std::string victim = root() + "/victim";
  const std::string victim_bytes = "a file of root's that the store must never touch\n";
  std::ofstream(victim, std::ios::binary) << victim_bytes;
  ASSERT_EQ(0, chmod(victim.c_str(), 0644));
  struct stat before;
  ASSERT_EQ(0, stat(victim.c_str(), &before));
  EXPECT_AS_USER(wait_for(spawn([] {
    if (!become(kOwner, {})) return kRefused;
    return create_group("G") == 0 && put_triple("G", triple_of(1), 2) == 3 ? 0 : 1;
  })));
  std::set<std::string> names = list_tree(dir);
  ASSERT_FALSE(names.empty());
  names.insert("..new");
  EXPECT_AS_USER(wait_for(spawn([&] {
    if (!become(kMember, {kDeviceGroup})) return kRefused;
    for (const std::string &name : names) {
      const std::string path = dir + "/" + name;
      unlink(path.c_str());
      if (symlink(victim.c_str(), path.c_str()) != 0) return 1;
    }
    return 0;
  })));
  // Root, in a child, so that a signal would show as its status.
  const int status = wait_for(spawn([] {
    Triple t{};
    get_triple("G", &t);
    put_triple("G", triple_of(2));
    create_group("G");
    put_triple("G", triple_of(3), 2);
    create_group("NEW");
    put_triple("NEW", triple_of(4), 2);
    get_triple("NEW", &t);
    return 0;
  }));
  EXPECT_EQ(0, status);
  struct stat after;
  ASSERT_EQ(0, stat(victim.c_str(), &after));
  std::ifstream in(victim, std::ios::binary);
  EXPECT_EQ(victim_bytes,
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  EXPECT_EQ(before.st_size, after.st_size);
  EXPECT_EQ(before.st_mode, after.st_mode);
  EXPECT_EQ(before.st_uid, after.st_uid);
  EXPECT_EQ(before.st_gid, after.st_gid);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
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
    if (mount(store().c_str(), store().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, store().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
      return "read-only bind mount: " + errno_text(errno);
    }
    for (const uid_t uid : {uid_t{0}, kOutsider}) {
      const int status = wait_for(spawn([uid] {
        if (uid != 0 && !become(uid, {})) return kRefused;
        Triple t{};
        if (get_triple("G", &t) != 3 || t.a != 4) return 2;
        errno = 0;
        if (put_triple("G", triple_of(5)) != -1 || errno != EROFS) return 3;
        errno = 0;
        if (create_group("NEW") != -1 || errno != EROFS) return 4;
        return get_triple("G", &t) == 3 && t.a == 4 ? 0 : 5;
      }));
      if (status == kRefused) return std::string(kSkip) + "this machine refuses the uid switch";
      if (status != 0) return "uid " + std::to_string(uid) + ": status " + std::to_string(status);
    }
    return "";
  }));
}

}  // namespace
}  // namespace platformtest
