// SPDX-License-Identifier: MIT
// isort and insert_sort against std::sort, std::stable_sort and, where they were found at configure
// time, other libraries' sorts (pdqsort and spreadsort from Boost.Sort, vqsort from Highway), over sizes, input
// patterns and two element types; plus paired ratios against std::sort on the same data for integers of 2, 4 and 8
// bytes, float, double and strings, with isort also held to its narrower vector paths; the same ratios on input
// shapes (in order, reversed, nearly in order, few distinct values and others: bench::shapes) for int32, double and
// strings; the same ratios on records sorted by a key (by projection and by comparator) and on strings, with
// Boost.Sort's and Highway's sorts beside isort; and the stack that isort uses on shuffled input and on the inputs that
// take it quadratic time. The paired rows of isort are labelled with the vector path it took.
#include <sort/sort.hpp>

#include "../tests/killer_adversary.hpp"
#include "input_patterns.hpp"
#include "precompiled_calls.hpp"

#include <benchmark/benchmark.h>

// Set by bench/CMakeLists.txt where the library was found.
#ifndef HQS_BENCH_HAVE_BOOST
#define HQS_BENCH_HAVE_BOOST 0
#endif
#ifndef HQS_BENCH_HAVE_HWY
#define HQS_BENCH_HAVE_HWY 0
#endif

#if HQS_BENCH_HAVE_BOOST
#include <boost/sort/pdqsort/pdqsort.hpp>
#include <boost/sort/spreadsort/spreadsort.hpp>
#endif
#if HQS_BENCH_HAVE_HWY
#include <hwy/contrib/sort/vqsort.h>
#include <hwy/targets.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using bench::keys;
using bench::name;
using bench::pattern;
using bench::quantile;

enum class algorithm {
    isort,
    isort_sse2,         // isort held to its SSE2 scans, or plain ones where SSE2 lacks the type
    isort_plain,        // isort held to its plain C++ scans
    isort_precompiled,  // isort through the precompiled library, from a file compiled with HQS_PRECOMPILED
    isort_exact,        // the documented partitions throughout, beside isort's where nobody can tell
    insert_sort,
    std_sort,
    std_stable_sort,
    std_ranges_sort,
    pdqsort,
    spreadsort,
    vqsort,
};

// The patterns of the per-size benchmarks; alternating (two values) is used by the stack probe only.
constexpr std::array patterns{pattern::shuffled,   pattern::few_distinct, pattern::all_equal,
                              pattern::organ_pipe, pattern::ascending,    pattern::descending};
constexpr std::array algorithms{algorithm::isort,           algorithm::insert_sort,     algorithm::std_sort,
                                algorithm::std_stable_sort, algorithm::std_ranges_sort, algorithm::pdqsort,
                                algorithm::spreadsort,      algorithm::vqsort};
constexpr std::array<std::size_t, 9> sizes{10, 31, 32, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000};

const char* name(algorithm a)
{
    switch (a) {
    case algorithm::isort: return "isort";
    case algorithm::isort_sse2: return "isort[sse2]";
    case algorithm::isort_plain: return "isort[plain]";
    case algorithm::isort_precompiled: return "isort[precompiled]";
    case algorithm::isort_exact: return "isort_exact";
    case algorithm::insert_sort: return "insert_sort";
    case algorithm::std_sort: return "std::sort";
    case algorithm::std_stable_sort: return "std::stable_sort";
    case algorithm::std_ranges_sort: return "std::ranges::sort";
    case algorithm::pdqsort: return "pdqsort";
    case algorithm::spreadsort: return "spreadsort";
    case algorithm::vqsort: return "vqsort";
    }
    return "?";
}

constexpr bool have_boost = HQS_BENCH_HAVE_BOOST != 0;
constexpr bool have_hwy = HQS_BENCH_HAVE_HWY != 0;

// Whether a is built in and sorts the element type. The other libraries' sorts are timed on int32;
// pdqsort, a sort by comparisons like isort's path for strings, on strings too.
bool available(algorithm a, bool strings)
{
    switch (a) {
    case algorithm::isort:
    case algorithm::isort_sse2:
    case algorithm::isort_plain:
    case algorithm::isort_exact:
    case algorithm::insert_sort:
    case algorithm::std_sort:
    case algorithm::std_stable_sort: return true;
    case algorithm::std_ranges_sort:
    case algorithm::isort_precompiled: return !strings;
    case algorithm::pdqsort: return have_boost;
    case algorithm::spreadsort: return have_boost && !strings;
    case algorithm::vqsort: return have_hwy && !strings;
    }
    return false;
}

// The largest size worth timing. isort is linear on input in order (ascending, all equal) and n log
// n or better on every other shape of integers and floating point; on strings, which take the
// swapping path, it takes quadratic time on descending input and on few distinct values.
// insert_sort takes it on anything but ascending or equal input. Beyond these sizes a run would
// take minutes.
std::size_t size_limit(algorithm a, pattern p, bool strings)
{
    const std::size_t all = strings ? 1'000'000 : 10'000'000;
    switch (a) {
    case algorithm::isort:
    case algorithm::isort_sse2:
    case algorithm::isort_plain:
    case algorithm::isort_precompiled:
        if (!strings || p == pattern::shuffled || p == pattern::organ_pipe || p == pattern::ascending ||
            p == pattern::all_equal) {
            return all;
        }
        return p == pattern::few_distinct ? 100'000 : 10'000;
    case algorithm::insert_sort: return p == pattern::ascending || p == pattern::all_equal ? all : 10'000;
    // Timed on shuffled input alone, beside isort; elsewhere its documented worst case is quadratic.
    case algorithm::isort_exact: return p == pattern::shuffled ? all : 10'000;
    case algorithm::std_sort:
    case algorithm::std_stable_sort:
    case algorithm::std_ranges_sort:
    case algorithm::pdqsort:
    case algorithm::spreadsort:
    case algorithm::vqsort: return all;
    }
    return 0;
}

