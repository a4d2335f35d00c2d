// SPDX-License-Identifier: MIT
#include "tool_util.h"

#include "fixtures/emulation.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tooltest {
namespace {

namespace fs = std::filesystem;

struct GFree {
  void operator()(void *p) const noexcept { g_free(p); }
};
using GChars = std::unique_ptr<char, GFree>;

struct StrvFree {
  void operator()(gchar **v) const noexcept { g_strfreev(v); }
};
using Strv = std::unique_ptr<gchar *, StrvFree>;

struct ParserUnref {
  void operator()(JsonParser *p) const noexcept { g_object_unref(p); }
};

// Builds a copy of the environment, so the test process's own variables stay unchanged.
// g_environ_setenv consumes the array it is given and may move it, which is why only its result is
// used afterwards. The caller frees the array with g_strfreev, as Strv does.
gchar **test_environ(const std::string &cache, const std::string &bootblock,
                     const std::string &locale = "C") {
  gchar **env = g_get_environ();
  env = g_environ_setenv(env, "STATUSCACHE_DIR", cache.c_str(), TRUE);
  env = g_environ_setenv(env, "BOOTBLOCK_FILE", bootblock.c_str(), TRUE);
  return g_environ_setenv(env, "LC_ALL", locale.c_str(), TRUE);
}

// Runs argv with env; child_setup runs in the child before the exec. Without capture_out the
// child keeps the stdout child_setup gave it.
Outcome spawn(std::vector<std::string> args, gchar **env, GSpawnChildSetupFunc child_setup,
              bool capture_out = true) {
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar *out = nullptr, *err = nullptr;
  gint wait_status = 0;
  GError *error = nullptr;
  Outcome result;
  if (!g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, child_setup, nullptr,
                    capture_out ? &out : nullptr, &err, &wait_status, &error)) {
    ADD_FAILURE() << "cannot run " << args[0] << ": " << error->message;
    g_error_free(error);
    return result;
  }
  GChars out_holder(out), err_holder(err);
  result.out = out ? out : "";
  result.err = err ? err : "";
  // The raw wait status is decoded here: a child that calls exit(3) gives exited true and status
  // 3, while one killed by a signal gives exited false and status -1.
  result.exited = WIFEXITED(wait_status);
  result.status = result.exited ? WEXITSTATUS(wait_status) : -1;
  return result;
}

// In the child: drops every group and root's uid for the other user's. A refusal is reported
// on stderr with this exit status.
constexpr int kSwitchRefused = 125;
// run_as_other_user looks for this exact text at the start of stderr, so both sides must share the
// constant.
constexpr char kSwitchRefusedMessage[] = "cannot switch to the other user: ";
void become_other_user(gpointer) {
  const gid_t gid = kOtherUser;
  // The order matters: groups and gid go first, because once the uid is dropped the process no
  // longer has the right to change them. Setting the real, effective and saved ids together leaves
  // no way back to root.
  if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
      setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
    const char *reason = strerror(errno);
    // GLib has already connected fd 2 to the parent's pipe when this runs, so the text arrives in
    // Outcome::err. The length leaves out the terminating NUL.
    if (write(2, kSwitchRefusedMessage, sizeof kSwitchRefusedMessage - 1) < 0 ||
        write(2, reason, strlen(reason)) < 0) {
      // Nothing more to say.
    }
    // _exit skips exit handlers and stdio flushing, which belong to the parent this child was
    // forked from.
    _exit(kSwitchRefused);
  }
}

// The dynamic section's NEEDED names and RUNPATH folders of an ELF file (readelf reads the
// target's files in a cross build too).
struct DynamicSection {
  std::vector<std::string> needed;
  std::vector<std::string> runpath;
};
DynamicSection dynamic_section(const std::string &file) {
  DynamicSection section;
  gchar *out = nullptr;
  const char *argv[] = {"readelf", "-d", file.c_str(), nullptr};
  if (!g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, &out, nullptr, nullptr, nullptr)) {
    ADD_FAILURE() << "cannot run readelf";
    return section;
  }
  GChars holder(out);
  std::istringstream lines(out ? out : "");
  for (std::string line; std::getline(lines, line);) {
    // The value is whatever stands between the first '[' and the last ']'. A line ending in
    // "(NEEDED) Shared library: [libx.so.1]" gives "libx.so.1"; lines without brackets are
    // skipped.
    const size_t open = line.find('['), close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string value = line.substr(open + 1, close - open - 1);
    if (line.find("(NEEDED)") != std::string::npos) section.needed.push_back(value);
    if (line.find("(RUNPATH)") != std::string::npos || line.find("(RPATH)") != std::string::npos) {
      // One entry can hold several folders: "/a/lib:/b/lib" adds two, in search order.
      std::istringstream folders(value);
      for (std::string folder; std::getline(folders, folder, ':');) section.runpath.push_back(folder);
    }
  }
  return section;
}

