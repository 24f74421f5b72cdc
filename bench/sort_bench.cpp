// isort and insert_sort against std::sort and std::stable_sort, over sizes, input patterns and two
// element types, plus paired ratios and the recursion depth of isort on shuffled input.
#include <sort/sort.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

enum class pattern { shuffled, few_distinct, all_equal, organ_pipe, ascending, descending };
enum class algorithm { isort, insert_sort, std_sort, std_stable_sort };

constexpr std::array patterns{pattern::shuffled,   pattern::few_distinct, pattern::all_equal,
                              pattern::organ_pipe, pattern::ascending,    pattern::descending};
constexpr std::array algorithms{algorithm::isort, algorithm::insert_sort, algorithm::std_sort,
                                algorithm::std_stable_sort};
constexpr std::array<std::size_t, 9> sizes{10, 31, 32, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000};

const char* name(pattern p)
{
    switch (p) {
    case pattern::shuffled: return "shuffled";
    case pattern::few_distinct: return "few_distinct";
    case pattern::all_equal: return "all_equal";
    case pattern::organ_pipe: return "organ_pipe";
    case pattern::ascending: return "ascending";
    case pattern::descending: return "descending";
    }
    return "?";
}

const char* name(algorithm a)
{
    switch (a) {
    case algorithm::isort: return "isort";
    case algorithm::insert_sort: return "insert_sort";
    case algorithm::std_sort: return "std::sort";
    case algorithm::std_stable_sort: return "std::stable_sort";
    }
    return "?";
}

// The largest size worth timing. isort takes quadratic time and linear recursion depth on input
// that is already in order, and insert_sort on anything but ascending or equal input; beyond these
// sizes a run would take minutes, or overflow the stack.
std::size_t size_limit(algorithm a, pattern p, bool strings)
{
    const std::size_t all = strings ? 1'000'000 : 10'000'000;
    switch (a) {
    case algorithm::isort: return p == pattern::shuffled ? all : p == pattern::few_distinct ? 100'000 : 10'000;
    case algorithm::insert_sort: return p == pattern::ascending || p == pattern::all_equal ? all : 10'000;
    case algorithm::std_sort:
    case algorithm::std_stable_sort: return all;
    }
    return 0;
}

std::vector<std::int32_t> keys(std::size_t n, pattern p, std::uint64_t seed)
{
    std::vector<std::int32_t> out(n);
    const auto size = static_cast<std::int32_t>(n);
    for (std::int32_t i = 0; i < size; ++i) {
        std::int32_t key = i + 1;
        if (p == pattern::all_equal) {
            key = 1;
        } else if (p == pattern::organ_pipe) {
            key = std::min(i, size - 1 - i);
        } else if (p == pattern::descending) {
            key = size - i;
        }
        out[static_cast<std::size_t>(i)] = key;
    }
    std::mt19937_64 engine(seed);
    if (p == pattern::few_distinct) {
        std::uniform_int_distribution<std::int32_t> value(1, 16);
        for (std::int32_t& key : out) {
            key = value(engine);
        }
    } else if (p == pattern::shuffled) {
        std::shuffle(out.begin(), out.end(), engine);
    }
    return out;
}

template <typename T>
T element(std::int32_t key)
{
    if constexpr (std::is_same_v<T, std::string>) {
        // Ten digits, zero-padded, so that text order is number order.
        char text[16];
        std::snprintf(text, sizeof text, "%010d", key);
        return text;
    } else {
        return key;
    }
}

template <typename Iter>
void sort_with(algorithm a, Iter first, Iter last)
{
    switch (a) {
    case algorithm::isort: sort::isort(first, last); break;
    case algorithm::insert_sort: sort::insert_sort(first, last); break;
    case algorithm::std_sort: std::sort(first, last); break;
    case algorithm::std_stable_sort: std::stable_sort(first, last); break;
    }
}

// Short ranges are sorted many at a time, each its own copy, so that one timed batch holds enough
// work to dwarf the cost of pausing the timer for the refill.
template <typename T>
void bm_sort(benchmark::State& state, algorithm a, pattern p, std::size_t n)
{
    const std::size_t copies = std::max<std::size_t>(1, (1U << 16U) / n);
    std::vector<T> input;
    input.reserve(copies * n);
    for (std::size_t c = 0; c < copies; ++c) {
        for (const std::int32_t key : keys(n, p, c + 1)) {
            input.push_back(element<T>(key));
        }
    }
    std::vector<T> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), work.begin());
        state.ResumeTiming();
        for (auto first = work.begin(); first != work.end(); first += static_cast<std::ptrdiff_t>(n)) {
            sort_with(a, first, first + static_cast<std::ptrdiff_t>(n));
        }
        benchmark::ClobberMemory();
    }
    if (!std::is_sorted(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(n))) {
        state.SkipWithError("not sorted");
    }
    state.counters["elements"] = static_cast<double>(copies * n);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(copies * n));
}

