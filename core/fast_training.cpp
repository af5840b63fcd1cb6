#include "core/fast_training.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/exact_sums.h"
#include "core/fast_threads.h"

#if defined(__x86_64__)
#define TARN_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace tarn {

namespace {

// Patterns computed side by side in the forward and backward passes.
constexpr int LANES = 8;
// Layers the fixed per-group tables hold; deeper networks use the plain pass.
constexpr std::size_t MAX_FAST_LAYERS = 16;
// Groups of patterns one thread takes at a time: each few rows of weights
// loaded serve all of them.
constexpr int MAX_BUNDLE_GROUPS = 4;

// a / b rounded up, for counts (a >= 0, b > 0).
constexpr int ceil_div(int a, int b) { return (a + b - 1) / b; }
// Groups of LANES patterns that hold `patterns` patterns.
constexpr int group_count(int patterns) { return ceil_div(patterns, LANES); }

// How the groups of a round's patterns are bundled: in bundles of
// MAX_BUNDLE_GROUPS groups, but on several threads the last ones smaller
// (`threads` bundles of two groups, then `threads` of one), so that the
// threads taking them in turn run out of work at about the same time.
struct BundleSplit {
  int whole = 0;  // groups in bundles of MAX_BUNDLE_GROUPS, the last perhaps fewer
  int pairs = 0;  // groups in bundles of two, the last perhaps one
  int singles = 0;
  int whole_bundles() const { return ceil_div(whole, MAX_BUNDLE_GROUPS); }
  int pair_bundles() const { return ceil_div(pairs, 2); }
};

constexpr BundleSplit split_into_bundles(int patterns, int threads) {
  const int groups = group_count(patterns);
  if (threads <= 1) return {groups, 0, 0};
  const int singles = std::min(groups, threads);
  const int pairs = std::min(groups - singles, 2 * threads);
  return {groups - singles - pairs, pairs, singles};
}

int bundle_count(int patterns, int threads) {
  const BundleSplit split = split_into_bundles(patterns, threads);
  return split.whole_bundles() + split.pair_bundles() + split.singles;
}

// The first group of a bundle, and its group count.
struct BundleGroups {
  int first = 0;
  int count = 0;
};

BundleGroups bundle_groups(int patterns, int threads, int bundle) {
  const BundleSplit split = split_into_bundles(patterns, threads);
  if (bundle < split.whole_bundles()) {
    const int first = bundle * MAX_BUNDLE_GROUPS;
    return {first, std::min(MAX_BUNDLE_GROUPS, split.whole - first)};
  }
  const int pair = bundle - split.whole_bundles();
  if (pair < split.pair_bundles()) return {split.whole + 2 * pair, std::min(2, split.pairs - 2 * pair)};
  return {split.whole + split.pairs + pair - split.pair_bundles(), 1};
}

// ---------------------------------------------------------------------------
// The weights converted to double once per iteration (and again whenever an
// event check replaces them), in the layouts the kernels read.

struct PreparedLayer {
  int nodes = 0;
  int sending = 0;                 // nodes of the layer below
  std::vector<double> weights;     // [nodes][sending + 1], bias last
  std::vector<double> transposed;  // [sending][nodes], no bias: the backward pass of the layer below
};

struct PreparedNet {
  std::vector<PreparedLayer> layers;  // index 0 is the input layer (nodes only)
  int widest = 0;
  std::uint32_t weights_generation = 0;
};

// Weight rows converted by one thread at a time: a multiple of 8 doubles,
// so that two threads seldom write the same cache line of a transposed
// layer.
constexpr int PREPARED_ROWS = 32;

// Converts the weights into net, reusing its memory, on up to `threads`
// threads: every thread that reads them keeps a copy in its cache, and
// each line written must first be taken back from all of them, which one
// thread alone waits on line after line.
void prepare_net(PreparedNet& net, const NET_STORAGE& storage, bool with_transposed, int threads) {
  net.widest = 0;
  net.weights_generation = storage.weights_generation;
  net.layers.resize(storage.layers.size());
  struct Rows {
    std::size_t layer;
    int first;
    int end;
  };
  std::vector<Rows> pieces;
  for (std::size_t m = 0; m < storage.layers.size(); ++m) {
    const LAYER_ARRAYS& layer = storage.layers[m];
    PreparedLayer& prepared = net.layers[m];
    prepared.nodes = layer.nodes;
    prepared.sending = m == 0 ? 0 : layer.previous_nodes;
    net.widest = std::max(net.widest, prepared.nodes);
    if (m == 0) continue;
    const std::size_t n = static_cast<std::size_t>(prepared.nodes);
    const std::size_t p = static_cast<std::size_t>(prepared.sending);
    prepared.weights.resize(n * (p + 1));
    if (with_transposed && m >= 2) prepared.transposed.resize(p * n);
    for (int first = 0; first < prepared.nodes; first += PREPARED_ROWS)
      pieces.push_back(Rows{m, first, std::min(prepared.nodes, first + PREPARED_ROWS)});
  }
  parallel_for(threads, static_cast<int>(pieces.size()), [&](int item, int) {
    const Rows& rows = pieces[static_cast<std::size_t>(item)];
    const LAYER_ARRAYS& layer = storage.layers[rows.layer];
    PreparedLayer& prepared = net.layers[rows.layer];
    const std::size_t n = static_cast<std::size_t>(prepared.nodes);
    const std::size_t p = static_cast<std::size_t>(prepared.sending);
    for (std::size_t j = static_cast<std::size_t>(rows.first); j < static_cast<std::size_t>(rows.end); ++j) {
      const float* weight = layer.weights.row(static_cast<std::int32_t>(j));
      double* row = prepared.weights.data() + j * (p + 1);
      for (std::size_t i = 0; i <= p; ++i) row[i] = as_double(weight[i]);
      if (with_transposed && rows.layer >= 2)
        for (std::size_t i = 0; i < p; ++i) prepared.transposed[i * n + j] = row[i];
    }
  });
}

// Per-thread working values of one group of LANES patterns, node-major so
// that one node's values for every pattern of the group lie side by side.
struct GroupValues {
  std::vector<std::vector<double>> outputs;      // per layer [nodes][LANES]
  std::vector<std::vector<double>> error_terms;  // per layer [nodes][LANES]
  std::vector<float> sums;                       // [widest][LANES]
};

// Sizes the working values for net. Their old contents may stay: every
// value is written before it is read.
void size_group_values(GroupValues& values, const PreparedNet& net) {
  values.outputs.resize(net.layers.size());
  values.error_terms.resize(net.layers.size());
  for (std::size_t m = 0; m < net.layers.size(); ++m) {
    const std::size_t size = static_cast<std::size_t>(net.layers[m].nodes) * LANES;
    values.outputs[m].resize(size);
    values.error_terms[m].resize(size);
  }
  values.sums.resize(static_cast<std::size_t>(net.widest) * LANES);
}

// Where one group's results go: for each layer the row of the group's first
// pattern; the rows of one layer follow each other.
struct GroupRows {
  const float* inputs = nullptr;   // input layer outputs, first pattern
  const float* targets = nullptr;  // first pattern's targets (backward pass only)
  float* errors = nullptr;         // first pattern's output errors t - o (backward pass only)
  int lanes = 0;                   // patterns in the group, at most LANES
  std::array<float*, MAX_FAST_LAYERS> outputs{};
  std::array<float*, MAX_FAST_LAYERS> deltas{};
};

// A piece of the error-sum work: the weights of rows first_node .. end_node - 1
// in columns first_column .. end_column - 1 of one layer; the piece that ends
// at the last column also takes the rows' bias sums.
struct SumsPiece {
  std::size_t layer = 0;
  int first_node = 0;
  int end_node = 0;
  int first_column = 0;
  int end_column = 0;
};

// One layer's error sums while a pass adds them up: the pass keeps them
// apart from the storage, which a check may free, and hands them over at
// its end.
struct LayerSums {
  int nodes = 0;
  int sending = 0;
  std::vector<float> weights;  // [nodes][sending]
  std::vector<float> biases;   // [nodes]
  float* row(int j) { return weights.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(sending); }
};

// What a layer's error sums read, from the rows of the block's first
// pattern on: the outputs and error terms of the sending layer (the terms
// are C delta + o) and the layer's own error terms, rows as in the storage.
struct SumsSources {
  const float* sending_outputs = nullptr;
  const float* sending_deltas = nullptr;  // none when the terms are the outputs alone
  const float* deltas = nullptr;
  double coefficient = 0.0;
};

// ---------------------------------------------------------------------------
// Kernels, compiled twice from one source: for processors with AVX2
// (256-bit vectors of four doubles) and, as the portable path, for any
// x86-64 processor (SSE2, 128-bit vectors of two doubles) or, on other
// processors, for pairs of plain doubles the compiler vectorises as it can.
// A float running sum is kept in a double lane and rounded to float after
// every term, exactly as the plain code stores it. A product of two floats
// is exact in double, so no fused multiply-add is needed or wanted: every
// product and sum is a separate IEEE operation, and the core is built with
// contraction off, so no compiler fuses them. The only fused multiply-adds
// are written out, in the logistic's exponential on the AVX2 path (which
// needs a processor with FMA too): the quotient is checked against the
// float rounding boundaries before it is used, so the result does not
// depend on how the exponential rounds.

#define TARN_KERNEL inline __attribute__((always_inline))

// Every function between these two marks is compiled for AVX2 and FMA,
// whichever of the two compilers builds it (clang does not take the GCC
// pragma).
#if defined(__clang__)
#define TARN_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define TARN_END_AVX2 _Pragma("clang attribute pop")
#else
#define TARN_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define TARN_END_AVX2 _Pragma("GCC pop_options")
#endif

// The vector logistic covers net inputs within +-LOGISTIC_RANGE (its results
// stay normal floats there) and hands over quotients within LOGISTIC_GUARD
// units of double of a float rounding boundary.
constexpr double LOGISTIC_RANGE = 80.0;
constexpr std::int64_t LOGISTIC_GUARD = 1024;

#if TARN_X86_VECTORS
namespace wide {
TARN_BEGIN_AVX2
struct Lanes {
  using Vec = __m256d;
  static constexpr int WIDTH = 4;
  static constexpr int SUM_ROWS = 6;  // weight rows summed side by side
  static TARN_KERNEL Vec load(const double* values) { return _mm256_loadu_pd(values); }
  static TARN_KERNEL Vec load(const float* values) { return _mm256_cvtps_pd(_mm_loadu_ps(values)); }
  static TARN_KERNEL void store(float* values, Vec v) { _mm_storeu_ps(values, _mm256_cvtpd_ps(v)); }
  static TARN_KERNEL Vec splat(double value) { return _mm256_set1_pd(value); }
  static TARN_KERNEL Vec add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  static TARN_KERNEL Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  // a b + c and c - a b, rounded once where the processor can (the
  // logistic's exponential only).
  static TARN_KERNEL Vec mul_add(Vec a, Vec b, Vec c) { return _mm256_fmadd_pd(a, b, c); }
  static TARN_KERNEL Vec mul_sub_from(Vec c, Vec a, Vec b) { return _mm256_fnmadd_pd(a, b, c); }
  // The value a float running sum stores, held as a double again.
  static TARN_KERNEL Vec float_rounded(Vec v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
  static TARN_KERNEL Vec div(Vec a, Vec b) { return _mm256_div_pd(a, b); }
  static TARN_KERNEL Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  static TARN_KERNEL Vec negate(Vec a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
  static TARN_KERNEL Vec clamp(Vec a, double bound) {
    return _mm256_max_pd(_mm256_min_pd(a, _mm256_set1_pd(bound)), _mm256_set1_pd(-bound));
  }
  static TARN_KERNEL void store(double* values, Vec v) { _mm256_storeu_pd(values, v); }
  // v[k][l] becomes v[l][k]: four vectors of four lanes, transposed.
  static TARN_KERNEL void transpose(Vec (&v)[WIDTH]) {
    const Vec t0 = _mm256_unpacklo_pd(v[0], v[1]);
    const Vec t1 = _mm256_unpackhi_pd(v[0], v[1]);
    const Vec t2 = _mm256_unpacklo_pd(v[2], v[3]);
    const Vec t3 = _mm256_unpackhi_pd(v[2], v[3]);
    v[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    v[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    v[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    v[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
  }
  // 2^k from t = k + 1.5 * 2^52 (k a small integer): k + 1023 into the exponent field.
  static TARN_KERNEL Vec power_of_two(Vec t) {
    return _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_add_epi64(_mm256_castpd_si256(t), _mm256_set1_epi64x(1023)), 52));
  }
  // Lanes whose 29 mantissa bits below float precision lie within `guard` of
  // the half-way pattern: bit 2 * lane of the result.
  static TARN_KERNEL int near_float_midpoint(Vec v, std::int64_t guard) {
    const __m256i low = _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x(0x1FFFFFFF));
    const __m256i from_lower_edge = _mm256_sub_epi32(low, _mm256_set1_epi64x(0x10000000 - guard));
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(from_lower_edge, _mm256_set1_epi32(-1)),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi64x(2 * guard), from_lower_edge));
    return _mm256_movemask_ps(_mm256_castsi256_ps(inside));
  }
  // Lanes not within +-bound (NaNs included), in the same bits.
  static TARN_KERNEL int outside(Vec v, double bound) {
    const Vec out = _mm256_or_pd(_mm256_cmp_pd(v, _mm256_set1_pd(-bound), _CMP_NGE_UQ),
                                 _mm256_cmp_pd(v, _mm256_set1_pd(bound), _CMP_NLE_UQ));
    return _mm256_movemask_ps(_mm256_castpd_ps(out));
  }
};
#include "core/fast_kernels.inc"
TARN_END_AVX2
}  // namespace wide

namespace portable {
struct Lanes {
  using Vec = __m128d;
  static constexpr int WIDTH = 2;
  static constexpr int SUM_ROWS = 2;
  static TARN_KERNEL Vec load(const double* values) { return _mm_loadu_pd(values); }
  static TARN_KERNEL Vec load(const float* values) {
    // Two floats, loaded without any alignment requirement.
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values))));
  }
  static TARN_KERNEL void store(float* values, Vec v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(values), _mm_castps_si128(_mm_cvtpd_ps(v)));
  }
  static TARN_KERNEL Vec splat(double value) { return _mm_set1_pd(value); }
  static TARN_KERNEL Vec add(Vec a, Vec b) { return _mm_add_pd(a, b); }
  static TARN_KERNEL Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
  static TARN_KERNEL Vec mul_add(Vec a, Vec b, Vec c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
  static TARN_KERNEL Vec mul_sub_from(Vec c, Vec a, Vec b) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
  static TARN_KERNEL Vec float_rounded(Vec v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
  static TARN_KERNEL Vec div(Vec a, Vec b) { return _mm_div_pd(a, b); }
  static TARN_KERNEL Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
  static TARN_KERNEL Vec negate(Vec a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
  static TARN_KERNEL Vec clamp(Vec a, double bound) {
    return _mm_max_pd(_mm_min_pd(a, _mm_set1_pd(bound)), _mm_set1_pd(-bound));
  }
  static TARN_KERNEL void store(double* values, Vec v) { _mm_storeu_pd(values, v); }
  static TARN_KERNEL void transpose(Vec (&v)[WIDTH]) {
    const Vec low = _mm_unpacklo_pd(v[0], v[1]);
    v[1] = _mm_unpackhi_pd(v[0], v[1]);
    v[0] = low;
  }
  static TARN_KERNEL Vec power_of_two(Vec t) {
    return _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(_mm_castpd_si128(t), _mm_set1_epi64x(1023)), 52));
  }
  static TARN_KERNEL int near_float_midpoint(Vec v, std::int64_t guard) {
    const __m128i low = _mm_and_si128(_mm_castpd_si128(v), _mm_set1_epi64x(0x1FFFFFFF));
    const __m128i from_lower_edge = _mm_sub_epi32(low, _mm_set1_epi64x(0x10000000 - guard));
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(from_lower_edge, _mm_set1_epi32(-1)),
                                         _mm_cmpgt_epi32(_mm_set1_epi64x(2 * guard), from_lower_edge));
    return _mm_movemask_ps(_mm_castsi128_ps(inside));
  }
  static TARN_KERNEL int outside(Vec v, double bound) {
    const Vec out = _mm_or_pd(_mm_cmpnge_pd(v, _mm_set1_pd(-bound)), _mm_cmpnle_pd(v, _mm_set1_pd(bound)));
    return _mm_movemask_ps(_mm_castpd_ps(out));
  }
};
#include "core/fast_kernels.inc"
}  // namespace portable