// Keys 1 to n become distinct values of T, but for int16, which has too few: there each value
// comes n / 65536 times. 8-byte integers are spread over their whole range by an odd multiplier,
// which keeps them distinct.
template <typename T>
T element(std::int32_t key)
{
    if constexpr (std::is_same_v<T, std::string>) {
        // Ten digits, zero-padded, so that text order is number order.
        char text[16];
        std::snprintf(text, sizeof text, "%010d", key);
        return text;
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
        return static_cast<T>(static_cast<std::uint64_t>(key) * 0x9e3779b97f4a7c15U);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(key) - static_cast<T>(1 << 22);
    } else {
        return static_cast<T>(key);
    }
}

#if HQS_BENCH_HAVE_HWY
// vqsort keeps a buffer in its Sorter: made once, outside the timings.
const hwy::Sorter& vqsorter()
{
    static const hwy::Sorter sorter;
    return sorter;
}

// Where HQS_VECTOR_PATH holds isort to AVX2 or a narrower path, vqsort is held to AVX2 too: its
// AVX-512 targets are disabled before its first call, so that the two compare on the same set.
// Returns the name of the target that vqsort's dispatch takes.
std::string hold_vqsort_to_isort_path()
{
    if (hqs::detail::widest_allowed_path() <= hqs::detail::vector_path::avx2) {
        hwy::DisableTargets(HWY_AVX3 | HWY_AVX3_DL);
    }
    const std::int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
    return hwy::TargetName(targets & -targets);  // the lowest bit is the best target
}
#endif

// The sorts that take some arithmetic types only (spreadsort: int32 here; vqsort: what Highway
// sorts); a call on other elements does nothing.
template <typename Iter>
void sort_integers_with([[maybe_unused]] algorithm a, [[maybe_unused]] Iter first, [[maybe_unused]] Iter last)
{
    using T = std::iter_value_t<Iter>;
    if constexpr (std::is_same_v<T, std::int32_t>) {
#if HQS_BENCH_HAVE_BOOST
        if (a == algorithm::spreadsort) {
            boost::sort::spreadsort::spreadsort(first, last);
        }
#endif
    }
    if constexpr (std::is_arithmetic_v<T> && sizeof(T) >= 2 && !std::is_same_v<T, long double>) {
#if HQS_BENCH_HAVE_HWY
        if (a == algorithm::vqsort) {
            vqsorter()(std::to_address(first), static_cast<std::size_t>(last - first), hwy::SortAscending());
        }
#endif
    }
}

// isort held to a narrower path than the processor's fastest, for as long as it lives; never to
// a wider one than HQS_VECTOR_PATH allows.
class path_held {
public:
    explicit path_held(algorithm a)
    {
        using hqs::detail::vector_path;
        if (a == algorithm::isort_sse2) {
            hqs::detail::force_vector_path(std::min(vector_path::sse2, hqs::detail::fastest_path()));
        } else if (a == algorithm::isort_plain) {
            hqs::detail::force_vector_path(vector_path::plain);
        }
    }
    path_held(const path_held&) = delete;
    path_held& operator=(const path_held&) = delete;
    path_held(path_held&&) = delete;
    path_held& operator=(path_held&&) = delete;
    ~path_held() { hqs::detail::force_vector_path(hqs::detail::fastest_path()); }
};

