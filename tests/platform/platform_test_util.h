// Helpers for the tests of the platform libraries: private temporary folders, scoped
// environment variables, child processes and short-hand status-cache calls.
#pragma once

#include <gtest/gtest.h>
#include <statuscache.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platformtest {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents at the end of the scope.
class TempDir {
 public:
  TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/platform-test-XXXXXX";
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
  const std::string &root() const { return temp_.path(); }
  const std::string &store() const { return store_; }

 private:
  TempDir temp_;
  std::string store_ = temp_.sub("store");
  ScopedEnv env_{"STATUSCACHE_DIR", store_};
};

}  // namespace platformtest
