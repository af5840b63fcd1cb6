#include "core/fast_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarn {

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// A thread that waits for others of the pass (a worker for the next round,
// the caller for the last workers, a worker for the checks) spins for a
// moment, then spins yielding its core on every turn, and sleeps only after
// that. The rounds of one iteration, and the next iteration, then start
// without a wake-up: waking sleeping workers cost a 15-thread pass about
// 40 us at the start of each round, more than a round's waits last, while
// waiters that yield leave the core to any other thread ready to run there
// (a second pass, the window). A longer wait, between iterations in a
// window or through a long event check, they sleep through.
constexpr auto SPIN_BEFORE_YIELDING = std::chrono::microseconds(50);
constexpr auto SPIN_BEFORE_SLEEP = std::chrono::microseconds(1000);
// A round's worker count travels in 16 bits of the round word.
constexpr int MAX_THREADS = 1024;
constexpr std::uint64_t ROUND_STEP = std::uint64_t{1} << 16;

// Spins until done() holds or SPIN_BEFORE_SLEEP has passed; true when it holds.
template <typename Done>
bool spin_until(Done done) {
  const auto start = std::chrono::steady_clock::now();
  const auto yield_from = start + SPIN_BEFORE_YIELDING;
  const auto end = start + SPIN_BEFORE_SLEEP;
  bool yielding = false;
  for (int spin = 0;; ++spin) {
    if (done()) return true;
    if (yielding || (spin & 63) == 63) {
      const auto now = std::chrono::steady_clock::now();
      if (now > end) return false;
      yielding = now > yield_from;
    }
    if (yielding)
      sched_yield();
    else
      cpu_relax();
  }
}

class WorkerPool {
 public:
  ~WorkerPool() {
    stopping_.store(true, std::memory_order_release);
    round_.fetch_add(ROUND_STEP, std::memory_order_acq_rel);
    round_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // True while a job started here has not been finished.
  bool busy() const { return busy_; }

  // Hands the job's items to the workers and returns at once; the caller
  // takes part only in finish().
  void start(int thread_count, int item_count, const std::function<void(int, int)>& job) {
    const int workers = std::max(0, std::min({thread_count, item_count, MAX_THREADS}) - 1);
    busy_ = true;
    job_ = &job;
    item_count_ = item_count;
    next_item_.store(0, std::memory_order_relaxed);
    unfinished_.store(workers, std::memory_order_relaxed);
    if (workers == 0) return;
    grow_to(workers);
    // The round number and its worker count change together, so a worker
    // that wakes late never mistakes one round's count for another's.
    const std::uint64_t next_round = (round_.load(std::memory_order_relaxed) / ROUND_STEP + 1) * ROUND_STEP;
    round_.store(next_round | static_cast<std::uint64_t>(workers), std::memory_order_release);
    round_.notify_all();  // no system call when no worker sleeps
  }

  // The caller takes the items left, then waits for the workers' last ones.
  void finish() {
    take_items(0);
    auto all_finished = [this] { return unfinished_.load(std::memory_order_acquire) == 0; };
    if (!spin_until(all_finished))
      for (int left; (left = unfinished_.load(std::memory_order_acquire)) != 0;)
        unfinished_.wait(left, std::memory_order_acquire);
    busy_ = false;
  }

 private:
  void grow_to(int workers) {
    while (static_cast<int>(threads_.size()) < workers) {
      // The worker starts from the round before the one about to be
      // published, so it cannot miss that one however late it starts.
      const int index = static_cast<int>(threads_.size()) + 1;
      const std::uint64_t seen = round_.load(std::memory_order_relaxed);
      threads_.emplace_back([this, index, seen] { work(index, seen); });
    }
  }

  void take_items(int worker) {
    for (;;) {
      const int item = next_item_.fetch_add(1, std::memory_order_relaxed);
      if (item >= item_count_) return;
      (*job_)(item, worker);
    }
  }

  // Waits for the next round: spinning first, then asleep.
  bool wait_for_job(std::uint64_t& seen) {
    auto published = [&] { return round_.load(std::memory_order_acquire) != seen; };
    if (!spin_until(published)) round_.wait(seen, std::memory_order_acquire);
    seen = round_.load(std::memory_order_acquire);
    return !stopping_.load(std::memory_order_acquire);
  }

  void work(int index, std::uint64_t seen) {
    while (wait_for_job(seen)) {
      const int active_workers = static_cast<int>(seen % ROUND_STEP);
      if (index > active_workers) continue;
      take_items(index);
      if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) unfinished_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  bool busy_ = false;  // touched by the calling thread only
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> round_{0};  // round number * ROUND_STEP + its worker count
  const std::function<void(int, int)>* job_ = nullptr;
  int item_count_ = 0;
  std::atomic<int> next_item_{0};
  std::atomic<int> unfinished_{0};
};

WorkerPool& worker_pool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace

namespace {

int affinity_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::string first_line_of(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The quota of this process's own cgroup (version 2), where one is set.
std::optional<int> cgroup_quota_cores() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    std::string group = line.substr(3);
    // The group and those above it: the tightest quota holds.
    std::optional<int> tightest;
    for (;;) {
      if (const std::optional<int> cores = quota_cores(first_line_of("/sys/fs/cgroup" + group + "/cpu.max")))
        tightest = tightest ? std::min(*tightest, *cores) : *cores;
      if (group.empty() || group == "/") break;
      group = group.substr(0, group.find_last_of('/'));
    }
    return tightest;
  }
  return std::nullopt;
}

int explicit_threads = 0;

}  // namespace

std::optional<int> quota_cores(const std::string& cpu_max) {
  std::istringstream fields(cpu_max);
  std::string quota;
  double period = 0.0;
  if (!(fields >> quota >> period) || quota == "max" || period <= 0.0) return std::nullopt;
  char* end = nullptr;
  const double allowed = std::strtod(quota.c_str(), &end);
  if (end == quota.c_str() || !(allowed > 0.0)) return std::nullopt;
  return std::max(1, static_cast<int>(std::min(std::ceil(allowed / period), 1.0e6)));
}

int usable_cores() {
  int usable = affinity_cores();
  if (const std::optional<int> quota = cgroup_quota_cores()) usable = std::min(usable, *quota);
  return std::max(1, usable);
}

int hardware_threads() {
  static const int cores = usable_cores();
  return cores;
}

std::optional<int> parse_thread_count(const std::string& text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > MAX_THREAD_SETTING) return std::nullopt;
  return value;
}

