// How many threads the fast pass takes: the cores this process may use (a
// cgroup quota included), and a count the user asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/fast_threads.h"
#include "core/fast_training.h"
#include "speed_fixture.h"

namespace {

TEST(ThreadCount, CgroupQuotaInCores) {
  const struct {
    const char* cpu_max;
    std::optional<int> cores;
  } cases[] = {
      {"max 100000", std::nullopt}, {"100000 100000", 1}, {"150000 100000", 2},       {"50000 100000", 1},
      {"800000 100000", 8},         {"", std::nullopt},   {"200000 0", std::nullopt}, {"x 100000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tarn::quota_cores(c.cpu_max), c.cores) << '"' << c.cpu_max << '"';
}

TEST(ThreadCount, ATypedCountIsAWholeNumberFromOneTo1024) {
  const struct {
    const char* text;
    std::optional<int> threads;
  } cases[] = {{"1", 1},
               {"16", 16},
               {"1024", 1024},
               {"0", std::nullopt},
               {"1025", std::nullopt},
               {"-2", std::nullopt},
               {"", std::nullopt},
               {"4 ", std::nullopt},
               {"2x", std::nullopt},
               {"99999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(tarn::parse_thread_count(c.text), c.threads) << '"' << c.text << '"';
}

// As under "taskset -c N": a child process held to one core, then to two
// where the machine has them, counts just those.
TEST(ThreadCount, UsableCoresFollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
  EXPECT_LE(tarn::usable_cores(), static_cast<int>(allowed.size()));
  for (std::size_t held : {std::size_t{1}, std::size_t{2}}) {
    if (held > allowed.size()) continue;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < held; ++i) CPU_SET(allowed[i], &some);
      if (sched_setaffinity(0, sizeof some, &some) != 0) _exit(100);
      _exit(tarn::usable_cores());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(held));
  }
}

// A count that was asked for is taken even where the pass would choose one
// thread; taking the setting back returns to the choice.
TEST(ThreadCount, AnAskedCountOverridesTheChoice) {
  const speed_test::Network small = speed_test::make_network({{2, 3, 1}, 20, 1, 20}, 1);
  const int chosen = tarn::automatic_thread_count(small.storage, 20);
  EXPECT_EQ(chosen, 1);
  tarn::set_thread_setting(3);
  EXPECT_EQ(tarn::thread_setting(), 3);
  EXPECT_EQ(tarn::automatic_thread_count(small.storage, 20), 3);
  tarn::set_thread_setting(0);
  EXPECT_EQ(tarn::automatic_thread_count(small.storage, 20), chosen);
}

// The choice weighs the work of each parallel round against what a round
// costs: a set of one bundle, or a machine of one core, keeps one thread;
// iris (150 patterns on a 4-5-3 net) gains from a second thread but not from
// a third, where the rounds' start and end outweigh the work; large shapes
// take every core.
TEST(ThreadCount, TheChoiceFollowsTheWorkPerRound) {
  const struct {
    const char* name;
    std::vector<int> nodes;
    int patterns;
    int cores;
    int threads;
  } cases[] = {
      {"one bundle", {9, 30, 4}, 32, 16, 1},   {"iris, one core", {4, 5, 3}, 150, 1, 1},
      {"iris", {4, 5, 3}, 150, 16, 2},         {"iris, two cores", {4, 5, 3}, 150, 2, 2},
      {"digits", {64, 100, 10}, 1797, 15, 15}, {"digits, four cores", {64, 100, 10}, 1797, 4, 4},
      {"wide", {256, 512, 64}, 8000, 15, 15},  {"wide, more cores than bundles", {256, 512, 64}, 300, 64, 10},
  };
  for (const auto& c : cases) {
    const speed_test::Network net = speed_test::make_network({c.nodes, c.patterns, 1, c.patterns}, 2);
    EXPECT_EQ(tarn::modelled_training_threads(net.storage, c.patterns, c.cores), c.threads) << c.name;
  }
}

// Counts how often each item ran and on which workers.
struct ItemLog {
  explicit ItemLog(int items) : runs(static_cast<std::size_t>(items)) {}
  std::vector<std::atomic<int>> runs;
  std::atomic<int> done{0};
  std::atomic<int> off_caller{0};  // items run by a worker other than 0
  void record(int item, int worker) {
    runs[static_cast<std::size_t>(item)].fetch_add(1);
    if (worker != 0) off_caller.fetch_add(1);
    done.fetch_add(1);
  }
  bool each_once() const {
    return std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& r) { return r.load() == 1; });
  }
};

// Waits up to 10 s for the workers to have run at least `items` items.
bool workers_ran(const ItemLog& log, int items) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (log.done.load() < items)
    if (std::chrono::steady_clock::now() > end) return false;
  return true;
}

