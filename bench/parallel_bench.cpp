// The parallel isort against its peers on shuffled int32: the sequential isort and std::sort,
// std::sort with std::execution::par (libstdc++ runs it on oneTBB), tbb::parallel_sort and, where
// Boost was found, Boost.Sort's block_indirect_sort and sample_sort; each as a ratio of times on the
// same data, pair by pair. And the parallel isort's time against the number of threads that
// tbb::global_control allows, from 1 to all cores.
#include <sort/parallel.hpp>
#include <sort/sort.hpp>

#include <benchmark/benchmark.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_sort.h>

// Set by bench/CMakeLists.txt where Boost was found.
#ifndef SORT_BENCH_HAVE_BOOST
#define SORT_BENCH_HAVE_BOOST 0
#endif
#if SORT_BENCH_HAVE_BOOST
#include <boost/sort/block_indirect_sort/block_indirect_sort.hpp>
#include <boost/sort/sample_sort/sample_sort.hpp>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <execution>
#include <numeric>
#include <random>
#include <string>
#include <thread>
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
    case algorithm::isort: sort::isort(v); return;
    case algorithm::std_sort: std::sort(v.begin(), v.end()); return;
    case algorithm::std_sort_par: std::sort(std::execution::par, v.begin(), v.end()); return;
    case algorithm::tbb_parallel_sort: tbb::parallel_sort(v.begin(), v.end()); return;
#if SORT_BENCH_HAVE_BOOST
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

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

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
        const auto parallel = [](std::vector<std::int32_t>& v) { sort::isort(std::execution::par, v); };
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
    state.counters["ratio"] = quantile(ratios, 0.5);
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    state.counters["pairs"] = static_cast<double>(ratios.size());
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
        const double sequential = timed(input, buffer, [](std::vector<std::int32_t>& v) { sort::isort(v); });
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const double parallel =
            timed(input, buffer, [](std::vector<std::int32_t>& v) { sort::isort(std::execution::par, v); });
        speedups.push_back(sequential / parallel);
        state.SetIterationTime(parallel);
    }
    state.counters["speedup"] = quantile(speedups, 0.5);
    state.counters["speedup_q1"] = quantile(speedups, 0.25);
    state.counters["speedup_q3"] = quantile(speedups, 0.75);
    state.counters["threads"] = static_cast<double>(threads);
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
            if (!SORT_BENCH_HAVE_BOOST && (a == algorithm::block_indirect_sort || a == algorithm::sample_sort)) {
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
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