#else  // not x86-64: the portable path over pairs of doubles

namespace portable {
struct Lanes {
  struct Vec {
    double lane[2];
  };
  static constexpr int WIDTH = 2;
  static constexpr int SUM_ROWS = 2;
  static TARN_KERNEL Vec load(const double* values) { return {{values[0], values[1]}}; }
  static TARN_KERNEL Vec load(const float* values) { return {{as_double(values[0]), as_double(values[1])}}; }
  static TARN_KERNEL void store(float* values, Vec v) {
    values[0] = static_cast<float>(v.lane[0]);
    values[1] = static_cast<float>(v.lane[1]);
  }
  static TARN_KERNEL void store(double* values, Vec v) {
    values[0] = v.lane[0];
    values[1] = v.lane[1];
  }
  static TARN_KERNEL Vec splat(double value) { return {{value, value}}; }
  static TARN_KERNEL void transpose(Vec (&v)[WIDTH]) {
    const double corner = v[0].lane[1];
    v[0].lane[1] = v[1].lane[0];
    v[1].lane[0] = corner;
  }
  static TARN_KERNEL Vec add(Vec a, Vec b) { return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}}; }
  static TARN_KERNEL Vec mul(Vec a, Vec b) { return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}}; }
  static TARN_KERNEL Vec mul_add(Vec a, Vec b, Vec c) { return add(mul(a, b), c); }
  static TARN_KERNEL Vec mul_sub_from(Vec c, Vec a, Vec b) { return sub(c, mul(a, b)); }
  static TARN_KERNEL Vec div(Vec a, Vec b) { return {{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1]}}; }
  static TARN_KERNEL Vec sub(Vec a, Vec b) { return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}}; }
  static TARN_KERNEL Vec float_rounded(Vec v) {
    return {{as_double(static_cast<float>(v.lane[0])), as_double(static_cast<float>(v.lane[1]))}};
  }
  static TARN_KERNEL Vec negate(Vec a) { return {{-a.lane[0], -a.lane[1]}}; }
  // As the x86 minimum and maximum take them: the second operand when the
  // comparison fails (a NaN, or two equal values).
  static TARN_KERNEL double clamp_one(double a, double bound) {
    const double low = a < bound ? a : bound;
    return low > -bound ? low : -bound;
  }
  static TARN_KERNEL Vec clamp(Vec a, double bound) {
    return {{clamp_one(a.lane[0], bound), clamp_one(a.lane[1], bound)}};
  }
  static TARN_KERNEL double power_of_two_one(double t) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &t, sizeof bits);
    bits = (bits + 1023) << 52;
    double power = 0.0;
    std::memcpy(&power, &bits, sizeof power);
    return power;
  }
  static TARN_KERNEL Vec power_of_two(Vec t) { return {{power_of_two_one(t.lane[0]), power_of_two_one(t.lane[1])}}; }
  static TARN_KERNEL bool near_float_midpoint_one(double v, std::int64_t guard) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const auto low = static_cast<std::uint32_t>(bits & 0x1FFFFFFF);
    const auto from_lower_edge = static_cast<std::int32_t>(low - static_cast<std::uint32_t>(0x10000000 - guard));
    return from_lower_edge >= 0 && from_lower_edge < 2 * guard;
  }
  static TARN_KERNEL int near_float_midpoint(Vec v, std::int64_t guard) {
    return (near_float_midpoint_one(v.lane[0], guard) ? 1 : 0) | (near_float_midpoint_one(v.lane[1], guard) ? 4 : 0);
  }
  static TARN_KERNEL bool outside_one(double v, double bound) { return !(v >= -bound && v <= bound); }
  static TARN_KERNEL int outside(Vec v, double bound) {
    return (outside_one(v.lane[0], bound) ? 1 : 0) | (outside_one(v.lane[1], bound) ? 4 : 0);
  }
};
#include "core/fast_kernels.inc"
}  // namespace portable