// Copies the libraries that program loads through its RUNPATH (the build tree's, or a device's
// in a folder of its own), and theirs, into libdir. What the loader finds in the system's
// library folder is open to every user.
void copy_runpath_libraries(const std::string &program, const fs::path &libdir) {
  // A worklist of files whose dependencies are still to be read; each copied library is added in
  // turn, so indirect dependencies are followed too.
  std::vector<std::string> files = {program};
  while (!files.empty()) {
    const DynamicSection section = dynamic_section(files.back());
    files.pop_back();
    for (const std::string &name : section.needed) {
      for (const std::string &folder : section.runpath) {
        const fs::path library = fs::path(folder) / name;
        // A name already in libdir is skipped, which also ends the loop when libraries need each
        // other. Folders are tried in order and the first one holding the library wins.
        if (folder.empty() || !fs::exists(library) || fs::exists(libdir / name)) continue;
        fs::copy_file(library, libdir / name);
        // The source path is queued, not the copy's.
        files.push_back(library.string());
        break;
      }
    }
  }
}

}  // namespace

Background::Background(const std::vector<std::string> &args, char **env) {
  std::vector<std::string> copies(args);
  std::vector<char *> argv;
  for (std::string &arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  GError *error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                nullptr, &pid, nullptr, &out_, &err_, &error)) {
    ADD_FAILURE() << "cannot start " << args[0] << ": " << error->message;
    g_error_free(error);
    return;
  }
  pid_ = pid;
}

