// SPDX-License-Identifier: MIT
// The status cache shared between real processes: children of users, concurrent readers
// and writers, and writers killed at any moment.

#include "platform_test_util.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

namespace platformtest {
namespace {

class ProcessTest : public StoreTest {};

bool read_exactly(int fd, void *buffer, std::size_t size) {
  auto *p = static_cast<char *>(buffer);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

TEST_F(ProcessTest, AChildWritesAndItsParentReads) {
  const pid_t child = spawn([] {
    if (create_group("G") != 0) return 1;
    if (put_triple("G", triple_of(11), 2) != 3) return 2;
    return put_string("G", "S", "from the child") == 1 ? 0 : 3;
  });
  ASSERT_EQ(0, wait_for(child));
  Triple t{};
  ASSERT_EQ(3, get_triple("G", &t));
  EXPECT_EQ(11, t.a);
  EXPECT_TRUE(consistent(t));
  EXPECT_EQ("from the child", get_string("G", "S"));
}

TEST_F(ProcessTest, ChildrenAndGrandchildrenOfAUserUseTheCache) {
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(1, put_int("G", "N", 0));
  for (std::int32_t round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::int32_t base = round * 10;
    ASSERT_EQ(base, get_int("G", "N"));  // the parent holds a read handle across fork()
    const pid_t child = spawn([base] {
      if (get_int("G", "N") != base) return 1;
      if (put_int("G", "N", base + 1, 0) != 1 || get_int("G", "N") != base + 1) return 2;
      const pid_t grandchild = spawn([base] {
        if (get_int("G", "N") != base + 1) return 1;
        return put_int("G", "N", base + 2, 0) == 1 ? 0 : 2;
      });
      if (wait_for(grandchild) != 0) return 3;
      if (get_int("G", "N") != base + 2 || put_int("G", "N", base + 3, 0) != 1) return 4;
      // A normal exit ends the child's own handles, and must leave the parent's alone.
      std::exit(get_int("G", "N") == base + 3 ? 0 : 5);
    });
    ASSERT_EQ(0, wait_for(child));
    EXPECT_EQ(base + 3, get_int("G", "N"));
    ASSERT_EQ(1, put_int("G", "N", base + 10, 0));
  }
  EXPECT_EQ(50, get_int("G", "N"));
}

struct MixState {
  std::atomic<int> readers_done{0};
};

// One write of the alternating writer: a triple and a long text of one repeated letter.
constexpr std::size_t kTextSize = 16384;

int put_version(std::int32_t version) {
  Triple t = triple_of(version);
  std::string text(kTextSize - 1, static_cast<char>('a' + version));
  Params params;
  params.add("A", 1, &t.a, 4).add("B", 1, &t.b, 4).add("C", 1, &t.c, 4);
  params.add("TEXT", 3, text.data(), text.size() + 1);
  return sc_set_group("G", params.get(), 2);
}

// The version read, or -1 for anything but one whole write.
int get_version() {
  Triple t{};
  std::vector<char> text(kTextSize, 0);
  Params params;
  params.add("A", 1, &t.a, 4).add("B", 1, &t.b, 4).add("C", 1, &t.c, 4);
  params.add("TEXT", 3, text.data(), text.size());
  if (sc_get_group("G", params.get(), 0) != 4 || !consistent(t)) return -1;
  for (std::size_t i = 0; i + 1 < kTextSize; ++i) {
    if (text[i] != 'a' + t.a) return -1;
  }
  return t.a;
}

TEST_F(ProcessTest, ReadersInOtherProcessesNeverSeeHalfAWrite) {
  constexpr int kReaders = 3;
  constexpr long kMinReads = 5000;
  constexpr long kMaxReads = 2000000;
  constexpr long kMaxWrites = 500000;
  ASSERT_EQ(0, create_group("G"));
  ASSERT_EQ(4, put_version(0));
  ASSERT_EQ(0, get_version());  // the readers' parent holds a read handle
  Shared<MixState> state;

  std::vector<pid_t> children;
  for (int r = 0; r < kReaders; ++r) {
    children.push_back(spawn([&] {
      bool seen[2] = {false, false};
      long reads = 0;
      int status = 0;
      while (reads < kMaxReads && !(reads >= kMinReads && seen[0] && seen[1])) {
        const int version = get_version();
        if (version != 0 && version != 1) {
          status = 1;
          break;
        }
        seen[version] = true;
        ++reads;
      }
      state->readers_done.fetch_add(1);
      if (status == 0 && !(seen[0] && seen[1])) status = 2;
      return status;
    }));
  }
  const pid_t writer = spawn([&] {
    for (long i = 0; i < kMaxWrites && state->readers_done.load() < kReaders; ++i) {
      if (put_version(static_cast<std::int32_t>((i + 1) % 2)) != 4) return 1;
    }
    return 0;
  });
  for (pid_t child : children) EXPECT_EQ(0, wait_for(child)) << "reader " << child;
  EXPECT_EQ(0, wait_for(writer));
  EXPECT_NE(-1, get_version());
}

TEST_F(ProcessTest, AWriterKilledAtAnyMomentLosesNothingAcknowledged) {
  constexpr int kRounds = 50;
  ASSERT_EQ(0, create_group("K"));
  ASSERT_EQ(3, put_triple("K", triple_of(0), 2));
  std::mt19937 random(20240613);
  std::uniform_int_distribution<int> pause_us(0, 3000);
  std::int32_t acknowledged = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    int ack[2];
    ASSERT_EQ(0, pipe(ack));
    const pid_t child = spawn([&] {
      close(ack[0]);
      Triple t{};
      if (get_triple("K", &t) != 3) return 1;
      for (std::int32_t i = t.a + 1; i < t.a + 1000000; ++i) {
        if (put_triple("K", triple_of(i)) != 3) return 2;
        if (write(ack[1], &i, sizeof i) != sizeof i) return 3;
      }
      return 0;
    });
    close(ack[1]);
    std::int32_t value = 0;
    // Half of the rounds kill a writer that is known to be writing; the others may also
    // hit it while it opens the store.
    if (round % 2 == 0) {
      ASSERT_TRUE(read_exactly(ack[0], &value, sizeof value));
      acknowledged = value;
    }
    usleep(static_cast<useconds_t>(pause_us(random)));
    kill(child, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, wait_for(child));
    while (read_exactly(ack[0], &value, sizeof value)) acknowledged = value;
    close(ack[0]);

    Triple t{};
    ASSERT_EQ(3, get_triple("K", &t));
    ASSERT_TRUE(consistent(t)) << t.a << " " << t.b << " " << t.c;
    // The write in flight at the kill may have been stored without its acknowledgement.
    ASSERT_GE(t.a, acknowledged);
    ASSERT_LE(t.a, acknowledged + 1);
    acknowledged = t.a;
  }
  // The write lock of the last victim is usable again, and what it left is gone.
  ASSERT_EQ(3, put_triple("K", triple_of(acknowledged + 1)));
  Triple t{};
  ASSERT_EQ(3, get_triple("K", &t));
  EXPECT_EQ(acknowledged + 1, t.a);
  EXPECT_EQ((std::set<std::string>{"K"}), list_tree(store()));
}

// Writers in several processes, each writing a parameter of its own into one group: every
// write reads the group and writes it whole, so none may drop another's parameter.
TEST_F(ProcessTest, WritersOfOneGroupInSeveralProcessesLoseNoUpdate) {
  constexpr int kWriters = 4;
  constexpr int kWrites = 500;
  ASSERT_EQ(0, create_group("G"));
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(spawn([w] {
      const std::string name = "P" + std::to_string(w);
      for (int i = 1; i <= kWrites; ++i) {
        if (put_int("G", name.c_str(), w * 100000 + i) != 1) return 1;
        // Its own last value is there, whatever the others wrote meanwhile.
        if (get_int("G", name.c_str()) != w * 100000 + i) return 2;
      }
      return 0;
    }));
  }
  for (pid_t writer : writers) EXPECT_EQ(0, wait_for(writer));
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(w * 100000 + kWrites, get_int("G", ("P" + std::to_string(w)).c_str())) << w;
  }
}

}  // namespace
}  // namespace platformtest
