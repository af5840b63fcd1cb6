#include "core/fast_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// Workers spin for a short while after a job before they sleep, so that the
// many short jobs of one training iteration start without a wake-up delay.
constexpr auto SPIN_BEFORE_SLEEP = std::chrono::microseconds(300);
// A round's worker count travels in 16 bits of the round word.
constexpr int MAX_THREADS = 1024;

class WorkerPool {
 public:
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void run(int thread_count, int item_count, const std::function<void(int, int)>& job) {
    const int workers = std::max(0, std::min({thread_count, item_count, MAX_THREADS}) - 1);
    if (workers == 0) {
      for (int item = 0; item < item_count; ++item) job(item, 0);
      return;
    }
    grow_to(workers);
    job_ = &job;
    item_count_ = item_count;
    next_item_.store(0, std::memory_order_relaxed);
    unfinished_.store(workers, std::memory_order_relaxed);
    {
      // The round number and its worker count change together, so a worker
      // that wakes late never mistakes one round's count for another's.
      std::lock_guard<std::mutex> lock(mutex_);
      const std::uint64_t next_round = (round_.load(std::memory_order_relaxed) >> 16) + 1;
      round_.store(next_round << 16 | static_cast<std::uint64_t>(workers), std::memory_order_release);
    }
    wake_.notify_all();
    take_items(0);
    // The last items are short; when the machine is busy with other work a
    // worker may have lost its core, and then yielding lets it finish.
    for (int spin = 0; unfinished_.load(std::memory_order_acquire) != 0; ++spin) {
      if (spin < 4096)
        cpu_relax();
      else
        std::this_thread::yield();
    }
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

  // Waits for the next job: spinning first, then asleep.
  bool wait_for_job(std::uint64_t& seen) {
    const auto spin_end = std::chrono::steady_clock::now() + SPIN_BEFORE_SLEEP;
    for (int spin = 0;; ++spin) {
      if (round_.load(std::memory_order_acquire) != seen) break;
      if ((spin & 63) == 63 && std::chrono::steady_clock::now() > spin_end) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || round_.load(std::memory_order_acquire) != seen; });
        if (stopping_) return false;
        break;
      }
      cpu_relax();
    }
    seen = round_.load(std::memory_order_acquire);
    return true;
  }

  void work(int index, std::uint64_t seen) {
    while (wait_for_job(seen)) {
      const int active_workers = static_cast<int>(seen & 0xFFFF);
      if (index > active_workers) continue;
      take_items(index);
      unfinished_.fetch_sub(1, std::memory_order_release);
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> round_{0};  // round number << 16 | its worker count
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

int hardware_threads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

void parallel_for(int thread_count, int item_count, const std::function<void(int, int)>& job) {
  worker_pool().run(thread_count, item_count, job);
}

}  // namespace tarn