// isort's time over std::sort's on the same shuffled data, timed in alternating order, as the
// median over the iterations: a ratio that holds while the machine's speed drifts.
void bm_ratio(benchmark::State& state, std::size_t n)
{
    using clock = std::chrono::steady_clock;
    const std::vector<std::int32_t> input = keys(n, pattern::shuffled, 1);
    std::vector<std::int32_t> work(n);
    std::vector<double> ratios;
    const auto timed = [&](algorithm a) {
        std::copy(input.begin(), input.end(), work.begin());
        const auto start = clock::now();
        sort_with(a, work.begin(), work.end());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    for (auto _ : state) {
        double mine = 0;
        double standard = 0;
        if (ratios.size() % 2 == 0) {
            mine = timed(algorithm::isort);
            standard = timed(algorithm::std_sort);
        } else {
            standard = timed(algorithm::std_sort);
            mine = timed(algorithm::isort);
        }
        ratios.push_back(mine / standard);
        state.SetIterationTime(mine);
    }
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

// The stack that isort uses, found by painting a region below the caller's frame and looking for
// the deepest byte that changed. Compilers turn the second recursive call, a tail call, into a
// jump, so the frames that stack up are those of left sides. Descending input gives a known count:
// each left side there is two elements shorter than the range it came from, so a range of n
// nests (n - 31) / 2 frames; two such runs give the bytes per frame.
constexpr std::size_t painted_bytes = 4U << 20U;
constexpr unsigned char paint = 0xa5;

// Reading stack bytes that no one wrote is the point here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
[[gnu::noinline]] void paint_stack()
{
    volatile unsigned char region[painted_bytes];
    for (volatile unsigned char& byte : region) {
        byte = paint;
    }
}

[[gnu::noinline]] std::size_t stack_used()
{
    volatile unsigned char region[painted_bytes];
    std::size_t untouched = 0;
    // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult): the paint is what is read
    while (untouched < painted_bytes && region[untouched] == paint) {
        ++untouched;
    }
    return painted_bytes - untouched;
}
#pragma GCC diagnostic pop

[[gnu::noinline]] std::size_t stack_used_by_isort(std::vector<std::int32_t>& values)
{
    paint_stack();
    sort::isort(values.begin(), values.end());
    benchmark::DoNotOptimize(values.data());
    return stack_used();
}

void bm_depth(benchmark::State& state, std::size_t n)
{
    constexpr std::size_t short_run = 2'000;
    constexpr std::size_t long_run = 6'000;
    std::vector<std::int32_t> descending = keys(long_run, pattern::descending, 1);
    const std::size_t long_stack = stack_used_by_isort(descending);
    descending = keys(short_run, pattern::descending, 1);
    const std::size_t short_stack = stack_used_by_isort(descending);
    const double bytes_per_frame = static_cast<double>(long_stack - short_stack) / ((long_run - short_run) / 2.0);

    std::size_t deepest = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::int32_t> values = keys(n, pattern::shuffled, seed++);
        state.ResumeTiming();
        deepest = std::max(deepest, stack_used_by_isort(values));
    }
    state.counters["stack_bytes"] = static_cast<double>(deepest);
    state.counters["bytes_per_frame"] = bytes_per_frame;
    state.counters["frames"] = static_cast<double>(deepest) / bytes_per_frame;
}

void register_all()
{
    for (const algorithm a : algorithms) {
        for (const pattern p : patterns) {
            for (const std::size_t n : sizes) {
                const std::string suffix = std::string("/") + name(p) + "/" + std::to_string(n);
                if (n <= size_limit(a, p, false)) {
                    benchmark::RegisterBenchmark((name(a) + std::string("/int32") + suffix).c_str(),
                                                 bm_sort<std::int32_t>, a, p, n)
                        ->Unit(benchmark::kMicrosecond);
                }
                if (n <= size_limit(a, p, true)) {
                    benchmark::RegisterBenchmark((name(a) + std::string("/string") + suffix).c_str(),
                                                 bm_sort<std::string>, a, p, n)
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }
    for (const std::size_t n : {1'000'000U, 10'000'000U}) {
        benchmark::RegisterBenchmark(("ratio/isort:std::sort/int32/shuffled/" + std::to_string(n)).c_str(), bm_ratio, n)
            ->UseManualTime()
            ->Iterations(n > 1'000'000 ? 11 : 31)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("depth/isort/int32/shuffled/10000000", bm_depth, 10'000'000)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
