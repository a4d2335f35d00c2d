#include "tool_util.h"

#include "fixtures/emulation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

gchar **test_environ(const std::string &cache, const std::string &bootblock,
                     const std::string &locale = "C") {
  gchar **env = g_get_environ();
  env = g_environ_setenv(env, "STATUSCACHE_DIR", cache.c_str(), TRUE);
  env = g_environ_setenv(env, "BOOTBLOCK_FILE", bootblock.c_str(), TRUE);
  return g_environ_setenv(env, "LC_ALL", locale.c_str(), TRUE);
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
                                nullptr, &pid, nullptr, &out_, nullptr, &error)) {
    ADD_FAILURE() << "cannot start " << args[0] << ": " << error->message;
    g_error_free(error);
    return;
  }
  pid_ = pid;
}

Background::~Background() {
  if (pid_ > 0) stop(SIGKILL);
  if (out_ >= 0) close(out_);
}

std::string Background::read_line(int timeout_ms) {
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
    if (poll(&p, 1, static_cast<int>(left_ms)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return "";
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

int Background::stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  return JsonNodePtr(json_node_copy(json_parser_get_root(parser.get())));
}

JsonObject *object(JsonNode *node) {
  if (node == nullptr || !JSON_NODE_HOLDS_OBJECT(node)) {
    ADD_FAILURE() << "not a JSON object";
    return nullptr;
  }
  return json_node_get_object(node);
}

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
  if (node == nullptr || JSON_NODE_HOLDS_NULL(node)) return "";
  if (json_node_get_value_type(node) != G_TYPE_STRING) {
    ADD_FAILURE() << name << " is not a string";
    return "";
  }
  return json_node_get_string(node);
}

gint64 member_int(JsonObject *o, const char *name) {
  JsonNode *node = member(o, name);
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
  GChars base(g_dir_make_tmp("resolutionctl-XXXXXX", nullptr));
  ASSERT_NE(base, nullptr);
  base_ = base.get();
  tree_ = base_ + "/tree";
  cache_ = base_ + "/statuscache";
  bootblock_ = base_ + "/bootblock.conf";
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
  const fs::path path = fs::path(tree_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

void ToolTest::remove(const std::string &relative) const {
  fs::remove(fs::path(tree_) / relative);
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

Outcome ToolTest::run(const std::vector<std::string> &args) const { return spawn(args, false); }

Outcome ToolTest::run_in_tree_to_full(const std::vector<std::string> &args) const {
  std::vector<std::string> all = {"--root", tree_};
  all.insert(all.end(), args.begin(), args.end());
  return spawn(all, true);
}

namespace {

// In the child before exec: stdout on a device where every write fails with ENOSPC.
void stdout_to_full(gpointer) {
  const int fd = open("/dev/full", O_WRONLY);
  if (fd >= 0) dup2(fd, STDOUT_FILENO);
}

}  // namespace

Outcome ToolTest::spawn(const std::vector<std::string> &args, bool to_full) const {
  std::vector<char *> argv;
  std::string program = RESOLUTIONCTL_PATH;
  std::vector<std::string> emulator = emulation::emulator_command();
  for (std::string &word : emulator) argv.push_back(word.data());
  argv.push_back(program.data());
  std::vector<std::string> copies(args);
  for (std::string &arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Strv env(test_environ(cache_, bootblock_, locale_));

  gchar *out = nullptr, *err = nullptr;
  gint wait_status = 0;
  GError *error = nullptr;
  Outcome result;
  if (!g_spawn_sync(nullptr, argv.data(), env.get(), G_SPAWN_DEFAULT,
                    to_full ? stdout_to_full : nullptr, nullptr, to_full ? nullptr : &out, &err,
                    &wait_status, &error)) {
    ADD_FAILURE() << "cannot run " << program << ": " << error->message;
    g_error_free(error);
    return result;
  }
  GChars out_holder(out), err_holder(err);
  result.out = out ? out : "";
  result.err = err ? err : "";
  result.exited = WIFEXITED(wait_status);
  result.status = result.exited ? WEXITSTATUS(wait_status) : -1;
  return result;
}

std::unique_ptr<Background> ToolTest::start_in_tree(const std::vector<std::string> &args) const {
  std::vector<std::string> all = emulation::emulator_command();
  for (const char *word : {RESOLUTIONCTL_PATH, "--root"}) all.push_back(word);
  all.push_back(tree_);
  all.insert(all.end(), args.begin(), args.end());
  Strv env(test_environ(cache_, bootblock_));
  return std::make_unique<Background>(all, env.get());
}

Outcome ToolTest::run_in_tree(const std::vector<std::string> &args) const {
  std::vector<std::string> all = {"--root", tree_};
  all.insert(all.end(), args.begin(), args.end());
  return run(all);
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
