// A small pool of worker threads for the fast training pass. The caller's
// thread takes part in every job, so one thread means no worker at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarn {

// Cores this process may use (at least 1): those of its CPU affinity mask
// (taskset, a container's cpuset), fewer when its cgroup has a CPU quota.
// usable_cores() looks now; hardware_threads() once, at its first call.
int usable_cores();
int hardware_threads();

// The cores a cgroup CPU quota allows, from the text of its "cpu.max" file
// ("max 100000", or "150000 100000" for 1.5 cores, rounded up); nothing
// when there is no quota.
std::optional<int> quota_cores(const std::string& cpu_max);

// The environment variable that sets the thread count of the training pass
// and of recall for every TARN program.
inline constexpr const char* THREADS_VARIABLE = "TARN_THREADS";
// The largest thread count that may be asked for.
inline constexpr int MAX_THREAD_SETTING = 1024;

// The thread count asked for: by set_thread_setting, else by TARN_THREADS,
// else 0 (the pass chooses). A value that is not a whole number from 1 to
// MAX_THREAD_SETTING counts as not given.
int thread_setting();
void set_thread_setting(int threads);  // 0: back to the environment or the choice
// Reads a thread count as a user types it; nothing when it is not one.
std::optional<int> parse_thread_count(const std::string& text);

// Calls job(item, worker) once for every item 0 .. item_count - 1, spread over
// up to thread_count threads; worker runs 0 .. thread_count - 1, 0 being the
// calling thread, and no two calls with the same worker overlap. Returns when
// every item is done. Items are taken in any order; a job must not depend on
// it. A job must not call parallel_for itself. While a BackgroundJob runs, a
// parallel_for of the calling thread runs on that thread alone.
void parallel_for(int thread_count, int item_count, const std::function<void(int item, int worker)>& job);

// A job whose items the pool's workers start on at once while the calling
// thread goes on with other work; finish() (or the destructor) has the
// caller take the items left, as worker 0, and wait for all of them. With
// one thread, or while another background job runs, every item runs in
// finish(). The job must not touch what the caller changes in the meantime.
// A count one thread raises while others wait for it, e.g. the patterns
// checked so far, whose results may be used; it ends when finished or
// abandoned. Waiting threads spin for a moment, then yield their core for a
// while, then sleep.
class ProgressCount {
 public:
  struct Seen {
    int count = 0;
    bool finished = false;
    bool abandoned = false;
  };
  void restart(int count);   // not finished, not abandoned
  void raise_to(int count);  // count only grows
  void finish(int count);    // the last count
  void abandon();            // finished; what waits for it gives up
  // Returns once the count is at least `wanted`, or it has ended.
  Seen wait_for(int wanted) const;
  Seen now() const;

 private:
  static Seen decode(std::uint64_t word);
  void publish(std::uint64_t word);
  // Apart, so that waiters counting themselves in do not disturb those
  // spinning on the word.
  alignas(64) std::atomic<std::uint64_t> word_{0};  // count, finished at bit 32, abandoned at bit 33
  alignas(64) mutable std::atomic<int> sleepers_{0};
};

class BackgroundJob {
 public:
  BackgroundJob(int thread_count, int item_count, std::function<void(int item, int worker)> job);
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
  void finish();

 private:
  std::function<void(int, int)> job_;
  int item_count_ = 0;
  bool on_pool_ = false;
  bool finished_ = false;
};

}  // namespace tarn