template <typename Iter>
void sort_with(algorithm a, Iter first, Iter last)
{
    switch (a) {
    case algorithm::isort:
    case algorithm::isort_sse2:
    case algorithm::isort_plain: hqs::isort(first, last); break;
    case algorithm::isort_exact: hqs::isort_exact(first, last); break;
    case algorithm::isort_precompiled:
        if constexpr (requires(std::iter_value_t<Iter> * p) { bench::isort_precompiled(p, p); }) {
            bench::isort_precompiled(std::to_address(first), std::to_address(first) + (last - first));
        }
        break;
    case algorithm::insert_sort: hqs::insert_sort(first, last); break;
    case algorithm::std_sort: std::sort(first, last); break;
    case algorithm::std_stable_sort: std::stable_sort(first, last); break;
    case algorithm::std_ranges_sort: std::ranges::sort(first, last); break;
    case algorithm::pdqsort:
#if HQS_BENCH_HAVE_BOOST
        if constexpr (std::is_arithmetic_v<std::iter_value_t<Iter>>) {
            boost::sort::pdqsort_branchless(first, last);
        } else {
            boost::sort::pdqsort(first, last);
        }
#endif
        break;
    case algorithm::spreadsort:
    case algorithm::vqsort: sort_integers_with(a, first, last); break;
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

// The median of seconds, in milliseconds.
double median_ms(const std::vector<double>& seconds)
{
    return seconds.empty() ? 0.0 : 1e3 * quantile(seconds, 0.5);
}

// The vector path that isort takes in this process (HQS_VECTOR_PATH and path_held cap it), or, where
// the elements and the order are ones that isort sorts by swaps whatever the path (strings, and
// records under a comparator of the caller's), "swaps" with the process's path after it.
template <typename Iter, typename Comp = hqs::natural_order, typename Proj = std::identity>
std::string isort_path()
{
    std::string path = hqs::detail::path_name(hqs::detail::current_path());
    if constexpr (hqs::detail::block_sortable<Iter, Comp, Proj> || hqs::detail::mirror_sortable<Iter, Comp, Proj> ||
                  hqs::detail::vector_keys<Iter, Comp, Proj>) {
        return path;
    } else {
        return "swaps (" + path + " unused)";
    }
}

// mine's time over standard's on copies of the same input, one pair per iteration, timed in
// alternating order (mine first, then standard first), after one untimed run of each. The median
// of the per-pair ratios holds while the machine's speed drifts; the quartiles show how far single
// pairs stray. The medians of the two sorts' own times are there too, in milliseconds. in_order
// tells whether a sorted copy is in order; a copy that is not makes the row an error.
template <typename T, typename Mine, typename Standard, typename InOrder>
void time_pairs(benchmark::State& state, const std::vector<T>& input, const Mine& mine_sort,
                const Standard& standard_sort, const InOrder& in_order)
{
    using clock = std::chrono::steady_clock;
    std::vector<T> work(input.size());
    std::vector<double> ratios;
    std::vector<double> mine_seconds;
    std::vector<double> standard_seconds;
    bool sorted = true;
    const auto timed = [&](const auto& sort_it) {
        std::copy(input.begin(), input.end(), work.begin());
        const auto start = clock::now();
        sort_it(work);
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        sorted = sorted && in_order(work);
        return seconds;
    };
    timed(mine_sort);
    timed(standard_sort);
    for (auto _ : state) {
        double mine = 0;
        double standard = 0;
        if (ratios.size() % 2 == 0) {
            mine = timed(mine_sort);
            standard = timed(standard_sort);
        } else {
            standard = timed(standard_sort);
            mine = timed(mine_sort);
        }
        ratios.push_back(mine / standard);
        mine_seconds.push_back(mine);
        standard_seconds.push_back(standard);
        state.SetIterationTime(mine);
    }
    if (!sorted) {
        state.SkipWithError("not sorted");
        return;
    }
    bench::count_ratios(state, ratios);
    state.counters["ms"] = median_ms(mine_seconds);
    state.counters["std_sort_ms"] = median_ms(standard_seconds);
}

bool is_isort(algorithm a)
{
    return a == algorithm::isort || a == algorithm::isort_sse2 || a == algorithm::isort_plain ||
           a == algorithm::isort_precompiled || a == algorithm::isort_exact;
}

// a's time over std::sort's on the same elements in pattern p (time_pairs). isort is not timed
// where its time on this input is guessed to be quadratic (bench::guessed_isort_seconds). The rows
// of isort are labelled with its path.
template <typename T>
void bm_ratio(benchmark::State& state, algorithm a, pattern p, std::size_t n)
{
    const path_held path(a);
    if (is_isort(a)) {
        state.SetLabel(isort_path<typename std::vector<T>::iterator>());
        const double guess = bench::guessed_isort_seconds<T>(p, n, [](std::int32_t key) { return element<T>(key); });
        if (guess > bench::longest_sort_seconds) {
            state.SkipWithError(
                ("not timed: one isort would take about " + std::to_string(std::lround(guess)) + " s (quadratic)")
                    .c_str());
            return;
        }
    }
    std::vector<T> input;
    input.reserve(n);
    for (const std::int32_t key : keys(n, p, 1)) {
        input.push_back(element<T>(key));
    }
    time_pairs(
        state, input, [a](std::vector<T>& v) { sort_with(a, v.begin(), v.end()); },
        [](std::vector<T>& v) { sort_with(algorithm::std_sort, v.begin(), v.end()); },
        [](const std::vector<T>& v) { return std::is_sorted(v.begin(), v.end()); });
}

// Records: a key and the rest, sorted by the key. Their keys are n draws from n / 2 values at
// random, so that most keys come about twice and some more often; ids are the positions before
// the sort.
struct rec32 {
    std::int32_t key;
    std::int32_t id;
};
struct rec64 {
    std::int64_t key;
    std::int64_t id;
};
struct rec_double {
    double key;
    std::array<char, 24> payload;
};
struct rec_string {
    std::string name;
    int id;
};

// The record types' names in the benchmarks, and how each is made from a key (an int32 from 1 to
// n / 2) and an id.
template <typename R>
constexpr const char* record_name()
{
    if constexpr (std::is_same_v<R, rec32>) {
        return "rec_int32";
    } else if constexpr (std::is_same_v<R, rec64>) {
        return "rec_int64";
    } else if constexpr (std::is_same_v<R, rec_double>) {
        return "rec_double";
    } else if constexpr (std::is_same_v<R, rec_string>) {
        return "rec_string";
    } else {
        return "string";
    }
}

template <typename R>
R record(std::int32_t key, std::size_t id)
{
    if constexpr (std::is_same_v<R, rec32>) {
        return {key, static_cast<std::int32_t>(id)};
    } else if constexpr (std::is_same_v<R, rec64>) {
        // Spread over the whole range, negative keys too, as element<std::int64_t> does.
        return {element<std::int64_t>(key), static_cast<std::int64_t>(id)};
    } else if constexpr (std::is_same_v<R, rec_double>) {
        rec_double r{element<double>(key) * 0.375, {}};
        r.payload.fill(static_cast<char>('a' + static_cast<int>(id % 26)));
        return r;
    } else if constexpr (std::is_same_v<R, rec_string>) {
        return {element<std::string>(key), static_cast<int>(id)};
    } else {
        return element<std::string>(key);
    }
}

// The key that each record is sorted by: its key, its name, or the string itself.
template <typename R>
const auto& key_of(const R& r)
{
    if constexpr (std::is_same_v<R, std::string>) {
        return r;
    } else if constexpr (std::is_same_v<R, rec_string>) {
        return r.name;
    } else {
        return r.key;
    }
}

enum class record_sort {
    isort,             // hqs::isort(v), on strings
    isort_projection,  // hqs::isort(v, {}, &R::key)
    isort_comparator,  // hqs::isort(v, a lambda on the key)
    pdqsort,           // pdqsort_branchless on arithmetic keys, pdqsort on strings, by a lambda on the key
    spreadsort,        // integer_sort, float_sort or string_sort, with functors on the key
    vqsort,            // rec32 packed into a uint64 (key high, id low); rec64 as hwy::K64V64
};

const char* name(record_sort s)
{
    switch (s) {
    case record_sort::isort: return "isort";
    case record_sort::isort_projection: return "isort(projection)";
    case record_sort::isort_comparator: return "isort(comparator)";
    case record_sort::pdqsort: return "pdqsort";
    case record_sort::spreadsort: return "spreadsort";
    case record_sort::vqsort: return "vqsort";
    }
    return "?";
}

// Whether s sorts records of type R here: isort without a comparator, strings only; by
// projection, the records with an arithmetic key; by comparator, the records but rec_double, whose
// row would repeat rec64's; vqsort, the integer records only.
template <typename R>
bool record_sort_available(record_sort s)
{
    constexpr bool strings = std::is_same_v<R, std::string>;
    constexpr bool arithmetic = !std::is_same_v<R, rec_string> && !strings;
    switch (s) {
    case record_sort::isort: return strings;
    case record_sort::isort_projection: return arithmetic;
    case record_sort::isort_comparator: return !strings && !std::is_same_v<R, rec_double>;
    case record_sort::pdqsort:
    case record_sort::spreadsort: return have_boost;
    case record_sort::vqsort: return have_hwy && (std::is_same_v<R, rec32> || std::is_same_v<R, rec64>);
    }
    return false;
}

// x's key is less than y's: the comparator of std::sort, of isort by comparator and of pdqsort.
constexpr auto key_less = [](const auto& x, const auto& y) { return key_of(x) < key_of(y); };

#if HQS_BENCH_HAVE_BOOST
// spreadsort's functors (Boost.Sort's docs, "keyplusdata" and the float and string samples): the key
// shifted right, the key's bits as an integer shifted right, a name's characters and length.
struct key_shifted {
    template <typename R>
    auto operator()(const R& r, unsigned offset) const
    {
        return r.key >> offset;
    }
};
struct key_bits_shifted {
    std::int64_t operator()(const rec_double& r, unsigned offset) const
    {
        return boost::sort::spreadsort::float_mem_cast<double, std::int64_t>(r.key) >> offset;
    }
};
struct name_char {
    unsigned char operator()(const rec_string& r, std::size_t offset) const
    {
        return static_cast<unsigned char>(r.name[offset]);
    }
};
struct name_length {
    std::size_t operator()(const rec_string& r) const { return r.name.size(); }
};
#endif

#if HQS_BENCH_HAVE_HWY
// vqsort on the records, each packed into a key that vqsort sorts and unpacked after; the packing
// and the unpacking are part of the time. The key's sign bit is flipped, so that the unsigned order
// of the packed values is the signed order of the keys.
void vqsort_records(std::vector<rec32>& v, std::vector<std::uint64_t>& packed)
{
    packed.resize(v.size());
    std::transform(v.begin(), v.end(), packed.begin(), [](const rec32& r) {
        return (std::uint64_t{static_cast<std::uint32_t>(r.key) ^ 0x8000'0000U} << 32U) |
               static_cast<std::uint32_t>(r.id);
    });
    vqsorter()(packed.data(), packed.size(), hwy::SortAscending());
    std::transform(packed.begin(), packed.end(), v.begin(), [](std::uint64_t p) {
        return rec32{static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32U) ^ 0x8000'0000U),
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(p))};
    });
}

void vqsort_records(std::vector<rec64>& v, std::vector<hwy::K64V64>& packed)
{
    constexpr std::uint64_t sign = std::uint64_t{1} << 63U;
    packed.resize(v.size());
    std::transform(v.begin(), v.end(), packed.begin(), [](const rec64& r) {
        hwy::K64V64 p{};
        p.key = static_cast<std::uint64_t>(r.key) ^ sign;
        p.value = static_cast<std::uint64_t>(r.id);
        return p;
    });
    vqsorter()(packed.data(), packed.size(), hwy::SortAscending());
    std::transform(packed.begin(), packed.end(), v.begin(), [](const hwy::K64V64& p) {
        return rec64{static_cast<std::int64_t>(p.key ^ sign), static_cast<std::int64_t>(p.value)};
    });
}
#endif

// The buffer that vqsort packs R into (none for the other records).
template <typename R>
struct packed_buffer {
    std::vector<char> values;
};
#if HQS_BENCH_HAVE_HWY
template <>
struct packed_buffer<rec32> {
    std::vector<std::uint64_t> values;
};
template <>
struct packed_buffer<rec64> {
    std::vector<hwy::K64V64> values;
};
#endif

template <typename R>
void sort_records(record_sort s, std::vector<R>& v, [[maybe_unused]] packed_buffer<R>& packed)
{
    switch (s) {
    case record_sort::isort:
        if constexpr (std::is_same_v<R, std::string>) {
            hqs::isort(v);
        }
        break;
    case record_sort::isort_projection:
        if constexpr (requires { &R::key; }) {
            hqs::isort(v, {}, &R::key);
        }
        break;
    case record_sort::isort_comparator: hqs::isort(v, key_less); break;
    case record_sort::pdqsort:
#if HQS_BENCH_HAVE_BOOST
        if constexpr (std::is_arithmetic_v<std::remove_cvref_t<decltype(key_of(v.front()))>>) {
            boost::sort::pdqsort_branchless(v.begin(), v.end(), key_less);
        } else {
            boost::sort::pdqsort(v.begin(), v.end(), key_less);
        }
#endif
        break;
    case record_sort::spreadsort:
#if HQS_BENCH_HAVE_BOOST
        if constexpr (std::is_same_v<R, rec32> || std::is_same_v<R, rec64>) {
            boost::sort::spreadsort::integer_sort(v.begin(), v.end(), key_shifted{}, key_less);
        } else if constexpr (std::is_same_v<R, rec_double>) {
            boost::sort::spreadsort::float_sort(v.begin(), v.end(), key_bits_shifted{}, key_less);
        } else if constexpr (std::is_same_v<R, rec_string>) {
            boost::sort::spreadsort::string_sort(v.begin(), v.end(), name_char{}, name_length{}, key_less);
        } else {
            boost::sort::spreadsort::string_sort(v.begin(), v.end());
        }
#endif
        break;
    case record_sort::vqsort:
#if HQS_BENCH_HAVE_HWY
        if constexpr (std::is_same_v<R, rec32> || std::is_same_v<R, rec64>) {
            vqsort_records(v, packed.values);
        }
#endif
        break;
    }
}

// s's time over std::sort's (by key_less) on the same n records (time_pairs). Both sorts' results
// must be in order by key and hold the same keys, which the untimed first run of each checks
// against a sort of the keys alone. The rows of isort are labelled with its path.
template <typename R>
void bm_records(benchmark::State& state, record_sort s, std::size_t n)
{
    using iter = typename std::vector<R>::iterator;
    if (s == record_sort::isort) {
        state.SetLabel(isort_path<iter>());
    } else if (s == record_sort::isort_projection) {
        if constexpr (requires { &R::key; }) {
            state.SetLabel(isort_path<iter, hqs::natural_order, decltype(&R::key)>());
        }
    } else if (s == record_sort::isort_comparator) {
        state.SetLabel(isort_path<iter, decltype(key_less)>());
    }
    std::vector<R> input;
    input.reserve(n);
    std::mt19937_64 engine(1);
    std::uniform_int_distribution<std::int32_t> draw(1, std::max(1, static_cast<std::int32_t>(n / 2)));
    for (std::size_t i = 0; i < n; ++i) {
        input.push_back(record<R>(draw(engine), i));
    }
    using key = std::remove_cvref_t<decltype(key_of(input.front()))>;
    std::vector<key> expected;
    expected.reserve(n);
    for (const R& r : input) {
        expected.push_back(key_of(r));
    }
    std::sort(expected.begin(), expected.end());
    packed_buffer<R> packed;
    int checks = 0;
    time_pairs(
        state, input, [&](std::vector<R>& v) { sort_records(s, v, packed); },
        [](std::vector<R>& v) { std::sort(v.begin(), v.end(), key_less); },
        [&](const std::vector<R>& v) {
            if (!std::is_sorted(v.begin(), v.end(), key_less)) {
                return false;
            }
            if (checks == 2) {
                return true;
            }
            ++checks;
            return std::equal(v.begin(), v.end(), expected.begin(), expected.end(),
                              [](const R& r, const key& k) { return key_of(r) == k; });
        });
}

// The calls that sort by an order of the caller's, on the input shapes: the elements made from a
// shape's keys, and isort, std::sort and pdqsort_branchless, each with the same order (isort by
// projection where the call takes one).
struct pairs_in_order {  // std::pair<int, int> in its own order, which is the keys' order
    using type = std::pair<int, int>;
    static type make(std::int32_t key, std::size_t /*i*/) { return {key / 4, key % 4}; }
    static constexpr std::less<> order{};
    static void isort(std::vector<type>& v) { hqs::isort(v); }
};
struct records_by_comparator {  // {int32 key, int32 id} by a lambda on the key
    using type = rec32;
    static type make(std::int32_t key, std::size_t i) { return {key, static_cast<std::int32_t>(i)}; }
    static constexpr auto order = key_less;
    static void isort(std::vector<type>& v) { hqs::isort(v, key_less); }
};
struct records_by_projection {  // {int32 key, int32 id} by projection onto the key
    using type = rec32;
    static type make(std::int32_t key, std::size_t i) { return {key, static_cast<std::int32_t>(i)}; }
    static constexpr auto order = key_less;
    static void isort(std::vector<type>& v) { hqs::isort(v, {}, &rec32::key); }
};
struct int32_by_lambda {  // int32 by a lambda for <
    using type = std::int32_t;
    static type make(std::int32_t key, std::size_t /*i*/) { return key; }
    static constexpr auto order = [](std::int32_t x, std::int32_t y) { return x < y; };
    static void isort(std::vector<type>& v) { hqs::isort(v, order); }
};
struct int32_descending {  // int32 under std::greater<>
    using type = std::int32_t;
    static type make(std::int32_t key, std::size_t /*i*/) { return key; }
    static constexpr std::greater<> order{};
    static void isort(std::vector<type>& v) { hqs::isort(v, std::greater<>{}); }
};

template <typename Case>
void bm_order_ratio(benchmark::State& state, algorithm a, pattern p, std::size_t n)
{
    using T = typename Case::type;
    if (a == algorithm::isort) {
        if constexpr (std::is_same_v<Case, records_by_projection>) {
            state.SetLabel(isort_path<typename std::vector<T>::iterator, hqs::natural_order, decltype(&rec32::key)>());
        } else {
            state.SetLabel(isort_path<typename std::vector<T>::iterator, std::remove_cvref_t<decltype(Case::order)>>());
        }
    }
    std::vector<T> input;
    input.reserve(n);
    const std::vector<std::int32_t> shape_keys = keys(n, p, 1);
    for (std::size_t i = 0; i < n; ++i) {
        input.push_back(Case::make(shape_keys[i], i));
    }
    time_pairs(
        state, input,
        [a](std::vector<T>& v) {
            if (a == algorithm::isort) {
                Case::isort(v);
            } else {
#if HQS_BENCH_HAVE_BOOST
                boost::sort::pdqsort_branchless(v.begin(), v.end(), Case::order);
#endif
            }
        },
        [](std::vector<T>& v) { std::sort(v.begin(), v.end(), Case::order); },
        [](const std::vector<T>& v) { return std::is_sorted(v.begin(), v.end(), Case::order); });
}

// The comparisons that a sort makes against McIlroy's adversary ("A Killer Adversary for
// Quicksort", 1999), per n log2 n: a comparator that fixes the elements' values only as the sort
// asks about them, so that the sort's pivots turn out as bad as they can be.
void bm_adversary(benchmark::State& state, algorithm a, std::size_t n)
{
    double comparisons = 0;
    for (auto _ : state) {
        killer_adversary adversary(static_cast<int>(n));
        std::vector<int> items(n);
        std::iota(items.begin(), items.end(), 0);
        const auto less = [&adversary](int x, int y) { return adversary.less(x, y); };
        switch (a) {
        case algorithm::isort: hqs::isort(items, less); break;
        case algorithm::std_sort: std::sort(items.begin(), items.end(), less); break;
        default:
#if HQS_BENCH_HAVE_BOOST
            boost::sort::pdqsort_branchless(items.begin(), items.end(), less);
#endif
            break;
        }
        comparisons = static_cast<double>(adversary.comparisons);
    }
    const auto size = static_cast<double>(n);
    state.counters["per_n_log2_n"] = comparisons / (size * std::log2(size));
}

// The stack that isort uses, found by painting a region below the caller's frame and looking for
// the deepest byte that changed.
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
    hqs::isort(values.begin(), values.end());
    benchmark::DoNotOptimize(values.data());
    return stack_used();
}

// The deepest nesting of isort's recursion on [first, last), part of the sort of [begin, end): the
// loop itself (hqs::detail::quicksort_loop, with the steps on values on the plain scans, which find
// the same pivots as every path), run with a recursion that counts its levels.
std::size_t nesting(std::int32_t* first, std::int32_t* last, std::int32_t* begin, std::int32_t* end,
                    hqs::detail::split_history history);

struct counted_steps : hqs::detail::by_values<hqs::detail::plain_layer, hqs::detail::built_in_relations,
                                              hqs::detail::split_rules, std::int32_t> {
    std::size_t* deepest;
    void recurse(std::int32_t* f, std::int32_t* l, const hqs::detail::split_history& h) const
    {
        *deepest = std::max(*deepest, 1 + nesting(f, l, begin, end, h));
    }
};

std::size_t nesting(std::int32_t* first, std::int32_t* last, std::int32_t* begin, std::int32_t* end,
                    hqs::detail::split_history history)
{
    std::size_t deepest = 0;
    hqs::detail::quicksort_loop(counted_steps{{begin, end, {}}, &deepest}, first, last, history);
    return deepest;
}

struct stack_probe {
    std::size_t bytes;
    std::size_t depth;
};

stack_probe probe(pattern p, std::size_t n, std::uint64_t seed)
{
    std::vector<std::int32_t> values = keys(n, p, seed);
    std::vector<std::int32_t> replayed = values;
    const std::size_t bytes = stack_used_by_isort(values);
    if (!std::is_sorted(values.begin(), values.end())) {
        return {0, 0};
    }
    std::int32_t* const begin = replayed.data();
    std::int32_t* const end = begin + replayed.size();
    // isort leaves input in order before its first partition, as here.
    if (hqs::detail::values_in_order(begin, end)) {
        return {bytes, 0};
    }
    return {bytes,
            nesting(begin, end, begin, end, hqs::detail::start_values_history<hqs::detail::split_rules>(begin, end))};
}

// The bytes per level of nesting, from two shuffled inputs whose nesting differs by many levels,
// 10^7 and 10^3 elements: the stack at the deepest point is the top call's frame, one frame per
// level, and the partition or leaf sort running there, so the difference in bytes over the
// difference in levels is what one level costs. (A compiler may inline a recursive call into
// itself; the figure is then an average over levels.) Measured once per run; 0 if it cannot be.
double bytes_per_level()
{
    static const double bytes = [] {
        const stack_probe deep = probe(pattern::shuffled, 10'000'000, 1);
        const stack_probe shallow = probe(pattern::shuffled, 1'000, 1);
        if (deep.bytes <= shallow.bytes || deep.depth <= shallow.depth) {
            return 0.0;
        }
        return static_cast<double>(deep.bytes - shallow.bytes) / static_cast<double>(deep.depth - shallow.depth);
    }();
    return bytes;
}

// The stack isort uses on n elements in pattern p (the most over the iterations, each shuffled
// input with its own seed), and the deepest nesting of its recursion, found by replaying it.
void bm_depth(benchmark::State& state, pattern p, std::size_t n)
{
    stack_probe most{0, 0};
    std::uint64_t seed = 1;
    for (auto _ : state) {
        const stack_probe found = probe(p, n, seed++);
        if (found.bytes == 0) {
            state.SkipWithError("not sorted");
            return;
        }
        most.bytes = std::max(most.bytes, found.bytes);
        most.depth = std::max(most.depth, found.depth);
    }
    state.counters["stack_bytes"] = static_cast<double>(most.bytes);
    state.counters["depth"] = static_cast<double>(most.depth);
    state.counters["bytes_per_level"] = bytes_per_level();
    state.counters["log2_n"] = std::log2(static_cast<double>(n));
}

// The selections, each beside the standard library's with the same order on the same elements:
// iselect beside std::nth_element, ipartial_sort beside std::partial_sort; by the values' own
// order, by a comparator (a lambda), and records {int64 key, int64 id} by projection onto the key
// beside the standard's with a comparator on the key.
enum class selection { iselect, iselect_comparator, ipartial_sort, ipartial_sort_comparator };

const char* name(selection s)
{
    switch (s) {
    case selection::iselect: return "iselect:std::nth_element";
    case selection::iselect_comparator: return "iselect(comparator):std::nth_element";
    case selection::ipartial_sort: return "ipartial_sort:std::partial_sort";
    case selection::ipartial_sort_comparator: return "ipartial_sort(comparator):std::partial_sort";
    }
    return "?";
}

// s's time over the standard's at place k of n elements in pattern p (time_pairs): for iselect the
// k-th element, for ipartial_sort the k smallest. Each result must hold the element, or the front,
// that a sort holds there.
template <typename T>
void bm_selection(benchmark::State& state, selection s, pattern p, std::size_t n, std::size_t k)
{
    const bool select = s == selection::iselect || s == selection::iselect_comparator;
    const bool by_comparator = s == selection::iselect_comparator || s == selection::ipartial_sort_comparator;
    std::vector<T> input;
    input.reserve(n);
    std::size_t i = 0;
    for (const std::int32_t key : keys(n, p, 1)) {
        if constexpr (std::is_same_v<T, rec64>) {
            input.push_back(record<rec64>(key, i++));
        } else {
            input.push_back(element<T>(key));
        }
    }
    const auto less = [](const T& x, const T& y) {
        if constexpr (std::is_same_v<T, rec64>) {
            return x.key < y.key;
        } else {
            return x < y;
        }
    };
    std::vector<T> sorted = input;
    std::sort(sorted.begin(), sorted.end(), less);
    const auto at = static_cast<std::ptrdiff_t>(k);
    const auto mine = [&](std::vector<T>& v) {
        if constexpr (std::is_same_v<T, rec64>) {
            select ? hqs::iselect(v, v.begin() + at, {}, &rec64::key)
                   : hqs::ipartial_sort(v, v.begin() + at, {}, &rec64::key);
        } else if (by_comparator) {
            select ? hqs::iselect(v, v.begin() + at, less) : hqs::ipartial_sort(v, v.begin() + at, less);
        } else {
            select ? hqs::iselect(v, v.begin() + at) : hqs::ipartial_sort(v, v.begin() + at);
        }
    };
    const auto standard = [&](std::vector<T>& v) {
        select ? std::nth_element(v.begin(), v.begin() + at, v.end(), less)
               : std::partial_sort(v.begin(), v.begin() + at, v.end(), less);
    };
    const auto equivalent = [&](const T& x, const T& y) { return !less(x, y) && !less(y, x); };
    time_pairs(state, input, mine, standard, [&](const std::vector<T>& v) {
        if (select) {
            return equivalent(v[k], sorted[k]);
        }
        return std::equal(v.begin(), v.begin() + at, sorted.begin(), equivalent);
    });
}

void register_all()
{
    for (const algorithm a : algorithms) {
        for (const pattern p : patterns) {
            for (const std::size_t n : sizes) {
                const std::string suffix = std::string("/") + name(p) + "/" + std::to_string(n);
                if (available(a, false) && n <= size_limit(a, p, false)) {
                    benchmark::RegisterBenchmark((name(a) + std::string("/int32") + suffix).c_str(),
                                                 bm_sort<std::int32_t>, a, p, n)
                        ->Unit(benchmark::kMicrosecond);
                }
                if (available(a, true) && n <= size_limit(a, p, true)) {
                    benchmark::RegisterBenchmark((name(a) + std::string("/string") + suffix).c_str(),
                                                 bm_sort<std::string>, a, p, n)
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }
    // std::ranges::sort is std::sort's algorithm again: its ratio shows how far the pairing is off.
    const auto ratio = [](algorithm a, const char* element, std::size_t n, auto bm, int pairs) {
        benchmark::RegisterBenchmark(
            (std::string("ratio/") + name(a) + ":std::sort/" + element + "/shuffled/" + std::to_string(n)).c_str(), bm,
            a, pattern::shuffled, n)
            ->UseManualTime()
            ->Iterations(pairs)
            ->Unit(benchmark::kMillisecond);
    };
    const auto arithmetic = [&](const char* element, auto bm) {
        const bool int32 = std::string(element) == "int32";
        for (const algorithm a : {algorithm::isort, algorithm::pdqsort, algorithm::spreadsort, algorithm::vqsort,
                                  algorithm::std_ranges_sort, algorithm::isort_sse2, algorithm::isort_plain,
                                  algorithm::isort_precompiled, algorithm::isort_exact}) {
            if (!available(a, false) || (!int32 && (a == algorithm::spreadsort || a == algorithm::std_ranges_sort))) {
                continue;
            }
            for (const std::size_t n : {1'000'000U, 10'000'000U}) {
                // The narrower paths and the precompiled library are there to compare with isort's own:
                // the smaller size will do.
                if (n == 1'000'000U ||
                    (a != algorithm::isort_sse2 && a != algorithm::isort_plain && a != algorithm::isort_precompiled)) {
                    ratio(a, element, n, bm, n > 1'000'000 ? 15 : 41);
                }
            }
        }
    };
    arithmetic("int16", bm_ratio<std::int16_t>);
    arithmetic("int32", bm_ratio<std::int32_t>);
    arithmetic("int64", bm_ratio<std::int64_t>);
    arithmetic("uint64", bm_ratio<std::uint64_t>);
    arithmetic("float", bm_ratio<float>);
    arithmetic("double", bm_ratio<double>);
    for (const algorithm a : {algorithm::isort, algorithm::pdqsort}) {
        for (const std::size_t n : {100'000U, 1'000'000U}) {
            if (available(a, true)) {
                ratio(a, "string", n, bm_ratio<std::string>, n > 100'000 ? 11 : 31);
            }
        }
    }
    // Input shapes: the paired ratios on each of bench::shapes, with the medians of the times. 10^4 is
    // for brief runs (bench/run.py --quick); the sorts at that size take a millisecond or less.
    const auto shape = [](algorithm a, const char* element, pattern p, std::size_t n, auto bm) {
        const bool strings = std::string(element) == "string";
        const int pairs = n <= 10'000 ? 15 : n > 1'000'000 ? 7 : strings ? 11 : 21;
        benchmark::RegisterBenchmark(
            (std::string("shapes/") + name(a) + ":std::sort/" + element + "/" + name(p) + "/" + std::to_string(n))
                .c_str(),
            bm, a, p, n)
            ->UseManualTime()
            ->Iterations(pairs)
            ->Unit(benchmark::kMillisecond);
    };
    const auto shapes_of = [&](const char* element, auto bm, bool strings, std::initializer_list<std::size_t> ns) {
        for (const std::size_t n : ns) {
            for (const pattern p : bench::shapes) {
                for (const algorithm a : {algorithm::isort, algorithm::pdqsort, algorithm::vqsort}) {
                    if (available(a, strings)) {
                        shape(a, element, p, n, bm);
                    }
                }
            }
        }
    };
    shapes_of("int32", bm_ratio<std::int32_t>, false, {10'000U, 1'000'000U, 10'000'000U});
    shapes_of("double", bm_ratio<double>, false, {10'000U, 1'000'000U, 10'000'000U});
    shapes_of("string", bm_ratio<std::string>, true, {10'000U, 1'000'000U});
    // The calls with an order of the caller's, beside std::sort and pdqsort with the same order.
    const auto ordered_shapes_of = [&](const char* element, auto bm) {
        for (const std::size_t n : {10'000U, 1'000'000U}) {
            for (const pattern p : bench::shapes) {
                for (const algorithm a : {algorithm::isort, algorithm::pdqsort}) {
                    if (available(a, false)) {
                        shape(a, element, p, n, bm);
                    }
                }
            }
        }
    };
    ordered_shapes_of("pair", bm_order_ratio<pairs_in_order>);
    ordered_shapes_of("rec_comparator", bm_order_ratio<records_by_comparator>);
    ordered_shapes_of("rec_projection", bm_order_ratio<records_by_projection>);
    ordered_shapes_of("int32_greater", bm_order_ratio<int32_descending>);
    ordered_shapes_of("int32_lambda", bm_order_ratio<int32_by_lambda>);
    for (const algorithm a : {algorithm::isort, algorithm::std_sort, algorithm::pdqsort}) {
        for (const std::size_t n : {100'000U, 1'000'000U}) {
            if (available(a, false)) {
                benchmark::RegisterBenchmark((std::string("adversary/") + name(a) + "/" + std::to_string(n)).c_str(),
                                             bm_adversary, a, n)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    // Records by key, and strings, at 10^6 and 10^7 (strings at 10^6 only: a pair of sorts of 10^7
    // takes some 15 s). 10^4 is for brief runs.
    const auto records_of = [](auto tag, bool strings) {
        using R = typename decltype(tag)::type;
        for (const std::size_t n : {10'000U, 1'000'000U, 10'000'000U}) {
            if (strings && n > 1'000'000) {
                continue;
            }
            for (const record_sort s :
                 {record_sort::isort, record_sort::isort_projection, record_sort::isort_comparator,
                  record_sort::pdqsort, record_sort::spreadsort, record_sort::vqsort}) {
                if (!record_sort_available<R>(s)) {
                    continue;
                }
                const int pairs = n <= 10'000 ? 7 : n > 1'000'000 ? 7 : strings ? 11 : 21;
                benchmark::RegisterBenchmark(
                    (std::string("records/") + name(s) + ":std::sort/" + record_name<R>() + "/" + std::to_string(n))
                        .c_str(),
                    bm_records<R>, s, n)
                    ->UseManualTime()
                    ->Iterations(pairs)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    };
    // The selections at 10^6 and 10^7 (strings and records at 10^6), at the middle and at a
    // hundredth; std::partial_sort at the middle takes n log n heap steps, so only at a hundredth,
    // and at 10^6. 10^4 is for brief runs.
    const auto selections = [](auto tag, selection s, std::size_t largest) {
        using T = typename decltype(tag)::type;
        const bool select = s == selection::iselect || s == selection::iselect_comparator;
        const char* element = std::is_same_v<T, rec64>          ? "rec_int64(projection)"
                              : std::is_same_v<T, std::int32_t> ? "int32"
                              : std::is_same_v<T, double>       ? "double"
                                                                : "string";
        for (const pattern p : bench::shapes) {
            for (const std::size_t n : {10'000U, 1'000'000U, 10'000'000U}) {
                for (const std::size_t k : {n / 2, n / 100}) {
                    if (n > largest || (!select && (k == n / 2))) {
                        continue;
                    }
                    benchmark::RegisterBenchmark((std::string("selection/") + name(s) + "/" + element + "/" + name(p) +
                                                  "/" + std::to_string(n) + "/" + std::to_string(k))
                                                     .c_str(),
                                                 bm_selection<T>, s, p, n, k)
                        ->UseManualTime()
                        ->Iterations(n > 1'000'000 ? 5 : 11)
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
    };
    for (const selection s : {selection::iselect, selection::iselect_comparator, selection::ipartial_sort,
                              selection::ipartial_sort_comparator}) {
        selections(std::type_identity<std::int32_t>{}, s, 10'000'000);
    }
    selections(std::type_identity<double>{}, selection::iselect, 10'000'000);
    selections(std::type_identity<double>{}, selection::ipartial_sort, 10'000'000);
    selections(std::type_identity<rec64>{}, selection::iselect, 1'000'000);
    selections(std::type_identity<std::string>{}, selection::iselect, 1'000'000);
    selections(std::type_identity<std::string>{}, selection::ipartial_sort, 1'000'000);
    records_of(std::type_identity<rec32>{}, false);
    records_of(std::type_identity<rec64>{}, false);
    records_of(std::type_identity<rec_double>{}, false);
    records_of(std::type_identity<rec_string>{}, true);
    records_of(std::type_identity<std::string>{}, true);
    benchmark::RegisterBenchmark("depth/isort/int32/shuffled/10000000", bm_depth, pattern::shuffled, 10'000'000)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    for (const pattern p :
         {pattern::ascending, pattern::descending, pattern::all_equal, pattern::alternating, pattern::organ_pipe,
          pattern::nearly_sorted, pattern::random_tail, pattern::rotated, pattern::sawtooth, pattern::runs_of_equal}) {
        for (const std::size_t n : {1'000U, 20'000U, 10'000'000U}) {
            benchmark::RegisterBenchmark(
                (std::string("depth/isort/int32/") + name(p) + "/" + std::to_string(n)).c_str(), bm_depth, p, n)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    register_all();
#if HQS_BENCH_HAVE_HWY
    benchmark::AddCustomContext("vqsort_target", hold_vqsort_to_isort_path());
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