Background::~Background() {
  if (pid_ > 0) stop(SIGKILL);
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

// Bytes after the returned line stay in buffer_ for the next call: after reading "a\nb\nc", two
// calls return "a" and "b" without touching the pipe, and "c" waits for its line feed. The buffer
// is checked before the deadline, so a line already received is returned even with a timeout of 0.
std::string Background::read_line(int timeout_ms) {
  // The monotonic clock counts microseconds, so 10000 ms becomes 10000000. It is not affected by
  // changes to the system time.
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  for (;;) {
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const gint64 left_ms = (deadline - g_get_monotonic_time()) / 1000;
    if (out_ < 0 || left_ms <= 0) return "";
    struct pollfd p = {out_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the remaining time is worked out
    // afresh.
    if (poll(&p, 1, static_cast<int>(left_ms)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    // End of file also wakes poll; read then returns 0 and the wait ends early.
    if (n <= 0) return "";
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

int Background::stop(int signal) {
  // This guard is vital: kill with pid -1 would signal every process the test may signal.
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  // Blocks until the child ends, so the signal has to be one that ends it.
  waitpid(pid_, &status, 0);
  // The kernel may reuse a reaped pid, so it is forgotten here; a second stop() returns -1 and the
  // destructor sends nothing.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Background::errors() {
  std::string text;
  char chunk[4096];
  ssize_t n = 0;
  while (err_ >= 0 && (n = read(err_, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(n));
  return text;
}

JsonNodePtr parse_json(const std::string &text) {
  std::unique_ptr<JsonParser, ParserUnref> parser(json_parser_new());
  GError *error = nullptr;
  if (!json_parser_load_from_data(parser.get(), text.c_str(), static_cast<gssize>(text.size()),
                                  &error)) {
    ADD_FAILURE() << "not JSON (" << error->message << "):\n" << text;
    g_error_free(error);
    return nullptr;
  }
  // The parser owns its root node and is released on return, so the caller gets a copy of its own.
  return JsonNodePtr(json_node_copy(json_parser_get_root(parser.get())));
}

// The result is borrowed from node and is valid only while the document lives.
JsonObject *object(JsonNode *node) {
  if (node == nullptr || !JSON_NODE_HOLDS_OBJECT(node)) {
    ADD_FAILURE() << "not a JSON object";
    return nullptr;
  }
  return json_node_get_object(node);
}

// Accepts a null object, so a chain of lookups after a failed one records more failures instead of
// crashing.
static JsonNode *member(JsonObject *object, const char *name) {
  if (object == nullptr || !json_object_has_member(object, name)) {
    ADD_FAILURE() << "no JSON member " << name;
    return nullptr;
  }
  return json_object_get_member(object, name);
}

JsonObject *member_object(JsonObject *o, const char *name) {
  JsonNode *node = member(o, name);
  if (node == nullptr || !JSON_NODE_HOLDS_OBJECT(node)) {
    ADD_FAILURE() << name << " is not an object";
    return nullptr;
  }
  return json_node_get_object(node);
}

JsonArray *member_array(JsonObject *o, const char *name) {
  JsonNode *node = member(o, name);
  if (node == nullptr || !JSON_NODE_HOLDS_ARRAY(node)) {
    ADD_FAILURE() << name << " is not an array";
    return nullptr;
  }
  return json_node_get_array(node);
}

std::string member_string(JsonObject *o, const char *name) {
  JsonNode *node = member(o, name);
  // A JSON null gives "" without failing the test; a missing member gives "" too, but member() has
  // already recorded a failure.
  if (node == nullptr || JSON_NODE_HOLDS_NULL(node)) return "";
  if (json_node_get_value_type(node) != G_TYPE_STRING) {
    ADD_FAILURE() << name << " is not a string";
    return "";
  }
  return json_node_get_string(node);
}

gint64 member_int(JsonObject *o, const char *name) {
  JsonNode *node = member(o, name);
  // The stored type must match exactly: 5 passes, while 5.0 is parsed as a double and fails.
  if (node == nullptr || json_node_get_value_type(node) != G_TYPE_INT64) {
    ADD_FAILURE() << name << " is not an integer";
    return -1;
  }
  return json_node_get_int(node);
}

bool member_bool(JsonObject *o, const char *name) {
  JsonNode *node = member(o, name);
  if (node == nullptr || json_node_get_value_type(node) != G_TYPE_BOOLEAN) {
    ADD_FAILURE() << name << " is not a boolean";
    return false;
  }
  return json_node_get_boolean(node);
}

bool member_is_null(JsonObject *o, const char *name) {
  JsonNode *node = member(o, name);
  return node != nullptr && JSON_NODE_HOLDS_NULL(node);
}

void ToolTest::SetUp() {
  // The folder is created with access for its owner only, which is why run_as_other_user has to
  // widen the permissions.
  GChars base(g_dir_make_tmp("resolutionctl-XXXXXX", nullptr));
  ASSERT_NE(base, nullptr);
  base_ = base.get();
  tree_ = base_ + "/tree";
  cache_ = base_ + "/statuscache";
  bootblock_ = base_ + "/bootblock.conf";
  // Only the tree is created; the cache and bootblock paths name nothing yet.
  fs::create_directories(tree_);
}

void ToolTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(base_, ignored);
}

void ToolTest::copy_tree(const std::string &from) const {
  fs::copy(from, tree_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void ToolTest::write(const std::string &relative, const std::string &bytes) const {
  // relative must not start with '/', because joining an absolute path would discard tree_.
  const fs::path path = fs::path(tree_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

void ToolTest::remove(const std::string &relative) const {
  fs::remove(fs::path(tree_) / relative);
}

void ToolTest::preload(const std::string &library) {
  set_environment("LD_PRELOAD", library);
  // A sanitizer's runtime must come first among the libraries; the probes have none.
  const char *asan = g_getenv("ASAN_OPTIONS");
  set_environment("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
}

void ToolTest::preload_scache_probe(const std::string &mode) {
  preload(SCACHE_PROBE_PATH);
  set_environment("SCACHE_PROBE", mode);
}

void ToolTest::set_hardware_identity(const std::string &hwid) const {
  std::ofstream file(bootblock_, std::ios::trunc);
  file << "HWID=" << hwid << "\n";
}

void ToolTest::break_status_cache() {
  // A folder below a regular file can never be created, not even by root.
  std::ofstream(base_ + "/not-a-folder") << "x";
  cache_ = base_ + "/not-a-folder/statuscache";
}

void ToolTest::remove_status_cache() const {
  std::error_code ignored;
  fs::remove_all(cache_, ignored);
}

Outcome ToolTest::run(const std::vector<std::string> &args) const {
  std::vector<std::string> argv = emulation::emulator_command();
  argv.push_back(RESOLUTIONCTL_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  Strv env(test_environ(cache_, bootblock_, locale_));
  for (const auto &[name, value] : environment_)
    env.reset(g_environ_setenv(env.release(), name.c_str(), value.c_str(), TRUE));
  return spawn(argv, env.get(), nullptr);
}

namespace {

// In the child before exec: stdout on a device where every write fails with ENOSPC.
void stdout_to_full(gpointer) {
  // Runs after GLib's own redirections, so this stdout is the one the tool keeps.
  const int fd = open("/dev/full", O_WRONLY);
  if (fd >= 0) dup2(fd, STDOUT_FILENO);
}

}  // namespace

Outcome ToolTest::run_in_tree_to_full(const std::vector<std::string> &args) const {
  std::vector<std::string> argv = emulation::emulator_command();
  for (const char *word : {RESOLUTIONCTL_PATH, "--root"}) argv.push_back(word);
  argv.push_back(tree_);
  argv.insert(argv.end(), args.begin(), args.end());
  Strv env(test_environ(cache_, bootblock_, locale_));
  return spawn(argv, env.get(), stdout_to_full, false);
}

std::string ToolTest::other_user_program() {
  const std::string program = base_ + "/other-user/resolutionctl";
  // A non-empty other_user_dir_ marks the copy as made; copying again would throw because the file
  // exists.
  if (!other_user_dir_.empty()) return program;
  other_user_dir_ = base_ + "/other-user";
  const fs::path libdir = other_user_dir_ + "/lib";
  fs::create_directories(libdir);
  fs::copy_file(RESOLUTIONCTL_PATH, program);
  copy_runpath_libraries(RESOLUTIONCTL_PATH, libdir);
  return program;
}

Outcome ToolTest::run_as_other_user(const std::vector<std::string> &args, std::string *refused) {
  std::vector<std::string> argv = emulation::emulator_command();
  argv.push_back(other_user_program());
  // Everything of the test (its tree, status cache and the copy) is readable by every user.
  const fs::perms open = fs::perms::others_read | fs::perms::group_read;
  const fs::perms enter = fs::perms::others_exec | fs::perms::group_exec;
  fs::permissions(base_, open | enter, fs::perm_options::add);
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(base_)) {
    const bool folder = entry.is_directory();
    fs::permissions(entry.path(), folder ? open | enter : open, fs::perm_options::add);
  }
  fs::permissions(other_user_program(), enter, fs::perm_options::add);
  argv.insert(argv.end(), args.begin(), args.end());
  Strv env(test_environ(cache_, bootblock_, locale_));
  for (const auto &[name, value] : environment_)
    env.reset(g_environ_setenv(env.release(), name.c_str(), value.c_str(), TRUE));
  const std::string libdir = other_user_dir_ + "/lib";
  env.reset(g_environ_setenv(env.release(), "LD_LIBRARY_PATH", libdir.c_str(), TRUE));
  Outcome result = spawn(argv, env.get(), become_other_user);
  refused->clear();
  if (result.status == kSwitchRefused && result.err.rfind(kSwitchRefusedMessage, 0) == 0) {
    *refused = result.err;
    return Outcome{};
  }
  return result;
}

std::unique_ptr<Background> ToolTest::start_in_tree(const std::vector<std::string> &args) const {
  std::vector<std::string> all = emulation::emulator_command();
  for (const char *word : {RESOLUTIONCTL_PATH, "--root"}) all.push_back(word);
  all.push_back(tree_);
  all.insert(all.end(), args.begin(), args.end());
  Strv env(test_environ(cache_, bootblock_));
  // The child has its own copy of the environment once started, so env can be freed on return.
  return std::make_unique<Background>(all, env.get());
}

Outcome ToolTest::run_in_tree(const std::vector<std::string> &args) const {
  std::vector<std::string> all = {"--root", tree_};
  all.insert(all.end(), args.begin(), args.end());
  return run(all);
}

void make_link(const std::string &tree, const std::string &relative, const std::string &target) {
  const fs::path path = fs::path(tree) / relative;
  // The target is stored as given and need not exist; a relative one is resolved from the link's
  // own folder.
  fs::create_directories(path.parent_path());
  fs::create_symlink(target, path);
}

void move_within(const std::string &tree, const std::string &from, const std::string &to) {
  fs::create_directories((fs::path(tree) / to).parent_path());
  fs::rename(fs::path(tree) / from, fs::path(tree) / to);
}

bool have_program(const char *name) {
  GChars path(g_find_program_in_path(name));
  return path != nullptr;
}

std::string data_dir() { return RESOLUTION_DATA_DIR; }
std::string fixture_tree(const std::string &name) {
  return std::string(TOOL_TREES_DIR) + "/" + name;
}

}  // namespace tooltest