namespace wide = portable;  // never chosen here: processor_has_avx2_and_fma() is false

#endif

bool processor_has_avx2_and_fma() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

VectorPath selected_path = VectorPath::automatic;

// The kernels of one vector path; a pass picks its table once, at its start.
struct Kernels {
  void (*forward_bundle)(const PreparedNet& net, const GroupRows* rows, GroupValues* values, int groups);
  unsigned (*backward_bundle)(const PreparedNet& net, const GroupRows* rows, GroupValues* values, int groups);
  void (*accumulate_layer_piece)(LayerSums& layer, const SumsPiece& piece, const SumsSources& sources, int patterns,
                                 double* scratch);
  void (*logistic_array)(const float* net_inputs, float* outputs, std::size_t count);
  double (*exact_steps)(const double* values, const double* coefficients, long rounds);
  int width;  // doubles per vector
};

constexpr Kernels wide_kernels{&wide::forward_bundle, &wide::backward_bundle, &wide::accumulate_layer_piece,
                               &wide::logistic_array, &wide::exact_steps,     wide::Lanes::WIDTH};
constexpr Kernels portable_kernels{
    &portable::forward_bundle, &portable::backward_bundle, &portable::accumulate_layer_piece,
    &portable::logistic_array, &portable::exact_steps,     portable::Lanes::WIDTH};

const Kernels& chosen_kernels();

// Working values for every group of a bundle, for each thread.
void size_bundle_values(std::vector<GroupValues>& values, const PreparedNet& net, int threads) {
  values.resize(static_cast<std::size_t>(threads) * MAX_BUNDLE_GROUPS);
  for (GroupValues& group : values) size_group_values(group, net);
}

// ---------------------------------------------------------------------------
// One block of training patterns, computed ahead of the event checks.

struct BlockRows {
  int capacity = 0;
  // Per layer [capacity][nodes], for a pass with event checks; the input
  // layer's are copies of the storage's, for error sums that run while a
  // check may free the storage.
  std::vector<std::vector<float>> outputs;
  std::vector<std::vector<float>> deltas;
  std::vector<float> errors;  // [capacity][output nodes]: t - o as a float
  // Per group, the layers (bit m for layer m) whose error terms in the rows
  // of its bundle include an infinite or NaN one; the input layer's are
  // looked at only when the block's coefficient is 0.
  std::vector<unsigned> unusual_deltas;
};

