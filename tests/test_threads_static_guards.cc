// The shared library's own guards of function-local statics (base/cxx_runtime.cc): this
// program is linked with them, so every function-local static below is constructed through
// them, as the library's are in a process without libstdc++.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_constructions{0};

// A constructor slow enough that the other threads arrive while it runs.
struct Slow {
  int value;
  Slow() : value(42) {
    g_constructions.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
};

const Slow &slow() {
  static const Slow instance;
  return instance;
}

template <int N>
int counted() {
  static const int value = (g_constructions.fetch_add(1), N);
  return value;
}

void start_together(int threads, const std::function<void(int)> &body) {
  std::atomic<int> waiting{threads};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      body(t);
    });
  for (auto &thread : pool) thread.join();
}

TEST(StaticGuards, ConcurrentFirstUsersWaitForOneConstruction) {
  g_constructions = 0;
  constexpr int kThreads = 16;
  std::vector<int> seen(kThreads, 0);
  start_together(kThreads, [&](int t) { seen[t] = slow().value; });
  EXPECT_EQ(g_constructions.load(), 1);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], 42) << "thread " << t;
}

TEST(StaticGuards, DistinctStaticsAreEachConstructedOnce) {
  g_constructions = 0;
  std::vector<int> sums(8, 0);
  start_together(8, [&](int t) {
    sums[t] = counted<1>() + counted<2>() + counted<3>() + counted<4>();
  });
  EXPECT_EQ(g_constructions.load(), 4);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(sums[t], 10) << "thread " << t;
}

}  // namespace
