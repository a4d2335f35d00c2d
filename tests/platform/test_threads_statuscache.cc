// SPDX-License-Identifier: MIT
// Many threads of one process reading and writing the status cache at once.

#include "platform_test_util.h"

#include <atomic>
#include <thread>
#include <vector>

namespace platformtest {
namespace {

class ThreadsTest : public StoreTest {};

// Who made the store: this process, or another one, so that this process's first write is
// also its first use of the store's lock file.
enum class MadeBy { kThisProcess, kAnotherProcess };

class ReadersAndWritersTest : public StoreTest, public ::testing::WithParamInterface<MadeBy> {};

TEST_P(ReadersAndWritersTest, ConcurrentReadersAndWritersSeeWholeTriples) {
  constexpr int kWriters = 4;
  constexpr int kReaders = 6;
  constexpr int kWritesPerWriter = 1000;
  constexpr long kMaxReads = 2000000;
  if (GetParam() == MadeBy::kThisProcess) {
    ASSERT_EQ(0, create_group("T"));
    ASSERT_EQ(3, put_triple("T", triple_of(0), 2));
  } else {
    ASSERT_EQ(0, wait_for(spawn([] {
                return create_group("T") == 0 && put_triple("T", triple_of(0), 2) == 3 ? 0 : 1;
              })));
  }
  Triple first{};
  ASSERT_EQ(3, get_triple("T", &first));
  EXPECT_EQ(0, first.a);

  std::atomic<int> writers_done{0};
  std::atomic<int> bad_writes{0};
  std::atomic<int> bad_reads{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> threads;
  // The readers first, so that they read while the first write begins.
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      long n = 0;
      // At least one read after the last write ended, so every reader overlaps the writers.
      bool last = false;
      while (!last && n < kMaxReads) {
        last = writers_done.load() == kWriters;
        Triple t{};
        if (get_triple("T", &t) != 3 || !consistent(t)) bad_reads.fetch_add(1);
        ++n;
      }
      reads.fetch_add(n);
    });
  }
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 1; i <= kWritesPerWriter; ++i) {
        if (put_triple("T", triple_of(w * 1000000 + i)) != 3) bad_writes.fetch_add(1);
      }
      writers_done.fetch_add(1);
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(0, bad_writes.load());
  EXPECT_EQ(0, bad_reads.load());
  EXPECT_GE(reads.load(), kReaders);
  Triple t{};
  ASSERT_EQ(3, get_triple("T", &t));
  EXPECT_TRUE(consistent(t));
  EXPECT_EQ(kWritesPerWriter, t.a % 1000000);
  // Another process reads what this one wrote last.
  EXPECT_EQ(0, wait_for(spawn([&] {
              Triple seen{};
              return get_triple("T", &seen) == 3 && seen.a == t.a ? 0 : 1;
            })));
}

INSTANTIATE_TEST_SUITE_P(Store, ReadersAndWritersTest,
                         ::testing::Values(MadeBy::kThisProcess, MadeBy::kAnotherProcess),
                         [](const ::testing::TestParamInfo<MadeBy> &info) {
                           return info.param == MadeBy::kThisProcess ? "MadeByThisProcess"
                                                                     : "MadeByAnotherProcess";
                         });

TEST_F(ThreadsTest, ThreadsCreatingOneGroupAtOnceAllSucceed) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      if (create_group("NEW") != 0) failures.fetch_add(1);
      const std::string name = "P" + std::to_string(i);
      if (put_int("NEW", name.c_str(), i) != 1) failures.fetch_add(1);
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(i, get_int("NEW", ("P" + std::to_string(i)).c_str()));
  }
}

// Many reading threads of one process beside a writer: every read finds a whole triple, and
// every thread's reads go on while the writer writes.
class ReadingThreadsTest : public StoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReadingThreadsTest, EveryThreadReadsWholeTriplesBesideAWriter) {
  constexpr int kReadsPerThread = 2000;
  const int wanted = GetParam();
  ASSERT_EQ(0, create_group("T"));
  ASSERT_EQ(3, put_triple("T", triple_of(0), 2));
  std::atomic<int> bad_reads{0};
  std::atomic<int> readers_done{0};
  std::atomic<bool> writer_failed{false};
  std::thread writer([&] {
    for (std::int32_t i = 1; readers_done.load() < wanted; ++i) {
      if (put_triple("T", triple_of(i)) != 3) writer_failed = true;
    }
  });
  const int started = run_threads(wanted, [&](int) {
    for (int i = 0; i < kReadsPerThread; ++i) {
      Triple t{};
      if (get_triple("T", &t) != 3 || !consistent(t)) bad_reads.fetch_add(1);
    }
    readers_done.fetch_add(1);
  });
  if (started < wanted) readers_done.fetch_add(wanted - started);
  writer.join();
  EXPECT_EQ(wanted, started) << "threads that could start";
  EXPECT_EQ(0, bad_reads.load());
  EXPECT_FALSE(writer_failed.load());
}

INSTANTIATE_TEST_SUITE_P(Threads, ReadingThreadsTest, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::to_string(info.param);
                         });

}  // namespace
}  // namespace platformtest
