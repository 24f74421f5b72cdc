// SPDX-License-Identifier: MIT
// The parallel isort against its peers on shuffled int32: the sequential isort and std::sort,
// std::sort with std::execution::par (libstdc++ runs it on oneTBB), tbb::parallel_sort and, where
// Boost was found, Boost.Sort's block_indirect_sort and sample_sort; each as a ratio of times on the
// same data, pair by pair. The parallel isort's time against the number of threads that
// tbb::global_control allows, from 1 to all cores. And the parallel isort on the input shapes of
// bench/input_patterns.hpp and on few values (int32 and bool), against the sequential isort.
#include <sort/parallel.hpp>
#include <sort/sort.hpp>

#include "input_patterns.hpp"

#include <benchmark/benchmark.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_sort.h>

// Set by bench/CMakeLists.txt where Boost was found.
#ifndef HQS_BENCH_HAVE_BOOST
#define HQS_BENCH_HAVE_BOOST 0
#endif
#if HQS_BENCH_HAVE_BOOST
#include <boost/sort/block_indirect_sort/block_indirect_sort.hpp>
#include <boost/sort/sample_sort/sample_sort.hpp>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <execution>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

enum class algorithm { isort, std_sort, std_sort_par, tbb_parallel_sort, block_indirect_sort, sample_sort };

const char* name(algorithm a)
{
    switch (a) {
    case algorithm::isort: return "isort";
    case algorithm::std_sort: return "std::sort";
    case algorithm::std_sort_par: return "std::sort(par)";
    case algorithm::tbb_parallel_sort: return "tbb::parallel_sort";
    case algorithm::block_indirect_sort: return "block_indirect_sort";
    case algorithm::sample_sort: return "sample_sort";
    }
    return "?";
}

void run(algorithm a, std::vector<std::int32_t>& v)
{
    switch (a) {
    case algorithm::isort: hqs::isort(v); return;
    case algorithm::std_sort: std::sort(v.begin(), v.end()); return;
    case algorithm::std_sort_par: std::sort(std::execution::par, v.begin(), v.end()); return;
    case algorithm::tbb_parallel_sort: tbb::parallel_sort(v.begin(), v.end()); return;
#if HQS_BENCH_HAVE_BOOST
    case algorithm::block_indirect_sort: boost::sort::block_indirect_sort(v.begin(), v.end()); return;
    case algorithm::sample_sort: boost::sort::sample_sort(v.begin(), v.end()); return;
#else
    case algorithm::block_indirect_sort:
    case algorithm::sample_sort: return;
#endif
    }
}

std::vector<std::int32_t> shuffled(std::size_t n, std::uint64_t seed)
{
    std::vector<std::int32_t> out(n);
    std::iota(out.begin(), out.end(), 1);
    std::shuffle(out.begin(), out.end(), std::mt19937_64(seed));
    return out;
}

using bench::quantile;
using clock = std::chrono::steady_clock;

// Seconds that one call of f takes on a fresh copy of input. Each call starts after a pause, so
// that oneTBB's workers, which spin for a while after a parallel sort, have gone to sleep: they
// would otherwise take cores from a peer with threads of its own timed right after, and the
// parallel isort pays for waking them, as a program's first sort after other work does.
template <typename F>
double timed(const std::vector<std::int32_t>& input, std::vector<std::int32_t>& buffer, const F& f)
{
    buffer = input;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = clock::now();
    f(buffer);
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    benchmark::DoNotOptimize(buffer.data());
    return seconds;
}

// The parallel isort's time over a's, one pair per iteration on a new shuffle, the two timed in
// alternating order; the median of the ratios, with its quartiles. Reported time: the parallel
// isort's. Each sort follows the shuffle or the other sort, work on one thread, as a program's
// first parallel sort after other work does, and so finds the other cores idle. With awake, the
// parallel isort is timed just after an untimed one, on cores that have been busy a moment ago:
// on a virtual machine, cores idle for a tenth of a second take milliseconds to come back.
void bm_ratio(benchmark::State& state, algorithm a, std::size_t n, bool awake)
{
    std::vector<double> ratios;
    std::vector<std::int32_t> buffer;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        const auto input = shuffled(n, seed++);
        const auto parallel = [](std::vector<std::int32_t>& v) { hqs::isort(std::execution::par, v); };
        const auto peer = [a](std::vector<std::int32_t>& v) { run(a, v); };
        const auto mine_timed = [&] {
            if (awake) {
                timed(input, buffer, parallel);
            }
            return timed(input, buffer, parallel);
        };
        double mine = 0;
        double theirs = 0;
        if (ratios.size() % 2 == 0) {
            mine = mine_timed();
            theirs = timed(input, buffer, peer);
        } else {
            theirs = timed(input, buffer, peer);
            mine = mine_timed();
        }
        ratios.push_back(mine / theirs);
        state.SetIterationTime(mine);
    }
    bench::count_ratios(state, ratios);
}