// The workers start on a background job while the caller does something
// else; the caller's finish takes what is left and waits for the rest. A
// parallel_for of the caller in the meantime (a pass inside an event check)
// runs on the caller alone and leaves the job alone.
TEST(WorkerPool, ABackgroundJobRunsBesideTheCallerAndParallelForWaitsItsTurn) {
  ItemLog job(64);
  tarn::BackgroundJob background(4, 64, [&job](int item, int worker) { job.record(item, worker); });
  ASSERT_TRUE(workers_ran(job, 1)) << "no worker started the job";
  ItemLog nested(16);
  tarn::parallel_for(4, 16, [&nested](int item, int worker) { nested.record(item, worker); });
  EXPECT_TRUE(nested.each_once());
  EXPECT_EQ(nested.off_caller.load(), 0);
  background.finish();
  EXPECT_TRUE(job.each_once());
  EXPECT_GT(job.off_caller.load(), 0);
  background.finish();  // a second finish does nothing
  EXPECT_TRUE(job.each_once());
}

TEST(WorkerPool, OnOneThreadABackgroundJobRunsInFinishAndTheDestructorFinishes) {
  ItemLog one(8);
  {
    tarn::BackgroundJob background(1, 8, [&one](int item, int worker) { one.record(item, worker); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(one.done.load(), 0);
  }
  EXPECT_TRUE(one.each_once());
  EXPECT_EQ(one.off_caller.load(), 0);
  ItemLog many(32);
  {
    tarn::BackgroundJob background(3, 32, [&many](int item, int worker) { many.record(item, worker); });
  }
  EXPECT_TRUE(many.each_once());
  // The pool is free again: a parallel_for spreads over its workers.
  ItemLog after(256);
  tarn::parallel_for(3, 256, [&after](int item, int worker) {
    after.record(item, worker);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  });
  EXPECT_TRUE(after.each_once());
  EXPECT_GT(after.off_caller.load(), 0);
}

// A waiter that has gone to sleep wakes when the count reaches what it
// waits for, or when the count ends, finished or abandoned.
TEST(WorkerPool, AProgressCountWakesItsWaiters) {
  const struct {
    const char* name;
    int wanted;
    void (*act)(tarn::ProgressCount&);
    int count;
    bool finished;
    bool abandoned;
  } cases[] = {
      {"raised", 10,
       [](tarn::ProgressCount& p) {
         p.raise_to(4);
         p.raise_to(12);
       },
       12, false, false},
      {"finished short", 100, [](tarn::ProgressCount& p) { p.finish(7); }, 7, true, false},
      {"abandoned", 100, [](tarn::ProgressCount& p) { p.abandon(); }, 1, true, true},
  };
  for (const auto& c : cases) {
    tarn::ProgressCount progress;
    progress.restart(1);
    std::atomic<bool> returned{false};
    tarn::ProgressCount::Seen seen;
    std::thread waiter([&] {
      seen = progress.wait_for(c.wanted);
      returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // long enough to sleep, not spin
    EXPECT_FALSE(returned.load()) << c.name;
    c.act(progress);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned.load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    const bool woke = returned.load();
    if (!woke) progress.abandon();  // lets the thread end before the test fails
    waiter.join();
    ASSERT_TRUE(woke) << c.name << ": the waiter did not wake";
    EXPECT_EQ(seen.count, c.count) << c.name;
    EXPECT_EQ(seen.finished, c.finished) << c.name;
    EXPECT_EQ(seen.abandoned, c.abandoned) << c.name;
  }
}

}  // namespace