// Sizes a block for capacity patterns; only rows computed in a round are read.
void size_block_rows(BlockRows& rows, const PreparedNet& net, int capacity, bool with_rows) {
  rows.capacity = capacity;
  rows.outputs.resize(net.layers.size());
  rows.deltas.resize(net.layers.size());
  rows.errors.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(net.layers.back().nodes));
  rows.unusual_deltas.resize(static_cast<std::size_t>(group_count(capacity)));
  for (std::size_t m = 0; m < net.layers.size(); ++m) {
    const std::size_t c = static_cast<std::size_t>(capacity);
    const std::size_t rows_size = with_rows ? c * static_cast<std::size_t>(net.layers[m].nodes) : 0;
    rows.outputs[m].resize(rows_size);
    rows.deltas[m].resize(rows_size);
  }
}

// Columns of a piece come in multiples of this: a whole number of vectors on
// either vector path, and 64 bytes of a row of float error sums, so that no
// two pieces write the same cache line of a row.
constexpr int PIECE_COLUMNS = 16;
// Pieces of error-sum work per thread: enough to even out the threads...
constexpr int PIECES_PER_THREAD = 4;
// ...as long as each piece gets at least this many weights (but every
// thread a piece): a piece reads the terms of its rows and columns for every
// pattern, most of them written by other threads, and small pieces read the
// same rows over and over. On 15 threads, 64-100-10 in pieces of about 250
// weights instead of 125 takes a tenth less time per iteration.
constexpr double MIN_PIECE_WEIGHTS = 256.0;

// Where row split k of `splits` begins in a layer of `nodes` rows: the
// nearest even row, so that no piece leaves its last row alone to the
// kernels, whose sums of one row run on half as many chains.
int row_boundary(int nodes, int k, int splits) {
  if (k >= splits) return nodes;
  return std::min(nodes, (nodes * k / splits + 1) / 2 * 2);
}

// The weights a piece takes, its bias sums included.
std::size_t piece_weights(const PreparedNet& net, const SumsPiece& piece) {
  const int end = piece.end_column == net.layers[piece.layer].sending ? piece.end_column + 1 : piece.end_column;
  return static_cast<std::size_t>(piece.end_node - piece.first_node) *
         static_cast<std::size_t>(end - piece.first_column);
}

// True when the pieces take every weight of every non-input layer exactly
// once, and every bias sum with the piece that ends at the last column.
[[maybe_unused]] bool pieces_cover_every_weight(const PreparedNet& net, const std::vector<SumsPiece>& pieces) {
  std::vector<std::vector<int>> taken(net.layers.size());
  for (std::size_t m = 1; m < net.layers.size(); ++m)
    taken[m].assign(static_cast<std::size_t>(net.layers[m].nodes) * (net.layers[m].sending + 1), 0);
  for (const SumsPiece& piece : pieces) {
    const PreparedLayer& layer = net.layers[piece.layer];
    const int end = piece.end_column == layer.sending ? layer.sending + 1 : piece.end_column;
    for (int j = piece.first_node; j < piece.end_node; ++j)
      for (int i = piece.first_column; i < end; ++i)
        ++taken[piece.layer][static_cast<std::size_t>(j) * (layer.sending + 1) + static_cast<std::size_t>(i)];
  }
  for (std::size_t m = 1; m < net.layers.size(); ++m)
    for (int count : taken[m])
      if (count != 1) return false;
  return true;
}

// Splits the error sums into pieces of about equal size, the biggest first,
// so that the threads taking them in turn finish together. A piece reads the
// error terms of its columns and the deltas of its rows for every pattern of
// the block, so each layer is cut into the grid of rows and columns that
// reads least: a float delta per row, and per column a float output and,
// unless the coefficient is 0, a float delta.
std::vector<SumsPiece> split_sums_work(const PreparedNet& net, int thread_count, bool with_sending_deltas) {
  const double column_bytes = with_sending_deltas ? 8.0 : 4.0;
  std::size_t weights = 0;
  for (std::size_t m = 1; m < net.layers.size(); ++m)
    weights += static_cast<std::size_t>(net.layers[m].nodes) * static_cast<std::size_t>(net.layers[m].sending + 1);
  const double threads = static_cast<double>(thread_count);
  const double pieces_wanted =
      thread_count > 1
          ? std::clamp(static_cast<double>(weights) / MIN_PIECE_WEIGHTS, threads, threads * PIECES_PER_THREAD)
          : 1.0;
  std::vector<SumsPiece> pieces;
  for (std::size_t m = 1; m < net.layers.size(); ++m) {
    const PreparedLayer& layer = net.layers[m];
    const double layer_weights = static_cast<double>(layer.nodes) * (layer.sending + 1);
    const int layer_pieces =
        std::max(1, static_cast<int>(pieces_wanted * layer_weights / static_cast<double>(weights) + 0.5));
    const int column_units = std::max(1, ceil_div(layer.sending, PIECE_COLUMNS));
    int best_columns = 1;
    double best_cost = -1.0;
    for (int column_splits = 1; column_splits <= std::min(column_units, layer_pieces); ++column_splits) {
      const int row_splits = std::min(layer.nodes, ceil_div(layer_pieces, column_splits));
      const double cost = column_bytes * layer.sending * row_splits + 4.0 * layer.nodes * column_splits;
      if (best_cost < 0.0 || cost < best_cost) {
        best_cost = cost;
        best_columns = column_splits;
      }
    }
    const int row_splits = std::max(1, std::min(layer.nodes, ceil_div(layer_pieces, best_columns)));
    for (int c = 0; c < best_columns; ++c) {
      const int first_column = std::min(layer.sending, column_units * c / best_columns * PIECE_COLUMNS);
      const int end_column = c + 1 == best_columns
                                 ? layer.sending
                                 : std::min(layer.sending, column_units * (c + 1) / best_columns * PIECE_COLUMNS);
      for (int r = 0; r < row_splits; ++r) {
        const int first_node = row_boundary(layer.nodes, r, row_splits);
        const int end_node = row_boundary(layer.nodes, r + 1, row_splits);
        if (end_node > first_node) pieces.push_back(SumsPiece{m, first_node, end_node, first_column, end_column});
      }
    }
  }
  std::stable_sort(pieces.begin(), pieces.end(), [&net](const SumsPiece& a, const SumsPiece& b) {
    return piece_weights(net, a) > piece_weights(net, b);
  });
  assert(pieces_cover_every_weight(net, pieces));
  return pieces;
}

// What the sizes of a pass's working memory and its split of the error sums
// follow from: the same as the last pass's, and nothing needs sizing again
// (looking through memory the other threads wrote last waits on each line).
struct WorkShape {
  std::vector<int> nodes;  // per layer
  int threads = 0;
  int patterns = 0;
  bool with_rows = false;
  bool with_sending_deltas = false;
  bool operator==(const WorkShape&) const = default;
};

struct TrainingWork {
  WorkShape sized_for;
  PreparedNet net;
  std::array<BlockRows, 2> blocks;        // one checked and summed while the other is computed
  std::vector<GroupValues> group_values;  // MAX_BUNDLE_GROUPS per thread
  std::vector<SumsPiece> sums_pieces;
  std::vector<std::vector<double>> sums_scratch;  // per thread, for accumulate_layer_piece
  // Per sums piece, the patterns of the block being checked it has summed,
  // while its steps follow the checks.
  std::unique_ptr<ProgressCount[]> piece_progress;
  std::size_t piece_progress_size = 0;
  std::vector<LayerSums> sums;                    // per layer, the error sums of the pass
  int thread_count = 1;
  float sse = 0.0f;  // of the patterns summed so far
  const Kernels* kernels = nullptr;
  bool into_storage = false;  // outputs and error terms written straight into the storage
};

// The pass's error sums for storage's layers, all 0.
void clear_layer_sums(std::vector<LayerSums>& sums, const NET_STORAGE& storage) {
  sums.resize(storage.layers.size());
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    LayerSums& layer = sums[m];
    layer.nodes = storage.layers[m].nodes;
    layer.sending = storage.layers[m].previous_nodes;
    layer.weights.assign(static_cast<std::size_t>(layer.nodes) * static_cast<std::size_t>(layer.sending), 0.0f);
    layer.biases.assign(static_cast<std::size_t>(layer.nodes), 0.0f);
  }
}

