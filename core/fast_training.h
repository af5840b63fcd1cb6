// The fast training pass: the same numbers as training_iteration and
// forward_pattern, bit for bit, computed several patterns at a time with
// vector instructions and, for large enough work, on several cores.
//
// How the order of the arithmetic is kept: every running sum is still a float
// rounded after each term and its terms are still added in the plain order;
// what runs side by side are only sums that are independent of each other
// (the same node of several patterns in the forward and backward passes, and
// neighbouring weights in the accumulation of the error sums).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "core/training.h"

namespace tarn {

// thread_count 0 lets the pass choose (automatic_thread_count): as many
// cores as the work of each parallel round keeps busy, often one.
inline constexpr int AUTOMATIC_THREADS = 0;

// The outputs of every non-input layer for rows first_row .. end_row - 1,
// exactly as forward_pattern computes them row by row.
void forward_patterns(NET_STORAGE& storage, int first_row, int end_row, int thread_count = AUTOMATIC_THREADS);

// training_iteration with the same results and the same event checks: the
// check runs after every training pattern in order, and at that moment the
// outputs and error terms of every pattern up to it are stored, the later
// rows still hold the previous iteration's. The error sums are brought up to
// date after the checks, so a check must not read them. A check that replaces
// the weights (raising weights_generation) or changes the FAST-Prop
// coefficient takes effect from the next pattern, as in the plain order; a
// check that returns false ends the pass at once without touching the
// storage again.
std::optional<float> fast_training_iteration(const NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns,
                                             PatternEventCheck* event_check = nullptr,
                                             int thread_count = AUTOMATIC_THREADS);

// The pass keeps its working memory for the next iteration on the same
// thread; this gives it back (a training run calls it when it ends).
void release_fast_training_memory();
// The bytes of working memory the pass keeps on this thread (benchmarks).
std::size_t fast_training_memory();

// logistic() of count net inputs, the same bits for each, computed several
// at a time.
void logistic_values(const float* net_inputs, float* outputs, std::size_t count);

// The number of threads the pass uses for thread_count 0 on this storage and
// pattern count: the thread setting where one is given (--threads,
// TARN_THREADS), else a choice from the work and the usable cores.
int automatic_thread_count(const NET_STORAGE& storage, int pattern_count);
// The choice itself, for a machine of `cores` usable cores: the count with
// the least time by a cost model of the pass (the work of each parallel
// round against what starting and ending a round costs), among those whose
// added cores would spend at least three quarters of their time working.
// It depends on the shape, the pattern count and the cores alone.
int modelled_training_threads(const NET_STORAGE& storage, int pattern_count, int cores);

// The step every kernel of the pass repeats (multiply in double, add, round
// the sum to float) alone, on independent sums in the vectors the pass uses:
// at least `steps` of them; returns how many were taken. Its rate is the
// ceiling benchmarks measure the pass against.
std::uint64_t run_exact_steps(std::uint64_t steps);

// The vector code has a 256-bit path for processors with AVX2 and a 128-bit
// path for every x86-64 processor; both give the same bits. Tests use this to
// run the portable path on any machine.
enum class VectorPath { automatic, portable };
void select_vector_path(VectorPath path);
bool wide_vectors_in_use();

}  // namespace tarn