int thread_setting() {
  if (explicit_threads > 0) return explicit_threads;
  static const int from_environment = [] {
    const char* text = std::getenv(THREADS_VARIABLE);
    return text ? parse_thread_count(text).value_or(0) : 0;
  }();
  return from_environment;
}

void set_thread_setting(int threads) { explicit_threads = threads >= 1 && threads <= MAX_THREAD_SETTING ? threads : 0; }

namespace {
// While the pool runs a background job, a job started from the caller in
// the meantime (a pass inside an event check) runs on the caller alone.
void run_inline(int item_count, const std::function<void(int, int)>& job) {
  for (int item = 0; item < item_count; ++item) job(item, 0);
}
}  // namespace

void parallel_for(int thread_count, int item_count, const std::function<void(int, int)>& job) {
  WorkerPool& pool = worker_pool();
  if (pool.busy() || thread_count <= 1 || item_count <= 1) {
    run_inline(item_count, job);
    return;
  }
  pool.start(thread_count, item_count, job);
  pool.finish();
}

namespace {
constexpr std::uint64_t FINISHED_BIT = std::uint64_t{1} << 32;
constexpr std::uint64_t ABANDONED_BIT = std::uint64_t{1} << 33;
}  // namespace

ProgressCount::Seen ProgressCount::decode(std::uint64_t word) {
  return Seen{static_cast<int>(word & 0x7FFFFFFFu), (word & FINISHED_BIT) != 0, (word & ABANDONED_BIT) != 0};
}

// Sequentially consistent on both sides: a waiter that counted itself among
// the sleepers after this store sees the new word before it sleeps; one that
// did so before is seen here and woken.
void ProgressCount::publish(std::uint64_t word) {
  word_.store(word, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) word_.notify_all();
}

void ProgressCount::restart(int count) { publish(static_cast<std::uint64_t>(std::max(0, count))); }

void ProgressCount::raise_to(int count) {
  const std::uint64_t word = word_.load(std::memory_order_relaxed);
  if (count > decode(word).count) publish((word & ~std::uint64_t{0x7FFFFFFF}) | static_cast<std::uint64_t>(count));
}

void ProgressCount::finish(int count) { publish(FINISHED_BIT | static_cast<std::uint64_t>(std::max(0, count))); }

void ProgressCount::abandon() { publish(word_.load(std::memory_order_relaxed) | FINISHED_BIT | ABANDONED_BIT); }

ProgressCount::Seen ProgressCount::now() const { return decode(word_.load(std::memory_order_acquire)); }

ProgressCount::Seen ProgressCount::wait_for(int wanted) const {
  auto enough = [wanted](const Seen& seen) { return seen.finished || seen.count >= wanted; };
  Seen seen = decode(word_.load(std::memory_order_acquire));
  if (enough(seen)) return seen;
  if (spin_until([&] { return enough(seen = decode(word_.load(std::memory_order_acquire))); }))
    return seen;
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  for (std::uint64_t word = word_.load(std::memory_order_seq_cst); !enough(seen = decode(word));
       word = word_.load(std::memory_order_seq_cst))
    word_.wait(word, std::memory_order_seq_cst);
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
  return seen;
}

BackgroundJob::BackgroundJob(int thread_count, int item_count, std::function<void(int item, int worker)> job)
    : job_(std::move(job)), item_count_(item_count) {
  WorkerPool& pool = worker_pool();
  on_pool_ = !pool.busy() && thread_count > 1 && item_count > 0;
  if (on_pool_) pool.start(thread_count, item_count, job_);
}

BackgroundJob::~BackgroundJob() { finish(); }

void BackgroundJob::finish() {
  if (finished_) return;
  finished_ = true;
  if (on_pool_)
    worker_pool().finish();
  else
    run_inline(item_count_, job_);
}

}  // namespace tarn
