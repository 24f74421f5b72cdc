// SPDX-License-Identifier: MIT
// The input patterns that the benchmarks sort, as keys 1 to n arranged in each (sort_bench.cpp and
// parallel_bench.cpp turn the keys into their element types), and a guess, from two short runs, at
// how long the sequential isort takes on a long input of a pattern, so that the benchmarks can pass
// over the inputs that still take it quadratic time.
#ifndef HQS_BENCH_INPUT_PATTERNS_HPP
#define HQS_BENCH_INPUT_PATTERNS_HPP

#include <sort/sort.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace bench {

enum class pattern {
    shuffled,       // 1 to n in random order
    few_distinct,   // 16 values at random
    four_values,    // 4 values at random
    all_equal,      // n times the same value
    organ_pipe,     // 0, 1, ..., n / 2, ..., 1, 0
    ascending,      // 1 to n
    descending,     // n to 1
    alternating,    // 1, 2, 1, 2, ...
    nearly_sorted,  // ascending, with n / 2000 swaps of two positions at random: 0.1 % of them move
    random_tail,    // ascending but for the last 100 values, which are drawn from 1 to n at random
    rotated,        // ascending, the last value moved to the front: n, 1, 2, ..., n - 1
    sawtooth,       // 16 ascending runs of n / 16 values each: 1, ..., n / 16, 1, ..., n / 16, ...
    runs_of_equal,  // ascending in runs of 32 equal values: 1 (32 times), 2 (32 times), ...
};

// The shapes that the input-shapes benchmarks time, in their tables' order.
inline constexpr pattern shapes[] = {pattern::shuffled,      pattern::ascending,    pattern::descending,
                                     pattern::nearly_sorted, pattern::random_tail,  pattern::rotated,
                                     pattern::organ_pipe,    pattern::sawtooth,     pattern::few_distinct,
                                     pattern::all_equal,     pattern::runs_of_equal};

inline const char* name(pattern p)
{
    switch (p) {
    case pattern::shuffled: return "shuffled";
    case pattern::few_distinct: return "few_distinct";
    case pattern::four_values: return "four_values";
    case pattern::all_equal: return "all_equal";
    case pattern::organ_pipe: return "organ_pipe";
    case pattern::ascending: return "ascending";
    case pattern::descending: return "descending";
    case pattern::alternating: return "alternating";
    case pattern::nearly_sorted: return "nearly_sorted";
    case pattern::random_tail: return "random_tail";
    case pattern::rotated: return "rotated";
    case pattern::sawtooth: return "sawtooth";
    case pattern::runs_of_equal: return "runs_of_equal";
    }
    return "?";
}

// n keys in pattern p, the random ones drawn from seed.
inline std::vector<std::int32_t> keys(std::size_t n, pattern p, std::uint64_t seed)
{
    std::vector<std::int32_t> out(n);
    const auto size = static_cast<std::int32_t>(n);
    const std::int32_t tooth = std::max(1, (size + 15) / 16);
    for (std::int32_t i = 0; i < size; ++i) {
        std::int32_t key = i + 1;
        switch (p) {
        case pattern::all_equal: key = 1; break;
        case pattern::organ_pipe: key = std::min(i, size - 1 - i); break;
        case pattern::descending: key = size - i; break;
        case pattern::alternating: key = 1 + i % 2; break;
        case pattern::rotated: key = i == 0 ? size : i; break;
        case pattern::sawtooth: key = 1 + i % tooth; break;
        case pattern::runs_of_equal: key = 1 + i / 32; break;
        default: break;
        }
        out[static_cast<std::size_t>(i)] = key;
    }
    if (n == 0) {
        return out;
    }
    std::mt19937_64 engine(seed);
    if (p == pattern::few_distinct || p == pattern::four_values) {
        std::uniform_int_distribution<std::int32_t> value(1, p == pattern::few_distinct ? 16 : 4);
        for (std::int32_t& key : out) {
            key = value(engine);
        }
    } else if (p == pattern::shuffled) {
        std::shuffle(out.begin(), out.end(), engine);
    } else if (p == pattern::nearly_sorted) {
        std::uniform_int_distribution<std::size_t> position(0, n - 1);
        for (std::size_t swaps = std::max<std::size_t>(1, n / 2000); swaps > 0; --swaps) {
            std::swap(out[position(engine)], out[position(engine)]);
        }
    } else if (p == pattern::random_tail) {
        std::uniform_int_distribution<std::int32_t> value(1, size);
        for (std::size_t i = n - std::min<std::size_t>(n, 100); i < n; ++i) {
            out[i] = value(engine);
        }
    }
    return out;
}

// The time that one sequential isort takes on n elements in pattern p, as guessed from its fastest
// of three runs on 2^14 and on 2^17 elements in the same pattern: the growth between the two,
// carried on to n. A sort in n log n time grows by about 1.1 powers of n between these sizes, a
// little more where the range leaves a cache; a growth of more than 1.35 powers is taken as
// quadratic. Both sizes are past the 2048 values from which isort looks for runs, so that both
// take the same way: from 2^11, where input nearly in order was one run and a piece, the growth
// looked quadratic. element(key) makes an element from a key.
template <typename T, typename Element>
double guessed_isort_seconds(pattern p, std::size_t n, const Element& element)
{
    constexpr std::size_t small = std::size_t{1} << 14U;
    constexpr std::size_t large = std::size_t{1} << 17U;
    const auto fastest = [&](std::size_t m) {
        // Arrays rather than vectors, so that bool is sorted as it is, not as a vector of bits.
        const std::vector<std::int32_t> from = keys(m, p, 1);
        const auto input = std::make_unique<T[]>(m);
        const auto work = std::make_unique<T[]>(m);
        std::transform(from.begin(), from.end(), input.get(), element);
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            std::copy(input.get(), input.get() + m, work.get());
            const auto start = std::chrono::steady_clock::now();
            hqs::isort(work.get(), work.get() + m);
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return std::max(best, 1e-9);
    };
    const double at_small = fastest(small);
    const double at_large = fastest(large);
    const double measured =
        std::log(at_large / at_small) / std::log(static_cast<double>(large) / static_cast<double>(small));
    const double growth = measured > 1.35 ? 2.0 : std::max(1.0, measured);
    return at_large * std::pow(static_cast<double>(n) / static_cast<double>(large), growth);
}

// The longest that one sort may be guessed to take for its pairs to be timed: the sorts that are
// not quadratic take a second or less at the benchmarks' sizes.
inline constexpr double longest_sort_seconds = 5.0;

// The q-quantile of values, between the two nearest of them.
inline double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// The counters of a benchmark that times pairs of sorts: the median ratio of their times, its
// quartiles, and how many pairs were timed.
inline void count_ratios(benchmark::State& state, const std::vector<double>& ratios)
{
    state.counters["ratio"] = bench::quantile(ratios, 0.5);
    state.counters["ratio_q1"] = bench::quantile(ratios, 0.25);
    state.counters["ratio_q3"] = bench::quantile(ratios, 0.75);
    state.counters["pairs"] = static_cast<double>(ratios.size());
}

}  // namespace bench

#endif