// The pass's error sums into the storage, where the weight update reads them.
void hand_over_layer_sums(const std::vector<LayerSums>& sums, NET_STORAGE& storage) {
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    LAYER_ARRAYS& layer = storage.layers[m];
    const LayerSums& from = sums[m];
    const std::size_t row_bytes = static_cast<std::size_t>(from.sending) * sizeof(float);
    for (int j = 0; j < from.nodes; ++j)
      std::memcpy(layer.weight_gradients.row(j), from.weights.data() + static_cast<std::size_t>(j) * from.sending,
                  row_bytes);
    std::memcpy(layer.bias_gradients.data(), from.biases.data(), from.biases.size() * sizeof(float));
  }
}

// Scratch for every thread, enough for the piece with the most rows on
// either vector path, and a progress count for every piece.
void size_sums_scratch(TrainingWork& work) {
  int rows = 0;
  for (const SumsPiece& piece : work.sums_pieces) rows = std::max(rows, piece.end_node - piece.first_node);
  const std::size_t size = std::max(wide::piece_scratch_size(rows), portable::piece_scratch_size(rows));
  work.sums_scratch.resize(static_cast<std::size_t>(work.thread_count));
  for (auto& scratch : work.sums_scratch) scratch.resize(size);
  if (work.piece_progress_size < work.sums_pieces.size()) {
    work.piece_progress = std::make_unique<ProgressCount[]>(work.sums_pieces.size());
    work.piece_progress_size = work.sums_pieces.size();
  }
}

// With no event check nothing can look at the storage during the pass, so
// the outputs and error terms go straight into their rows; otherwise into the
// block, from which each pattern's rows are stored just before its check.
GroupRows block_group_rows(NET_STORAGE& storage, BlockRows& block, bool into_storage, int block_first_row,
                           int group_first_row, int lanes) {
  GroupRows rows;
  const LAYER_ARRAYS& input = storage.layers[0];
  rows.inputs = input.outputs.row(group_first_row);
  rows.targets = storage.targets.row(group_first_row);
  rows.lanes = lanes;
  const std::size_t offset = static_cast<std::size_t>(group_first_row - block_first_row);
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    const std::size_t n = static_cast<std::size_t>(storage.layers[m].nodes);
    rows.outputs[m] =
        into_storage ? storage.layers[m].outputs.row(group_first_row) : block.outputs[m].data() + offset * n;
    rows.deltas[m] = into_storage ? storage.layers[m].deltas.row(group_first_row) : block.deltas[m].data() + offset * n;
  }
  rows.errors = block.errors.data() + offset * static_cast<std::size_t>(storage.output_layer().nodes);
  return rows;
}

// True when none of count floats is infinite or NaN. Adding 1 to the
// exponent field carries into the sign bit only when the field is all ones:
// a loop of integer and, add and or, which the compiler turns into vectors.
bool all_finite(const float* values, std::size_t count) {
  std::uint32_t carries = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, values + i, sizeof bits);
    carries |= (bits & 0x7F800000u) + 0x00800000u;
  }
  return (carries & 0x80000000u) == 0;
}

// Copies count floats unless the destination holds the same bytes already.
// Writing a cache line, even with the values it holds, takes it away from
// every other core that reads it; when one block takes every pattern, its
// input rows are the same in every iteration, and the error sums of every
// thread read them.
void copy_if_changed(float* to, const float* from, std::size_t count) {
  if (std::memcmp(to, from, count * sizeof(float)) != 0) std::memcpy(to, from, count * sizeof(float));
}

// Where a block's rows lie and what computes them.
struct BlockSpan {
  BlockRows* block = nullptr;
  int first_row = 0;
  int end_row = 0;
  double coefficient = 0.0;  // the FAST-Prop coefficient of the block's error sums
  int threads = 1;           // that share out its bundles
  int bundles() const { return bundle_count(end_row - first_row, threads); }
};

// Forward and backward passes of one bundle of groups of a block.
void compute_bundle(TrainingWork& work, NET_STORAGE& storage, const BlockSpan& span, int bundle, int worker) {
  GroupRows rows[MAX_BUNDLE_GROUPS];
  const BundleGroups groups = bundle_groups(span.end_row - span.first_row, span.threads, bundle);
  const int first_group = groups.first;
  const int count = groups.count;
  for (int g = 0; g < count; ++g) {
    const int group_first = span.first_row + (first_group + g) * LANES;
    rows[g] = block_group_rows(storage, *span.block, work.into_storage, span.first_row, group_first,
                               std::min(LANES, span.end_row - group_first));
  }
  // The input rows the block's error sums will read: their error terms only
  // when the coefficient is not 0 or one of them is not finite.
  const LAYER_ARRAYS& input = storage.layers[0];
  const std::size_t n = static_cast<std::size_t>(input.nodes);
  const int first = span.first_row + first_group * LANES;
  const int end = std::min(span.end_row, first + count * LANES);
  const std::size_t size = static_cast<std::size_t>(end - first) * n;
  const bool input_unusual = span.coefficient == 0.0 && !all_finite(input.deltas.row(first), size);
  if (!work.into_storage) {
    const std::size_t at = static_cast<std::size_t>(first - span.first_row) * n;
    copy_if_changed(span.block->outputs[0].data() + at, input.outputs.row(first), size);
    if (span.coefficient != 0.0 || input_unusual)
      copy_if_changed(span.block->deltas[0].data() + at, input.deltas.row(first), size);
  }
  GroupValues* values = &work.group_values[static_cast<std::size_t>(worker) * MAX_BUNDLE_GROUPS];
  work.kernels->forward_bundle(work.net, rows, values, count);
  const unsigned unusual = work.kernels->backward_bundle(work.net, rows, values, count) | (input_unusual ? 1u : 0u);
  for (int g = 0; g < count; ++g) span.block->unusual_deltas[static_cast<std::size_t>(first_group + g)] = unusual;
}

// True when the bundle of some pattern of a block's patterns first .. first +
// count - 1 has an infinite or NaN error term in layer m.
bool unusual_deltas_in(const BlockSpan& span, std::size_t m, int first, int count) {
  for (int g = first / LANES; g <= (first + count - 1) / LANES; ++g)
    if ((span.block->unusual_deltas[static_cast<std::size_t>(g)] >> m & 1u) != 0) return true;
  return false;
}

// Where the row of a block's pattern `first` starts in block rows of
// `nodes` nodes.
std::size_t block_offset(int nodes, int first) {
  return static_cast<std::size_t>(first) * static_cast<std::size_t>(nodes);
}

// Adds one piece of the error sums over `patterns` patterns of the block from
// its pattern `first` on, in order. The rows are those of the storage when
// the passes wrote straight into it, else the block's: then nothing here
// reads the storage, and the sums may run while an event check does.
void accumulate_piece(TrainingWork& work, const NET_STORAGE& storage, const BlockSpan& span, int first, int patterns,
                      const SumsPiece& piece, int worker) {
  // The strides come from the pass's own sums: neither the storage nor the
  // prepared weights may be read while the checks go on.
  const std::size_t m = piece.layer;
  const int row = span.first_row + first;
  const int nodes = work.sums[m].nodes;
  const int sending = work.sums[m].sending;
  auto outputs_of = [&](std::size_t layer, int layer_nodes) -> const float* {
    return work.into_storage ? storage.layers[layer].outputs.row(row)
                             : span.block->outputs[layer].data() + block_offset(layer_nodes, first);
  };
  auto deltas_of = [&](std::size_t layer, int layer_nodes) -> const float* {
    return work.into_storage ? storage.layers[layer].deltas.row(row)
                             : span.block->deltas[layer].data() + block_offset(layer_nodes, first);
  };
  // A term is C delta + o. With C = 0 and every delta finite it is o, but
  // for the sign of a zero, and a zero of either sign leaves a float sum
  // that started at +0 as it is (such a sum is never -0): the sending
  // layer's error terms need not be read at all.
  const bool with_sending_deltas = span.coefficient != 0.0 || unusual_deltas_in(span, m - 1, first, patterns);
  const SumsSources sources{outputs_of(m - 1, sending), with_sending_deltas ? deltas_of(m - 1, sending) : nullptr,
                            deltas_of(m, nodes), span.coefficient};
  work.kernels->accumulate_layer_piece(work.sums[m], piece, sources, patterns,
                                       work.sums_scratch[static_cast<std::size_t>(worker)].data());
}

