// SPDX-License-Identifier: MIT
// Helpers for the tests of the platform libraries: private temporary folders, scoped
// environment variables, child processes, threads within the machine's limits and
// short-hand status-cache calls.
#pragma once

#include <gtest/gtest.h>
#include <statuscache.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platformtest {

// Whether every folder from / down to path may be entered by any user.
inline bool reachable_by_all(const std::string &path) {
  for (std::size_t end = path.size(); end != std::string::npos && end > 0;
       end = path.rfind('/', end - 1)) {
    struct stat st;
    if (stat(path.substr(0, end).c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// A fresh folder under $TMPDIR (or /tmp), removed with its contents at the end of the scope.
// For tests that act as other users: under /tmp when $TMPDIR lies in a folder other users
// cannot enter.
class TempDir {
 public:
  enum class Reach { kOwner, kAllUsers };
  explicit TempDir(Reach reach = Reach::kOwner) {
    const char *env = std::getenv("TMPDIR");
    std::string base = env != nullptr && *env != '\0' ? env : "/tmp";
    if (reach == Reach::kAllUsers && !reachable_by_all(base)) base = "/tmp";
    std::string templ = base + "/platform-test-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    path_ = templ;
    owner_ = getpid();
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  ~TempDir() {
    if (getpid() != owner_) return;  // a forked child leaves the folder to its parent
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string &path() const { return path_; }
  std::string sub(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  pid_t owner_;
};

// Sets (or with nullptr unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedEnv(const char *name, const std::string &value) : ScopedEnv(name, value.c_str()) {}
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Every entry below root, as its path relative to root.
inline std::set<std::string> list_tree(const std::string &root) {
  std::set<std::string> entries;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    entries.insert(std::filesystem::relative(it->path(), root).string());
  }
  return entries;
}

// Runs body in a child process; its result is the child's exit status. The child never
// returns into the test framework.
inline pid_t spawn(const std::function<int()> &body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 100;
    try {
      status = body();
    } catch (...) {
      status = 101;
    }
    _exit(status);
  }
  return pid;
}

// The exit status of the child, or 128 + the signal that ended it.
inline int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Anonymous memory shared with the children forked after it was made.
template <typename T>
class Shared {
 public:
  Shared() {
    void *p = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      ADD_FAILURE() << "mmap failed";
      return;
    }
    object_ = new (p) T();
  }
  Shared(const Shared &) = delete;
  Shared &operator=(const Shared &) = delete;
  ~Shared() {
    if (object_ == nullptr) return;
    object_->~T();
    munmap(object_, sizeof(T));
  }
  T *operator->() const { return object_; }

 private:
  T *object_ = nullptr;
};

// How many more threads this process may start, at most wanted: a share of the kernel's
// thread limit (which follows the RAM of a small board) and of RLIMIT_NPROC, which the
// tests running in parallel share.
inline int thread_budget(int wanted) {
  long limit = wanted;
  if (FILE *f = std::fopen("/proc/sys/kernel/threads-max", "r")) {
    long max = 0;
    if (std::fscanf(f, "%ld", &max) == 1 && max > 0) limit = std::min(limit, max / 16);
    std::fclose(f);
  }
  struct rlimit nproc;
  if (getrlimit(RLIMIT_NPROC, &nproc) == 0 && nproc.rlim_cur != RLIM_INFINITY) {
    limit = std::min(limit, static_cast<long>(nproc.rlim_cur / 16));
  }
  return static_cast<int>(std::max(limit, 2L));
}

// Runs body(i) for i in [0, n) on n threads with small stacks (64 KiB: a 32-bit process has
// room for few default ones) and waits for them; the number of threads that could start.
inline int run_threads(int n, const std::function<void(int)> &body) {
  struct Job {
    const std::function<void(int)> *body;
    int index;
  };
  std::vector<Job> jobs(static_cast<std::size_t>(n));
  std::vector<pthread_t> threads;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{64} << 10);
  for (int i = 0; i < n; ++i) {
    jobs[static_cast<std::size_t>(i)] = Job{&body, i};
    pthread_t thread;
    auto start = [](void *arg) -> void * {
      auto *job = static_cast<Job *>(arg);
      (*job->body)(job->index);
      return nullptr;
    };
    if (pthread_create(&thread, &attr, start, &jobs[static_cast<std::size_t>(i)]) != 0) break;
    threads.push_back(thread);
  }
  pthread_attr_destroy(&attr);
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  return static_cast<int>(threads.size());
}

// The descriptors of this process that name something below dir.
inline std::vector<std::string> descriptors_below(const std::string &dir) {
  std::vector<std::string> found;
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) == nullptr) return found;
  const std::string prefix = std::string(real) + "/";
  DIR *fds = opendir("/proc/self/fd");
  if (fds == nullptr) return found;
  while (const dirent *entry = readdir(fds)) {
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    const std::string named(target);
    if (named == real || named.rfind(prefix, 0) == 0) found.push_back(named);
  }
  closedir(fds);
  return found;
}

// A NULL-terminated parameter list.
class Params {
 public:
  Params &add(const char *name, int type, void *data, std::size_t size) {
    params_.push_back(scache_param{name, size, data, type});
    return *this;
  }
  scache_param **get() {
    pointers_.clear();
    for (auto &p : params_) pointers_.push_back(&p);
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<scache_param> params_;
  std::vector<scache_param *> pointers_;
};

// sc_create_group as the device's provisioning calls it.
inline int create_group(const char *group) { return sc_create_group(group, 100, 0); }

inline int put_int(const char *group, const char *name, std::int32_t value, int flags = 2) {
  Params params;
  params.add(name, 1, &value, sizeof value);
  return sc_set_group(group, params.get(), flags);
}

inline int put_string(const char *group, const char *name, const std::string &value,
                      int flags = 2) {
  std::string copy = value;
  Params params;
  params.add(name, 3, copy.data(), copy.size() + 1);
  return sc_set_group(group, params.get(), flags);
}

inline std::optional<std::int32_t> get_int(const char *group, const char *name, int type = 1) {
  std::int32_t value = 0;
  Params params;
  params.add(name, type, &value, sizeof value);
  if (sc_get_group(group, params.get(), 0) != 1) return std::nullopt;
  return value;
}

inline std::optional<std::string> get_string(const char *group, const char *name,
                                             std::size_t size = 256, int type = 3) {
  std::vector<char> buffer(size);
  Params params;
  params.add(name, type, buffer.data(), buffer.size());
  if (sc_get_group(group, params.get(), 0) != 1) return std::nullopt;
  return std::string(buffer.data());
}

// Three integers of one group, written or read in one call.
struct Triple {
  std::int32_t a, b, c;
};

// b and c follow from a, so a reader can tell a triple that was never written.
inline Triple triple_of(std::int32_t a) { return Triple{a, -a, a ^ 0x5a5a5a5a}; }
inline bool consistent(const Triple &t) { return t.b == -t.a && t.c == (t.a ^ 0x5a5a5a5a); }

inline int put_triple(const char *group, Triple t, int flags = 0) {
  Params params;
  params.add("A", 1, &t.a, 4).add("B", 1, &t.b, 4).add("C", 1, &t.c, 4);
  return sc_set_group(group, params.get(), flags);
}

// sc_get_group's result; t is filled when it is 3.
inline int get_triple(const char *group, Triple *t) {
  Params params;
  params.add("A", 1, &t->a, 4).add("B", 1, &t->b, 4).add("C", 1, &t->c, 4);
  return sc_get_group(group, params.get(), 0);
}

// Every case gets its own store folder (not yet created) inside its own temporary folder.
class StoreTest : public ::testing::Test {
 protected:
  explicit StoreTest(TempDir::Reach reach = TempDir::Reach::kOwner) : temp_(reach) {}
  const std::string &root() const { return temp_.path(); }
  const std::string &store() const { return store_; }

 private:
  TempDir temp_;
  std::string store_ = temp_.sub("store");
  ScopedEnv env_{"STATUSCACHE_DIR", store_};
};

}  // namespace platformtest