// The parallel isort with at most `threads` threads; also the sequential isort's time on the same
// data, once per iteration, interleaved, so that the speedup is a ratio from one run.
void bm_threads(benchmark::State& state, std::size_t n)
{
    const auto threads = static_cast<std::size_t>(state.range(0));
    std::vector<double> speedups;
    std::vector<std::int32_t> buffer;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        const auto input = shuffled(n, seed++);
        const double sequential = timed(input, buffer, [](std::vector<std::int32_t>& v) { hqs::isort(v); });
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const double parallel =
            timed(input, buffer, [](std::vector<std::int32_t>& v) { hqs::isort(std::execution::par, v); });
        speedups.push_back(sequential / parallel);
        state.SetIterationTime(parallel);
    }
    state.counters["speedup"] = quantile(speedups, 0.5);
    state.counters["speedup_q1"] = quantile(speedups, 0.25);
    state.counters["speedup_q3"] = quantile(speedups, 0.75);
    state.counters["threads"] = static_cast<double>(threads);
}

// An element from a key of bench::keys: the key itself, or for bool its lowest bit, so that
// shuffled keys give as many true as false values.
template <typename T>
T element(std::int32_t key)
{
    if constexpr (std::is_same_v<T, bool>) {
        return (key & 1) != 0;
    } else {
        return static_cast<T>(key);
    }
}

// n elements in pattern p. An array rather than a vector, so that bool is sorted as it is, not as a
// vector of bits.
template <typename T>
std::unique_ptr<T[]> filled(std::size_t n, bench::pattern p)
{
    const std::vector<std::int32_t> from = bench::keys(n, p, 1);
    auto out = std::make_unique<T[]>(n);
    std::transform(from.begin(), from.end(), out.get(), element<T>);
    return out;
}

// The time that one parallel or sequential isort takes on n elements in pattern p, whichever is
// longer, as guessed from shorter runs. The sequential one: bench::guessed_isort_seconds. The
// parallel isort partitions the ranges above its grain (2^15 elements at these sizes) itself and
// hands only the smaller ones to the sequential isort, so an input that the sequential isort sorts
// quickly can still take the parallel one quadratic time, and only once a run of equal or ordered
// values is longer than the grain: 16 values at random do so from about 2^20 elements on. So the
// two are timed on the same input (the faster of two runs each) at 2^17 elements and at each
// doubling up to an eighth of n; where the parallel isort takes over ten times as long as the
// sequential one, and over 10 ms, its time is taken to grow with n^2 from there. On the inputs that
// are not quadratic this costs about as much as one sequential sort of a quarter of n. Up to 2^17
// elements nothing is guessed: a quadratic sort takes a second or two there.
template <typename T>
double guessed_seconds(bench::pattern p, std::size_t n)
{
    const double sequential = bench::guessed_isort_seconds<T>(p, n, element<T>);
    for (std::size_t m = std::size_t{1} << 17U; m < n && (m == std::size_t{1} << 17U || m <= n / 8); m *= 2) {
        const auto input = filled<T>(m, p);
        const auto work = std::make_unique<T[]>(m);
        const auto fastest = [&](bool parallel) {
            double best = std::numeric_limits<double>::infinity();
            for (int run = 0; run < 2; ++run) {
                std::copy(input.get(), input.get() + m, work.get());
                const auto start = clock::now();
                if (parallel) {
                    hqs::isort(std::execution::par, work.get(), work.get() + m);
                } else {
                    hqs::isort(work.get(), work.get() + m);
                }
                benchmark::DoNotOptimize(work.get());
                best = std::min(best, std::chrono::duration<double>(clock::now() - start).count());
            }
            return best;
        };
        const double on_one = fastest(false);
        const double on_all = fastest(true);
        if (on_all > 10 * on_one && on_all > 0.01) {
            const double scale = static_cast<double>(n) / static_cast<double>(m);
            return std::max(sequential, on_all * std::max(1.0, scale * scale));
        }
    }
    return sequential;
}