// Patterns the error sums take at a time while they follow the checks.
constexpr int FOLLOWING_PATTERNS = 128;

// The SSE gains the squares of a block's output errors in pattern order, as
// add_squared_errors adds them pattern by pattern.
float add_squared_block_errors(const float* errors, int count, float sse) {
  for (int k = 0; k < count; ++k) sse = add_term(sse, as_double(errors[k]) * as_double(errors[k]));
  return sse;
}

// One round of work for the threads: the passes of the next block (when
// there is one) and, for the block just checked, its errors' squares added
// to the SSE and its error sums, which use different block buffers. The
// bigger items, the passes, are handed out first, then the one chain of the
// SSE, so that the small ones even out the threads at the end. Nothing a
// check can reach is read for the SSE: the block's own errors are.
struct Round {
  TrainingWork* work = nullptr;
  NET_STORAGE* storage = nullptr;
  std::optional<BlockSpan> next;
  std::optional<BlockSpan> checked;
  int checked_patterns = 0;

  Round(TrainingWork& w, NET_STORAGE& s, const BlockSpan* to_compute, const BlockSpan* to_sum, int patterns)
      : work(&w), storage(&s), checked_patterns(patterns), output_nodes(s.output_layer().nodes) {
    if (to_compute) next = *to_compute;
    if (to_sum && patterns > 0) checked = *to_sum;
  }
  int bundles() const { return next ? next->bundles() : 0; }
  int items() const { return bundles() + (checked ? 1 + static_cast<int>(work->sums_pieces.size()) : 0); }
  void operator()(int item, int worker) const {
    const int b = bundles();
    if (item < b) {
      compute_bundle(*work, *storage, *next, item, worker);
    } else if (item == b) {
      work->sse = add_squared_block_errors(checked->block->errors.data(), checked_patterns * output_nodes, work->sse);
    } else {
      accumulate_piece(*work, *storage, *checked, 0, checked_patterns,
                       work->sums_pieces[static_cast<std::size_t>(item - b - 1)], worker);
    }
  }

 private:
  int output_nodes = 0;
};

// What the threads do while the caller stores and checks a block's
// patterns: the block's error sums a step behind the checks, then, once
// the checks are over, the passes of the next block, which the caller sets
// out before it says so. A step is one piece's sums over FOLLOWING_PATTERNS
// patterns; the steps are handed out pattern step by pattern step, the
// biggest pieces first, and each waits for its piece's step before. So every
// thread has work while the checks go on, not only those holding a piece,
// and each weight's sum still takes the patterns in order. Nothing here
// reads the storage or the prepared weights before the checks are over, so
// a check may replace the weights or free the storage.
struct FollowingJob {
  TrainingWork* work = nullptr;
  NET_STORAGE* storage = nullptr;
  BlockSpan checked;
  const ProgressCount* checks = nullptr;
  const std::optional<BlockSpan>* next = nullptr;  // set by the caller before the checks end
  int most_bundles = 0;                            // of any next block

  FollowingJob(TrainingWork& w, NET_STORAGE& s, const BlockSpan& block, const ProgressCount& progress,
               const std::optional<BlockSpan>& later, int bundles)
      : work(&w),
        storage(&s),
        checked(block),
        checks(&progress),
        next(&later),
        most_bundles(bundles),
        pieces(static_cast<int>(w.sums_pieces.size())),
        steps(ceil_div(block.end_row - block.first_row, FOLLOWING_PATTERNS)) {
    for (int p = 0; p < pieces; ++p) w.piece_progress[static_cast<std::size_t>(p)].restart(0);
  }
  int items() const { return pieces * steps + most_bundles; }
  void operator()(int item, int worker) const {
    if (item >= pieces * steps) {
      const int bundle = item - pieces * steps;
      if (checks->wait_for(std::numeric_limits<int>::max()).abandoned) return;
      if (next->has_value() && bundle < (*next)->bundles()) compute_bundle(*work, *storage, **next, bundle, worker);
      return;
    }
    const int step = item / pieces;
    const std::size_t p = static_cast<std::size_t>(item % pieces);
    ProgressCount& done = work->piece_progress[p];
    // The piece's step before was handed out earlier, so a thread has it.
    done.wait_for(step);
    const int first = step * FOLLOWING_PATTERNS;
    const ProgressCount::Seen seen = checks->wait_for(first + FOLLOWING_PATTERNS);
    const int end = std::min(seen.count, first + FOLLOWING_PATTERNS);
    if (!seen.abandoned && end > first)
      accumulate_piece(*work, *storage, checked, first, end - first, work->sums_pieces[p], worker);
    done.raise_to(step + 1);
  }

 private:
  int pieces = 0;
  int steps = 0;  // of FOLLOWING_PATTERNS patterns in the block
};

void run_round(TrainingWork& work, NET_STORAGE& storage, const BlockSpan* next, const BlockSpan* checked,
               int checked_patterns) {
  const Round round(work, storage, next, checked, checked_patterns);
  parallel_for(work.thread_count, round.items(), round);
}

// The block's row of one pattern into the storage, as the plain pass leaves it.
void store_pattern(const BlockRows& block, NET_STORAGE& storage, int block_row, int row) {
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    LAYER_ARRAYS& layer = storage.layers[m];
    const std::size_t n = static_cast<std::size_t>(layer.nodes);
    const std::size_t at = static_cast<std::size_t>(block_row) * n;
    std::memcpy(layer.outputs.row(row), block.outputs[m].data() + at, n * sizeof(float));
    std::memcpy(layer.deltas.row(row), block.deltas[m].data() + at, n * sizeof(float));
  }
}

// Patterns ahead of the one being stored whose storage rows are asked for.
constexpr int ROWS_AHEAD = 4;

// Asks the cache for a later pattern's storage rows before they are stored:
// the stores before each check run on the caller alone while the other
// threads wait, and otherwise wait for memory on almost every row.
void prefetch_pattern_rows(const NET_STORAGE& storage, int row) {
  constexpr std::size_t CACHE_LINE = 64;
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    const LAYER_ARRAYS& layer = storage.layers[m];
    const std::size_t bytes = static_cast<std::size_t>(layer.nodes) * sizeof(float);
    const char* outputs = reinterpret_cast<const char*>(layer.outputs.row(row));
    const char* deltas = reinterpret_cast<const char*>(layer.deltas.row(row));
    for (std::size_t at = 0; at < bytes; at += CACHE_LINE) {
      __builtin_prefetch(outputs + at, 1);
      __builtin_prefetch(deltas + at, 1);
    }
  }
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Groups of patterns at most in one block of the training pass. Every block
// ends with threads running out of work while the last of its passes and
// error sums are done, so blocks are as long as memory allows: on 15
// threads, 256-512-64 in 3 blocks instead of 5 keeps the threads busy 95%
// of the time instead of 94%, and its buffers stay under half the storage.
constexpr int GROUPS_PER_THREAD = 8 * MAX_BUNDLE_GROUPS;
constexpr int SINGLE_THREAD_GROUPS = 2 * MAX_BUNDLE_GROUPS;

