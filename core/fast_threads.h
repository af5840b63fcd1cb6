// A small pool of worker threads for the fast training pass. The caller's
// thread takes part in every job, so one thread means no worker at all.
#pragma once

#include <functional>

namespace tarn {

// Cores the system reports (at least 1).
int hardware_threads();

// Calls job(item, worker) once for every item 0 .. item_count - 1, spread over
// up to thread_count threads; worker runs 0 .. thread_count - 1, 0 being the
// calling thread, and no two calls with the same worker overlap. Returns when
// every item is done. Items are taken in any order; a job must not depend on
// it. Not reentrant: a job must not call parallel_for itself.
void parallel_for(int thread_count, int item_count, const std::function<void(int item, int worker)>& job);

}  // namespace tarn