// The parallel isort on n elements in pattern p, over the sequential isort on n shuffled elements
// of the same type (ratio, with its quartiles) and over the sequential isort on the same elements
// (ratio_same). Each iteration times the three, each on a fresh copy after a pause as in timed(),
// the parallel isort first in every other iteration and last in the others; the medians of their
// times are there too, in milliseconds. Not timed where either isort is guessed to take quadratic
// time on this input (guessed_seconds).
template <typename T>
void bm_shape(benchmark::State& state, bench::pattern p, std::size_t n)
{
    const double guess = guessed_seconds<T>(p, n);
    if (guess > bench::longest_sort_seconds) {
        state.SkipWithError(
            ("not timed: one isort would take about " + std::to_string(std::lround(guess)) + " s (quadratic)").c_str());
        return;
    }
    const auto input = filled<T>(n, p);
    const auto reference = filled<T>(n, bench::pattern::shuffled);
    const auto buffer = std::make_unique<T[]>(n);
    const std::span<T> work(buffer.get(), n);
    bool sorted = true;
    const auto timed_on = [&](const std::unique_ptr<T[]>& from, bool parallel) {
        std::copy(from.get(), from.get() + n, buffer.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto start = clock::now();
        if (parallel) {
            hqs::isort(std::execution::par, work);
        } else {
            hqs::isort(work);
        }
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        benchmark::DoNotOptimize(buffer.get());
        sorted = sorted && std::is_sorted(work.begin(), work.end());
        return seconds;
    };
    std::vector<double> ratios;
    std::vector<double> ratios_same;
    std::vector<double> mine_seconds;
    std::vector<double> reference_seconds;
    std::vector<double> same_seconds;
    for (auto _ : state) {
        const bool first = ratios.size() % 2 == 0;
        const double mine_first = first ? timed_on(input, true) : 0;
        const double on_reference = timed_on(reference, false);
        const double on_same = timed_on(input, false);
        const double mine = first ? mine_first : timed_on(input, true);
        ratios.push_back(mine / on_reference);
        ratios_same.push_back(mine / on_same);
        mine_seconds.push_back(mine);
        reference_seconds.push_back(on_reference);
        same_seconds.push_back(on_same);
        state.SetIterationTime(mine);
    }
    if (!sorted) {
        state.SkipWithError("not sorted");
        return;
    }
    bench::count_ratios(state, ratios);
    state.counters["ratio_same"] = quantile(ratios_same, 0.5);
    state.counters["ms"] = 1e3 * quantile(mine_seconds, 0.5);
    state.counters["reference_ms"] = 1e3 * quantile(reference_seconds, 0.5);
    state.counters["same_ms"] = 1e3 * quantile(same_seconds, 0.5);
}

const bool registered = [] {
    const std::vector<algorithm> peers = {algorithm::isort,
                                          algorithm::std_sort,
                                          algorithm::std_sort_par,
                                          algorithm::tbb_parallel_sort,
                                          algorithm::block_indirect_sort,
                                          algorithm::sample_sort};
    for (const std::size_t n : {std::size_t{10'000'000}, std::size_t{100'000'000}}) {
        for (const algorithm a : peers) {
            if (!HQS_BENCH_HAVE_BOOST && (a == algorithm::block_indirect_sort || a == algorithm::sample_sort)) {
                continue;
            }
            benchmark::RegisterBenchmark(
                ("ratio/isort(par):" + std::string(name(a)) + "/int32/shuffled/" + std::to_string(n)).c_str(), bm_ratio,
                a, n, false)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(n > 10'000'000 ? 7 : 15);
        }
        benchmark::RegisterBenchmark(
            ("ratio/isort(par):isort, cores awake/int32/shuffled/" + std::to_string(n)).c_str(), bm_ratio,
            algorithm::isort, n, true)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n > 10'000'000 ? 7 : 15);
    }
    const auto cores = static_cast<std::int64_t>(tbb::info::default_concurrency());
    for (const std::size_t n : {std::size_t{10'000'000}, std::size_t{100'000'000}}) {
        auto* b = benchmark::RegisterBenchmark(("threads/isort(par)/int32/shuffled/" + std::to_string(n)).c_str(),
                                               bm_threads, n);
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(n > 10'000'000 ? 3 : 7);
        for (std::int64_t t = 1; t <= cores; ++t) {
            b->Arg(t);
        }
    }
    // The input shapes on int32 at 10^7 and 10^8, and few values at 10^7; each at 10^5 too, for brief
    // runs (bench/parallel_run.py --quick).
    const auto pairs = [](std::size_t n) { return n > 10'000'000 ? 5 : n == 10'000'000 ? 11 : 2; };
    const auto shape = [&](const char* element_name, auto bm, bench::pattern p, std::size_t n) {
        benchmark::RegisterBenchmark(
            (std::string("shapes/isort(par)/") + element_name + "/" + bench::name(p) + "/" + std::to_string(n)).c_str(),
            bm, p, n)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(pairs(n));
    };
    for (const std::size_t n : {std::size_t{100'000}, std::size_t{10'000'000}, std::size_t{100'000'000}}) {
        for (const bench::pattern p : bench::shapes) {
            shape("int32", bm_shape<std::int32_t>, p, n);
        }
        if (n <= 10'000'000) {
            shape("int32", bm_shape<std::int32_t>, bench::pattern::four_values, n);
            shape("bool", bm_shape<bool>, bench::pattern::shuffled, n);
            shape("bool", bm_shape<bool>, bench::pattern::all_equal, n);
        }
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