// Patterns per block: blocks of about equal size, no more of them than the
// limit asks for, each a whole number of bundles where the set allows.
int block_capacity(int pattern_count, int thread_count) {
  const int groups = std::max(1, group_count(pattern_count));
  const int most_groups = thread_count > 1 ? GROUPS_PER_THREAD * thread_count : SINGLE_THREAD_GROUPS;
  const int blocks = ceil_div(groups, most_groups);
  const int block_groups = std::min(groups, ceil_div(ceil_div(groups, blocks), MAX_BUNDLE_GROUPS) * MAX_BUNDLE_GROUPS);
  return LANES * block_groups;
}

// ---------------------------------------------------------------------------
// The thread count the pass chooses: a cost model of one pass on t threads,
// from the shape alone, so that the choice is the same on every run.
//
// Costs on one core in nanoseconds, measured with tarn_bench (fast pass on
// one thread, and one round of the pool with nothing to do) on a Zen 3 core:
constexpr double STEP_NS = 0.24;      // one multiply, add and rounding of a sum
constexpr double NODE_NS = 4.0;       // a node's logistic and error term, per pattern
constexpr double PATTERN_NS = 100.0;  // a pattern's share of loading, storing and bookkeeping
constexpr double CHECKED_NS = 25.0;   // storing a pattern's rows before its check (caller only)
constexpr double ROUND_NS = 1000.0;   // starting a parallel round and seeing its end
constexpr double WORKER_NS = 150.0;   // each further worker of a round
// A thread count is taken only when the cores it adds spend at least this
// share of their time working, by the model, rather than waiting: a worker
// waiting for the next round spins on its core for a while.
constexpr double MIN_EFFICIENCY = 0.75;

struct PassCost {
  double pattern_ns = 0.0;  // the parallel work of one pattern
  double serial_ns = 0.0;   // the caller's own work per pattern, between rounds
  bool training = false;    // in blocks, each summed a round after it is computed
};

PassCost pass_cost(const NET_STORAGE& storage, bool training) {
  double steps = 0.0;
  double nodes = 0.0;
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    const double weights = static_cast<double>(storage.layers[m].nodes) * storage.layers[m].previous_nodes;
    nodes += storage.layers[m].nodes;
    steps += weights;                                                                     // forward
    if (training) steps += weights + storage.layers[m].nodes + (m >= 2 ? weights : 0.0);  // sums, back
  }
  PassCost cost;
  cost.pattern_ns = steps * STEP_NS + nodes * NODE_NS + PATTERN_NS;
  cost.serial_ns = training ? CHECKED_NS : 0.0;
  cost.training = training;
  return cost;
}

// The model's time of one pass over pattern_count patterns on t threads:
// the threads share each round's work evenly (the error sums, cut into many
// pieces, fill the gaps between bundles), but a round takes at least one
// bundle's time; each round costs its start and end besides.
double predicted_ns(const PassCost& cost, int pattern_count, int t) {
  const double bundle_ns = LANES * MAX_BUNDLE_GROUPS * cost.pattern_ns;
  const double round_ns = t > 1 ? ROUND_NS + WORKER_NS * (t - 1) : 0.0;
  auto round_work_ns = [&](int patterns) {
    const double work_ns = patterns * cost.pattern_ns;
    return std::max(work_ns / t, std::min(bundle_ns, work_ns));
  };
  double total = pattern_count * cost.serial_ns;
  if (!cost.training) return total + round_work_ns(pattern_count) + round_ns;
  const int capacity = block_capacity(pattern_count, t);
  for (int first = 0; first < pattern_count; first += capacity)
    total += round_work_ns(std::min(capacity, pattern_count - first)) + round_ns;
  return total + round_ns;  // the last block's sums
}

// The fastest count by the model among those that keep the cores busy.
int modelled_thread_count(const NET_STORAGE& storage, int pattern_count, int cores, bool training) {
  if (pattern_count <= 0 || storage.layers.size() < 2) return 1;
  const PassCost cost = pass_cost(storage, training);
  const double one = predicted_ns(cost, pattern_count, 1);
  int best = 1;
  double best_ns = one;
  for (int t = 2; t <= std::min(cores, bundle_count(pattern_count, 1)); ++t) {
    const double ns = predicted_ns(cost, pattern_count, t);
    if (ns < best_ns && one >= MIN_EFFICIENCY * t * ns) {
      best = t;
      best_ns = ns;
    }
  }
  return best;
}

// The working memory stays with the calling thread from one iteration to the
// next: allocating and clearing megabytes per iteration costs more than a
// small network's whole iteration.
thread_local TrainingWork kept_work;
thread_local bool kept_work_in_use = false;

}  // namespace

void release_fast_training_memory() {
  if (!kept_work_in_use) kept_work = TrainingWork{};
}

std::size_t fast_training_memory() {
  std::size_t bytes = 0;
  auto add = [&bytes](const auto& values) { bytes += values.capacity() * sizeof(values[0]); };
  for (const PreparedLayer& layer : kept_work.net.layers) {
    add(layer.weights);
    add(layer.transposed);
  }
  for (const BlockRows& block : kept_work.blocks) {
    for (const auto& rows : block.outputs) add(rows);
    for (const auto& rows : block.deltas) add(rows);
    add(block.errors);
  }
  for (const GroupValues& group : kept_work.group_values) {
    for (const auto& values : group.outputs) add(values);
    for (const auto& values : group.error_terms) add(values);
    add(group.sums);
  }
  add(kept_work.sums_pieces);
  for (const auto& scratch : kept_work.sums_scratch) add(scratch);
  for (const LayerSums& layer : kept_work.sums) {
    add(layer.weights);
    add(layer.biases);
  }
  return bytes;
}

void select_vector_path(VectorPath path) { selected_path = path; }

void logistic_values(const float* net_inputs, float* outputs, std::size_t count) {
  chosen_kernels().logistic_array(net_inputs, outputs, count);
}

namespace {
// Where the ceiling's sums go, so that no compiler leaves them out.
volatile double exact_steps_total = 0.0;
}  // namespace

std::uint64_t run_exact_steps(std::uint64_t steps) {
  constexpr int widest = 4;  // doubles per vector of the widest path; narrower ones read a prefix
  double values[portable::CEILING_VALUES * widest];
  double coefficients[portable::CEILING_CHAINS * widest];
  for (int k = 0; k < portable::CEILING_VALUES * widest; ++k) values[k] = 0.5 + 0.001 * k;
  for (int c = 0; c < portable::CEILING_CHAINS * widest; ++c) coefficients[c] = 1.0 / (3.0 + c);
  const Kernels& kernels = chosen_kernels();
  assert(kernels.width <= widest);
  const std::uint64_t per_round =
      static_cast<std::uint64_t>(portable::CEILING_VALUES) * portable::CEILING_CHAINS * kernels.width;
  const auto rounds = static_cast<long>(std::max<std::uint64_t>(1, (steps + per_round - 1) / per_round));
  exact_steps_total = kernels.exact_steps(values, coefficients, rounds);
  return static_cast<std::uint64_t>(rounds) * per_round;
}

bool wide_vectors_in_use() {
  static const bool has_wide_vectors = processor_has_avx2_and_fma();
  return selected_path == VectorPath::automatic && has_wide_vectors;
}

namespace {
const Kernels& chosen_kernels() { return wide_vectors_in_use() ? wide_kernels : portable_kernels; }
}  // namespace

int modelled_training_threads(const NET_STORAGE& storage, int pattern_count, int cores) {
  return modelled_thread_count(storage, pattern_count, cores, true);
}

int automatic_thread_count(const NET_STORAGE& storage, int pattern_count) {
  if (const int asked = thread_setting(); asked > 0) return asked;
  return modelled_training_threads(storage, pattern_count, hardware_threads());
}

