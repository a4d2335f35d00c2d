// SPDX-License-Identifier: MIT
// Running resolutionctl as a process in tests: every test gets a private folder with its own
// configuration tree, status cache and bootblock file, and reads the tool's exit status,
// stdout and stderr. JSON output is parsed with json-glib.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tooltest {

// The device's configuration files, below a tree's root.
constexpr const char kRC[] = "usr/share/resolutions/resolution.conf";
constexpr const char kLF[] = "etc/sysconfig/le-framework.conf";
constexpr const char kMR[] = "usr/share/resolutions/maxresolution.conf";
constexpr const char kSC[] = "usr/share/resolutions/sets.conf";

struct Outcome {
  bool exited = false;  // false: ended by a signal
  int status = -1;      // exit status when exited
  std::string out;
  std::string err;
};

struct JsonNodeUnref {
  void operator()(JsonNode *node) const noexcept { json_node_unref(node); }
};
using JsonNodePtr = std::unique_ptr<JsonNode, JsonNodeUnref>;

// The parsed JSON document; fails the test (and returns null) when text is not JSON.
JsonNodePtr parse_json(const std::string &text);
// Members of an object node; a missing member fails the test.
JsonObject *object(JsonNode *node);
JsonObject *member_object(JsonObject *object, const char *name);
JsonArray *member_array(JsonObject *object, const char *name);
std::string member_string(JsonObject *object, const char *name);  // "" for null
gint64 member_int(JsonObject *object, const char *name);
bool member_bool(JsonObject *object, const char *name);
bool member_is_null(JsonObject *object, const char *name);

// resolutionctl running in the background, for the subcommands that keep running
// (`monitor`): its stdout is read line by line; stop() signals it and returns its exit
// status.
class Background {
 public:
  Background(const std::vector<std::string> &argv, char **env);
  ~Background();
  Background(const Background &) = delete;
  Background &operator=(const Background &) = delete;
  // The next line of stdout without its line feed; "" when none came within timeout_ms.
  std::string read_line(int timeout_ms = 10000);
  // Sends the signal and waits; the exit status, or -1 when it was ended by a signal.
  int stop(int signal);
  // Everything it wrote on stderr (a pipe: what a run of a few seconds writes fits), once it
  // has stopped.
  std::string errors();

 private:
  int pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string buffer_;
};

// The user without root's rights that tests run things as when the suite runs as root.
constexpr uid_t kOtherUser = 65534;  // nobody

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test's configuration tree (--root) and status cache (STATUSCACHE_DIR).
  const std::string &tree() const { return tree_; }
  const std::string &cache() const { return cache_; }

  // Copies a whole tree (the example device, a fixture tree) into tree().
  void copy_tree(const std::string &from) const;
  // Writes bytes to tree()/relative, making folders as needed.
  void write(const std::string &relative, const std::string &bytes) const;
  // Removes tree()/relative.
  void remove(const std::string &relative) const;
  // The hardware identity that `provision allowed` reads.
  void set_hardware_identity(const std::string &hwid) const;
  // A variable of the tool's environment besides those of the test.
  void set_environment(const std::string &name, const std::string &value) {
    environment_.emplace_back(name, value);
  }
  // Preloads a library into the tool.
  void preload(const std::string &library);
  // Preloads tests/tool/scache_probe.c into the tool in `mode` ("flip", "forbid").
  void preload_scache_probe(const std::string &mode);
  // The locale the tool runs in (LC_ALL; "C" unless set).
  void set_locale(const std::string &locale) { locale_ = locale; }
  // Points STATUSCACHE_DIR somewhere nothing can be created.
  void break_status_cache();
  // Removes the status cache: the next run starts unprovisioned.
  void remove_status_cache() const;

  // resolutionctl with args (and nothing else from the command line).
  Outcome run(const std::vector<std::string> &args) const;
  // resolutionctl --root tree() args...
  Outcome run_in_tree(const std::vector<std::string> &args) const;
  // resolutionctl --root tree() args... with stdout on /dev/full (out stays empty).
  Outcome run_in_tree_to_full(const std::vector<std::string> &args) const;
  // resolutionctl --root tree() args... in the background.
  std::unique_ptr<Background> start_in_tree(const std::vector<std::string> &args) const;

  // Running as a user without root's rights while the suite runs as root: the child drops to
  // kOtherUser (and its group) and runs a copy of resolutionctl, with the libraries it loads from outside the
  // system's library folder, in a folder below the test's own. Folders above the checkout
  // may be closed to that user; the test's folder is opened to every user.
  // The copy of resolutionctl that kOtherUser can run (made on the first call).
  std::string other_user_program();
  // resolutionctl args... as kOtherUser. When the machine refuses the switch, refused holds
  // why and the outcome is empty.
  Outcome run_as_other_user(const std::vector<std::string> &args, std::string *refused);

 private:
  std::string base_;
  std::string tree_;
  std::string cache_;
  std::string bootblock_;
  std::string locale_ = "C";
  std::string other_user_dir_;
  std::vector<std::pair<std::string, std::string>> environment_;
};

// A link at tree/relative to target, and a move within tree (folders made as needed).
void make_link(const std::string &tree, const std::string &relative, const std::string &target);
void move_within(const std::string &tree, const std::string &from, const std::string &to);

// Whether the program is found in PATH.
bool have_program(const char *name);

// The example device of the project, and the fixture trees of these tests.
std::string data_dir();
std::string fixture_tree(const std::string &name);

}  // namespace tooltest