void forward_patterns(NET_STORAGE& storage, int first_row, int end_row, int thread_count) {
  if (storage.layers.size() < 2 || end_row <= first_row) return;
  if (storage.layers.size() > MAX_FAST_LAYERS) {
    for (int row = first_row; row < end_row; ++row) forward_pattern(storage, row);
    return;
  }
  const int asked = thread_count > 0 ? thread_count : thread_setting();
  const int threads =
      asked > 0 ? asked : modelled_thread_count(storage, end_row - first_row, hardware_threads(), false);
  const Kernels& kernels = chosen_kernels();
  PreparedNet net;
  prepare_net(net, storage, false, threads);
  std::vector<GroupValues> group_values;
  size_bundle_values(group_values, net, threads);
  parallel_for(threads, bundle_count(end_row - first_row, threads), [&](int bundle, int worker) {
    GroupRows rows[MAX_BUNDLE_GROUPS];
    const BundleGroups groups = bundle_groups(end_row - first_row, threads, bundle);
    const int count = groups.count;
    for (int g = 0; g < count; ++g) {
      const int group_first = first_row + (groups.first + g) * LANES;
      rows[g].inputs = storage.layers[0].outputs.row(group_first);
      rows[g].lanes = std::min(LANES, end_row - group_first);
      for (std::size_t m = 1; m < storage.layers.size(); ++m)
        rows[g].outputs[m] = storage.layers[m].outputs.row(group_first);
    }
    kernels.forward_bundle(net, rows, &group_values[static_cast<std::size_t>(worker) * MAX_BUNDLE_GROUPS], count);
  });
}

std::optional<float> fast_training_iteration(const NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns,
                                             PatternEventCheck* event_check, int thread_count) {
  if (storage.layers.size() < 2) return 0.0f;
  if (storage.layers.size() > MAX_FAST_LAYERS) return training_iteration(setup, storage, patterns, event_check);
  const int first_row = patterns.training_start - 1;
  const int end_row = patterns.training_end;
  const int pattern_count = std::max(0, end_row - first_row);

  // A pass started from an event check of another one gets memory of its own.
  TrainingWork own_work;
  const bool use_kept = !kept_work_in_use;
  TrainingWork& work = use_kept ? kept_work : own_work;
  struct InUse {
    bool active;
    explicit InUse(bool a) : active(a) {
      if (active) kept_work_in_use = true;
    }
    ~InUse() {
      if (active) kept_work_in_use = false;
    }
  } in_use(use_kept);
  work.thread_count = thread_count > 0 ? thread_count : automatic_thread_count(storage, pattern_count);
  work.into_storage = event_check == nullptr;
  work.kernels = &chosen_kernels();
  prepare_net(work.net, storage, true, work.thread_count);
  // Blocks of several bundles per thread, so that the threads share the work
  // out evenly even when one of them loses its core for a while.
  const int capacity = block_capacity(pattern_count, work.thread_count);
  WorkShape shape{{}, work.thread_count, pattern_count, !work.into_storage, setup.fast_prop_coefficient != 0.0f};
  for (const PreparedLayer& layer : work.net.layers) shape.nodes.push_back(layer.nodes);
  if (!(shape == work.sized_for)) {
    // The second buffer holds the next block; when one block takes every
    // pattern it is needed only after a check that replaces the weights, and
    // is sized then.
    size_block_rows(work.blocks[0], work.net, capacity, shape.with_rows);
    size_block_rows(work.blocks[1], work.net, std::min(capacity, std::max(0, pattern_count - capacity)),
                    shape.with_rows);
    size_bundle_values(work.group_values, work.net, work.thread_count);
    work.sums_pieces = split_sums_work(work.net, work.thread_count, shape.with_sending_deltas);
    size_sums_scratch(work);
    work.sized_for = std::move(shape);
  }

  clear_layer_sums(work.sums, storage);
  work.sse = 0.0f;
  // Blocks are computed a round ahead of their checks, into two buffers in
  // turn. Without event checks, a block's error sums are added up in the
  // round that computes the next block. With them, the threads add up the
  // block's sums while the caller stores and checks its patterns, a step
  // behind the checks: the sums of a pattern stand once no check before it
  // has replaced the weights or the coefficient. They read only the block's
  // rows and write only the pass's own sums, so a check may even free the
  // storage meanwhile.
  int buffer = 0;
  float coefficient = setup.fast_prop_coefficient;
  const int output_nodes = storage.output_layer().nodes;  // a check may free the storage
  BlockSpan current{&work.blocks[0], first_row, std::min(end_row, first_row + capacity), as_double(coefficient),
                    work.thread_count};
  if (first_row < end_row) run_round(work, storage, &current, nullptr, 0);
  while (current.first_row < end_row) {
    int checked_end = current.end_row;
    bool weights_replaced = false;
    std::optional<BlockSpan> next;
    // The next block starts after the last pattern checked, in the other
    // buffer, with the weights and coefficient as the checks left them.
    auto set_out_next = [&] {
      if (weights_replaced) prepare_net(work.net, storage, true, work.thread_count);
      coefficient = setup.fast_prop_coefficient;
      buffer = 1 - buffer;
      next = BlockSpan{&work.blocks[static_cast<std::size_t>(buffer)], checked_end,
                       std::min(end_row, checked_end + capacity), as_double(coefficient), work.thread_count};
      if (next->end_row - next->first_row > next->block->capacity)
        size_block_rows(*next->block, work.net, capacity, !work.into_storage);
    };
    if (event_check) {
      const int block_patterns = current.end_row - current.first_row;
      ProgressCount checks;
      checks.restart(1);  // nothing comes before the first pattern
      // The count goes up only when the sums can take another step: every
      // change of it is a cache line the waiting threads fetch again.
      int next_step = FOLLOWING_PATTERNS;
      const FollowingJob job(work, storage, current, checks, next, bundle_count(capacity, work.thread_count));
      BackgroundJob running(work.thread_count, job.items(), job);  // finished when it goes out of scope
      // Leaving before the checks are over (a check that ends the pass, or
      // one that throws), the job gives up first: its items would wait for
      // the checks, and it is joined on the way out.
      struct GiveUpOnLeaving {
        ProgressCount& checks;
        ~GiveUpOnLeaving() {
          if (!checks.now().finished) checks.abandon();
        }
      } give_up_on_leaving{checks};
      for (int r = current.first_row; r < current.end_row; ++r) {
        if (r + ROWS_AHEAD < current.end_row) prefetch_pattern_rows(storage, r + ROWS_AHEAD);
        store_pattern(*current.block, storage, r - current.first_row, r);
        // The pattern's errors join the SSE before its check, as in the
        // plain order: a chain of dependent steps that overlaps the stores.
        work.sse = add_squared_block_errors(
            current.block->errors.data() + static_cast<std::size_t>(r - current.first_row) * output_nodes,
            output_nodes, work.sse);
        if (!event_check->after_pattern()) return std::nullopt;
        weights_replaced = storage.weights_generation != work.net.weights_generation;
        if (weights_replaced || !same_bits(setup.fast_prop_coefficient, coefficient)) {
          // The rest of the block was computed with the old weights, or is
          // to be summed with the new coefficient: it is computed again from
          // the next pattern on, in a block of its own.
          checked_end = r + 1;
          break;
        }
        if (const int summable = r + 2 - current.first_row; summable >= next_step) {
          checks.raise_to(std::min(block_patterns, summable));
          next_step += FOLLOWING_PATTERNS;
        }
      }
      set_out_next();
      checks.finish(checked_end - current.first_row);
      running.finish();
    } else {
      set_out_next();
      run_round(work, storage, checked_end < end_row ? &*next : nullptr, &current, checked_end - current.first_row);
    }
    current = *next;
  }
  hand_over_layer_sums(work.sums, storage);
  update_weights(setup, storage);
  return work.sse;
}

}  // namespace tarn
