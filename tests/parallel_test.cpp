// SPDX-License-Identifier: MIT
// The parallel isort against the sequential one: the same arrangement, byte for byte, for every
// element type, order and projection, on shuffled input and on the shapes that the sequential isort
// finishes otherwise (in order, in reverse, nearly in order, few distinct values); the shared
// partition against the swapping one; and a comparator that throws. Each test runs in arenas of 2
// and 3 threads and of all cores.
#include <sort/parallel.hpp>

#include "copy_counting.hpp"
#include "documented_isort.hpp"
#include "forced_split_rules.hpp"
#include "killer_adversary.hpp"
#include "operator_hijackers.hpp"
#include "planned_splits.hpp"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <deque>
#include <execution>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---- Inputs -------------------------------------------------------------------------------------

std::vector<std::int32_t> shuffled(std::size_t n, unsigned seed)
{
    std::vector<std::int32_t> out(n);
    std::iota(out.begin(), out.end(), 1);
    std::shuffle(out.begin(), out.end(), std::mt19937(seed));
    return out;
}

std::vector<std::int32_t> full_range(std::size_t n, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_int_distribution<std::int32_t> value(std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
    std::vector<std::int32_t> out(n);
    for (auto& x : out) {
        x = value(engine);
    }
    out[n / 3] = std::numeric_limits<std::int32_t>::min();
    out[n / 2] = std::numeric_limits<std::int32_t>::max();
    return out;
}

// Doubles where the relations disagree: NaN (neither <= nor >= anything), and zeros of both signs,
// which compare equal but differ in their bytes; among ordinary values and infinities.
std::vector<double> odd_doubles(std::size_t n, unsigned seed, unsigned nan_in = 50)
{
    std::mt19937 engine(seed);
    std::vector<double> out(n);
    for (auto& x : out) {
        const auto pick = static_cast<unsigned>(engine() % nan_in);
        x = pick == 0   ? std::numeric_limits<double>::quiet_NaN()
            : pick == 1 ? -0.0
            : pick == 2 ? 0.0
            : pick == 3 ? std::numeric_limits<double>::infinity()
                        : static_cast<double>(engine() % 2001) / 4.0 - 250.0;
    }
    return out;
}

template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

struct record {
    int key;
    int id;
};

// Input shapes, as keys from 0 to about size: each a function of the position i, then the whole
// shuffled or a few pairs swapped where the shape says so.
struct input_shape {
    const char* name;
    int (*key)(int i, int size, std::mt19937& engine);
    bool shuffled = false;
    bool few_swaps = false;
};

const std::array<input_shape, 11> input_shapes{{
    {"random", [](int i, int, std::mt19937&) { return i; }, true},
    {"ascending", [](int i, int, std::mt19937&) { return i; }},
    {"descending", [](int i, int size, std::mt19937&) { return size - i; }},
    {"nearly_ascending", [](int i, int, std::mt19937&) { return i; }, false, true},
    {"random_tail",
     [](int i, int size, std::mt19937& engine) {
         return i < size - 8 - size / 100 ? i : static_cast<int>(engine() % static_cast<unsigned>(size));
     }},
    {"rotated_by_one", [](int i, int size, std::mt19937&) { return i == 0 ? size : i; }},
    {"organ_pipe", [](int i, int size, std::mt19937&) { return std::min(i, size - 1 - i); }},
    {"sawtooth", [](int i, int, std::mt19937&) { return i % 50; }},
    {"few_distinct", [](int, int, std::mt19937& engine) { return static_cast<int>(engine() % 4U); }},
    {"all_equal", [](int, int, std::mt19937&) { return 7; }},
    {"ascending_runs", [](int i, int, std::mt19937&) { return i / 9; }},
}};

std::vector<int> shape_keys(const input_shape& shape, int size)
{
    std::mt19937 engine(static_cast<unsigned>(size) * 31U + static_cast<unsigned>(shape.name[0]));
    std::vector<int> out(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        out[static_cast<std::size_t>(i)] = shape.key(i, size, engine);
    }
    if (shape.shuffled) {
        std::shuffle(out.begin(), out.end(), engine);
    }
    if (shape.few_swaps) {
        for (int swaps = 0; swaps <= size / 200; ++swaps) {
            std::swap(out[engine() % out.size()], out[engine() % out.size()]);
        }
    }
    return out;
}

// Doubles from the keys: all distinct ones, which sort to one arrangement; keys paired around the
// middle one's value, whose zeros take the sign of the key's parity, so that zeros of both signs
// stand in the shape; and those with NaN for one key in 211.
const std::array<std::pair<const char*, double (*)(int key, int middle)>, 3> double_kinds{{
    {"distinct", [](int key, int) { return key * 0.5 - 1000.0; }},
    {"signed_zeros",
     [](int key, int middle) {
         const int half = key / 2 - middle / 2;
         return half != 0 ? half * 0.25 : key % 2 != 0 ? -0.0 : 0.0;
     }},
    {"signed_zeros_and_nan",
     [](int key, int middle) {
         const int half = key / 2 - middle / 2;
         return key % 211 == 100 ? std::numeric_limits<double>::quiet_NaN()
                : half != 0      ? half * 0.25
                : key % 2 != 0   ? -0.0
                                 : 0.0;
     }},
}};

// ---- Thread counts ------------------------------------------------------------------------------

// Runs each test in an arena of that many threads; 0 for oneTBB's default, all cores.
class InEachArena : public testing::TestWithParam<int> {
protected:
    template <typename F>
    void in_arena(const F& f)
    {
        tbb::task_arena arena(GetParam() == 0 ? tbb::task_arena::automatic : GetParam());
        arena.execute(f);
    }
};

INSTANTIATE_TEST_SUITE_P(Threads, InEachArena, testing::Values(2, 3, 0), [](const testing::TestParamInfo<int>& count) {
    return count.param == 0 ? std::string("all") : std::to_string(count.param);
});

// The sizes that the small instance below uses: sequential sort up to 40 elements, the sequential
// partition below 100, and above it chunks of 3 sub-blocks of 7 elements, so that a few thousand
// elements make hundreds of chunks, and most sizes leave a short last chunk and sub-block.
template <typename Iter, typename Comp = hqs::natural_order, typename Proj = std::identity>
void isort_small_sizes(Iter first, Iter last, Comp comp = {}, Proj proj = {})
{
    hqs::detail::isort_parallel<40, 100, 0, 7, 3>(first, last, comp, proj);
}

// ---- Scalars: the same bytes as the sequential isort ----------------------------------------------

TEST_P(InEachArena, Int32ShuffledAndFullRangeAtTheSizesThatChangeThePath)
{
    constexpr std::size_t grain = hqs::detail::parallel_grain;
    constexpr std::size_t partition_min = hqs::detail::parallel_partition_min;
    in_arena([&] {
        for (const std::size_t n : {std::size_t{2}, grain, grain + 1, partition_min - 1, partition_min,
                                    partition_min + 1, std::size_t{1} << 20, (std::size_t{1} << 20) + 12345}) {
            for (const auto& input : {shuffled(n, 1), full_range(n, 2)}) {
                auto expected = input;
                hqs::isort(expected);
                auto actual = input;
                hqs::isort(std::execution::par, actual);
                ASSERT_TRUE(same_bytes(actual, expected)) << n;
                // Every partition from partition_min on shared out, whatever the thread count.
                actual = input;
                hqs::natural_order order;
                std::identity identity;
                hqs::detail::isort_parallel<hqs::detail::parallel_grain, hqs::detail::parallel_partition_min, 0>(
                    actual.begin(), actual.end(), order, identity);
                ASSERT_TRUE(same_bytes(actual, expected)) << n;
            }
        }
    });
}

TEST_P(InEachArena, ManyChunksWithUnevenTails)
{
    in_arena([&] {
        for (std::size_t n = 41; n < 6000; n = n * 3 / 2 + 1) {
            for (const unsigned few : {0U, 3U}) {
                auto input = full_range(n, static_cast<unsigned>(n));
                if (few != 0) {
                    for (auto& x : input) {
                        x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) % few);
                    }
                }
                auto expected = input;
                hqs::isort(expected);
                auto actual = input;
                isort_small_sizes(actual.begin(), actual.end());
                ASSERT_TRUE(same_bytes(actual, expected)) << n << " " << few;
                expected = input;
                hqs::isort(expected, std::greater<>{});
                actual = input;
                isort_small_sizes(actual.begin(), actual.end(), std::greater<>{});
                ASSERT_TRUE(same_bytes(actual, expected)) << n << " " << few << " greater";
            }
        }
    });
}

// In the default order x <= NaN and x >= NaN are both false; under std::less, x <= y is !(y < x),
// true for NaN. Each order has its own arrangement, which the parallel sort must give exactly; so
// has descending order, which both sorts take as the values' mirror images under <.
TEST_P(InEachArena, DoublesWithNanAndSignedZerosInEachOrder)
{
    in_arena([&] {
        for (const std::size_t n : {std::size_t{1000}, std::size_t{4321}, std::size_t{20000}}) {
            for (const unsigned nan_in : {7U, 50U, 100000U}) {
                const auto input = odd_doubles(n, static_cast<unsigned>(n) + nan_in, nan_in);
                const auto check = [&](auto comp, const char* name) {
                    auto expected = input;
                    hqs::isort(expected, comp);
                    auto actual = input;
                    hqs::isort(std::execution::par_unseq, actual, comp);
                    ASSERT_TRUE(same_bytes(actual, expected)) << n << " " << nan_in << " " << name;
                    actual = input;
                    isort_small_sizes(actual.begin(), actual.end(), comp);
                    ASSERT_TRUE(same_bytes(actual, expected)) << n << " " << nan_in << " " << name << " small";
                };
                check(hqs::natural_order{}, "natural_order");
                check(std::less<>{}, "less<>");
                check(std::less<double>{}, "less<double>");
                check(std::ranges::less{}, "ranges::less");
                check(std::greater<>{}, "greater<>");
                check(std::ranges::greater{}, "ranges::greater");
            }
        }
    });
}

// ---- The shared partition itself --------------------------------------------------------------

// Against the swapping partition: the same pivot place and the same arrangement, for pivots
// anywhere in the order (so that the pairs cross early, late, or not at all), whole and partial
// chunks and sub-blocks, in parallel and not.
template <typename Comp, typename T>
void expect_swapping_partition(const std::vector<T>& input, std::size_t sub, std::size_t subs)
{
    auto expected = input;
    // The default order's own relations, or those a name for < derives.
    const auto expected_pivot = [&] {
        if constexpr (std::same_as<Comp, hqs::natural_order>) {
            return documented_partition_under(expected, std::greater_equal<>{}, std::less_equal<>{});
        } else {
            return documented_partition_under(
                expected, [](T x, T y) { return !(x < y); }, [](T x, T y) { return !(y < x); });
        }
    }();
    for (const bool parallel : {false, true}) {
        auto actual = input;
        T* const pivot =
            hqs::detail::partition_in_chunks<Comp>(actual.data(), actual.data() + actual.size(), sub, subs, parallel);
        ASSERT_EQ(static_cast<std::size_t>(pivot - actual.data()), expected_pivot) << input.size() << " " << parallel;
        ASSERT_TRUE(same_bytes(actual, expected)) << input.size() << " " << parallel;
    }
}

// The stretches find their elements with the sequential partition's scans, so the shared partition
// runs on each vector path, in each arena. A path that this build or processor lacks is skipped by
// name.
class InEachArenaOnEachPath : public testing::TestWithParam<std::tuple<int, hqs::detail::vector_path>> {
protected:
    void SetUp() override
    {
        if (!hqs::detail::force_vector_path(std::get<1>(GetParam()))) {
            GTEST_SKIP() << "the " << hqs::detail::path_name(std::get<1>(GetParam()))
                         << " path is not available (built with HQS_NO_VECTOR, or the processor lacks it)";
        }
    }
    void TearDown() override { hqs::detail::force_vector_path(hqs::detail::fastest_path()); }
    template <typename F>
    void in_arena(const F& f)
    {
        const int threads = std::get<0>(GetParam());
        tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
        arena.execute(f);
    }
};

INSTANTIATE_TEST_SUITE_P(
    ThreadsAndPaths, InEachArenaOnEachPath,
    testing::Combine(testing::Values(2, 3, 0),
                     testing::Values(hqs::detail::vector_path::plain, hqs::detail::vector_path::sse2,
                                     hqs::detail::vector_path::avx2, hqs::detail::vector_path::avx512,
                                     hqs::detail::vector_path::avx512_vbmi2)),
    [](const testing::TestParamInfo<std::tuple<int, hqs::detail::vector_path>>& param) {
        const int threads = std::get<0>(param.param);
        return (threads == 0 ? std::string("all") : std::to_string(threads)) + "_" +
               hqs::detail::path_name(std::get<1>(param.param));
    });

TEST_P(InEachArenaOnEachPath, PartitionInChunksEqualsTheSwaps)
{
    in_arena([&] {
        for (const std::size_t n : {std::size_t{2}, std::size_t{3}, std::size_t{8}, std::size_t{64}, std::size_t{65},
                                    std::size_t{1000}, std::size_t{2047}, std::size_t{20000}}) {
            for (const std::size_t sub : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
                for (const std::size_t subs : {std::size_t{1}, std::size_t{3}}) {
                    auto values = full_range(n, static_cast<unsigned>(n + sub));
                    // The pivot first, the lowest, the highest, equal to all, then at random.
                    expect_swapping_partition<hqs::natural_order>(values, sub, subs);
                    std::iter_swap(values.begin(), std::min_element(values.begin(), values.end()));
                    expect_swapping_partition<hqs::natural_order>(values, sub, subs);
                    std::iter_swap(values.begin(), std::max_element(values.begin(), values.end()));
                    expect_swapping_partition<std::less<>>(values, sub, subs);
                    expect_swapping_partition<hqs::natural_order>(std::vector<std::int32_t>(n, 7), sub, subs);
                    auto doubles = odd_doubles(n, static_cast<unsigned>(n * sub), 5);
                    doubles[0] = std::numeric_limits<double>::quiet_NaN();
                    expect_swapping_partition<hqs::natural_order>(doubles, sub, subs);
                    expect_swapping_partition<std::less<>>(doubles, sub, subs);
                    doubles[0] = -0.0;
                    expect_swapping_partition<hqs::natural_order>(doubles, sub, subs);
                    expect_swapping_partition<std::less<>>(doubles, sub, subs);
                    // The other lane widths: eight-byte integers over their whole range, few
                    // distinct short ones, float with NaN and signed zeros.
                    std::vector<std::int64_t> wide(n);
                    std::vector<std::int16_t> few(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        const auto high = static_cast<std::uint32_t>(values[i]);
                        const auto low = static_cast<std::uint32_t>(values[(i + 1) % n]);
                        wide[i] = static_cast<std::int64_t>(std::uint64_t{high} << 32 | low);
                        few[i] = static_cast<std::int16_t>(values[i] % 9);
                    }
                    expect_swapping_partition<hqs::natural_order>(wide, sub, subs);
                    expect_swapping_partition<std::less<>>(few, sub, subs);
                    std::vector<float> floats(doubles.begin(), doubles.end());
                    floats[0] = std::numeric_limits<float>::quiet_NaN();
                    expect_swapping_partition<hqs::natural_order>(floats, sub, subs);
                    expect_swapping_partition<std::ranges::less>(floats, sub, subs);
                }
            }
        }
    });
}

// ---- Equal values: ranges settled by the pivots around them --------------------------------------

// Where a range's first element equals the pivot just before or after it, the sequential isort
// settles the range's partitions by one search for the run; so must the tasks, on each path, to the
// same bytes. Partitioned one by one instead, they take minutes in a debug build.
// bool is scanned plainly on every path; it is held in an array, not in std::vector<bool>.
TEST_P(InEachArenaOnEachPath, EqualAndFewDistinctValuesGiveTheSequentialArrangement)
{
    constexpr std::size_t n = (std::size_t{1} << 16) + 1;
    const auto check = [&](auto value_of, const char* name) {
        using T = decltype(value_of(std::size_t{}));
        const auto expected = std::make_unique<T[]>(n);
        const auto actual = std::make_unique<T[]>(n);
        for (std::size_t i = 0; i < n; ++i) {
            expected[i] = actual[i] = value_of(i);
        }
        hqs::isort(expected.get(), expected.get() + n);
        isort_small_sizes(actual.get(), actual.get() + n);
        ASSERT_EQ(std::memcmp(actual.get(), expected.get(), n * sizeof(T)), 0) << name;
    };
    std::mt19937 engine(17);
    std::vector<std::int32_t> four(n);
    for (auto& x : four) {
        x = static_cast<std::int32_t>(engine() % 4) - 1;
    }
    in_arena([&] {
        check([](std::size_t) { return std::int32_t{-3}; }, "int32, all equal");
        check([&](std::size_t i) { return four[i]; }, "int32, four values");
        check([](std::size_t i) { return static_cast<std::int32_t>(i % 2); }, "int32, two alternating");
        check([](std::size_t) { return true; }, "bool, all equal");
        check([&](std::size_t i) { return four[i] > 1; }, "bool, one in four true");
        check([](std::size_t i) { return i % 2 != 0; }, "bool, alternating");
    });
}

// ---- Other element types: the sides in parallel, the swaps as they are ------------------------------

// Keys in a short span, so that many records share a key: where each id lands among its equals is
// what the swaps decide, and the parallel sort must decide it the same way.
TEST_P(InEachArena, RecordsByKeyDescendingKeepTheSequentialOrderOfEqualKeys)
{
    in_arena([&] {
        for (const std::size_t n : {std::size_t{30000}, std::size_t{100001}}) {
            std::mt19937 engine(static_cast<unsigned>(n));
            std::vector<record> input(n);
            for (std::size_t i = 0; i < n; ++i) {
                input[i] = {static_cast<int>(engine() % 1000), static_cast<int>(i)};
            }
            auto expected = input;
            hqs::isort(expected, std::greater<>{}, &record::key);
            auto actual = input;
            hqs::isort(std::execution::par, actual, std::greater<>{}, &record::key);
            ASSERT_TRUE(std::equal(actual.begin(), actual.end(), expected.begin(),
                                   [](const record& a, const record& b) { return a.id == b.id && a.key == b.key; }));
            actual = input;
            isort_small_sizes(actual.begin(), actual.end(), std::greater<>{}, [](const record& r) { return r.key; });
            ASSERT_TRUE(std::equal(actual.begin(), actual.end(), expected.begin(),
                                   [](const record& a, const record& b) { return a.id == b.id; }));
        }
    });
}

TEST_P(InEachArena, StringsAndDeques)
{
    in_arena([&] {
        const auto keys = shuffled(120000, 5);
        std::vector<std::string> strings;
        std::deque<std::int32_t> numbers;
        for (const auto key : keys) {
            strings.push_back(std::to_string(key % 30000));  // text order, repeated values
            numbers.push_back(key % 1000);
        }
        auto expected_strings = strings;
        hqs::isort(expected_strings);
        hqs::isort(std::execution::par, strings.begin(), strings.end());
        EXPECT_EQ(strings, expected_strings);

        auto expected_numbers = numbers;
        hqs::isort(expected_numbers);
        auto small = numbers;
        hqs::isort(std::execution::par, numbers);
        EXPECT_EQ(numbers, expected_numbers);
        isort_small_sizes(small.begin(), small.end());
        EXPECT_EQ(small, expected_numbers);
    });
}

// ---- Input shapes: stopped, settled and finished otherwise as the sequential isort does ---------

// The parallel isort at the small sizes against the sequential isort, byte for byte.
template <typename T, typename Comp = hqs::natural_order>
void expect_sequential_bytes(const std::vector<T>& input, const std::string& what, Comp comp = {})
{
    auto expected = input;
    hqs::isort(expected, comp);
    auto actual = input;
    isort_small_sizes(actual.begin(), actual.end(), comp);
    EXPECT_TRUE(same_bytes(actual, expected)) << what;
}

// The tasks stop at a rest in order, settle runs, reverse a rest in reverse and go on with median
// pivots where the sequential isort does, and its loop takes their pieces on with the chain's
// history: the same bytes on every shape, on each path, in each order. Zeros of both signs and NaN
// keep the documented partitions in both; those doubles are short, since a chain that keeps them is
// quadratic on several shapes.
TEST_P(InEachArenaOnEachPath, ShapesOfInt32AndDoubleGiveTheSequentialArrangement)
{
    in_arena([&] {
        for (const auto& shape : input_shapes) {
            for (const int size : {1500, 20000}) {
                const auto keys = shape_keys(shape, size);
                const std::string what = std::string(shape.name) + " " + std::to_string(size);
                expect_sequential_bytes(std::vector<std::int32_t>(keys.begin(), keys.end()), what + " int32");
                for (const auto& [kind, value_of] : double_kinds) {
                    if (size > 1500 && std::string(kind) != "distinct") {
                        continue;
                    }
                    std::vector<double> values(keys.size());
                    for (std::size_t i = 0; i < keys.size(); ++i) {
                        values[i] = value_of(keys[i], keys[keys.size() / 2]);
                    }
                    expect_sequential_bytes(values, what + " " + kind);
                    expect_sequential_bytes(values, what + " " + kind + " less<>", std::less<>{});
                }
            }
        }
    });
}

// Class types, and orders that the block path leaves out, take the stop at a rest in order and the
// split rules where another way could show. Equal keys show where the swaps leave each record among
// its equals, before and after a chain goes on another way.
TEST_P(InEachArena, ShapesOfStringsRecordsAndInt32InReverseGiveTheSequentialArrangement)
{
    in_arena([&] {
        for (const auto& shape : input_shapes) {
            for (const int size : {1200, 20000}) {
                const auto keys = shape_keys(shape, size);
                std::vector<std::string> strings;
                std::vector<record> records;
                for (const int key : keys) {
                    const std::string digits = std::to_string(key);
                    strings.push_back(std::string(6 - digits.size(), '0') + digits);  // text order is key order
                    records.push_back({key / 3, static_cast<int>(records.size())});
                }
                auto expected_strings = strings;
                hqs::isort(expected_strings);
                isort_small_sizes(strings.begin(), strings.end());
                EXPECT_EQ(strings, expected_strings) << shape.name;

                const auto same_records = [](const record& a, const record& b) {
                    return a.key == b.key && a.id == b.id;
                };
                const auto check_records = [&](auto comp, const char* order) {
                    auto expected = records;
                    hqs::isort(expected, comp, &record::key);
                    auto actual = records;
                    isort_small_sizes(actual.begin(), actual.end(), comp, &record::key);
                    EXPECT_TRUE(std::equal(actual.begin(), actual.end(), expected.begin(), same_records))
                        << shape.name << " " << order;
                };
                check_records(hqs::natural_order{}, "natural_order");
                check_records(std::greater<>{}, "greater<>");

                expect_sequential_bytes(std::vector<std::int32_t>(keys.begin(), keys.end()),
                                        std::string(shape.name) + " greater<>", std::greater<>{});
            }
        }
    });
}

// Counts its calls from every thread.
struct counted_less {
    std::atomic<long>* calls;
    bool operator()(int a, int b) const
    {
        calls->fetch_add(1, std::memory_order_relaxed);
        return a < b;
    }
};

// The comparisons that the sequential isort and the parallel one at the small sizes make on keys.
std::pair<long, long> comparisons_of(const std::vector<int>& keys)
{
    std::vector<record> records(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        records[i] = {keys[i], static_cast<int>(i)};
    }
    std::atomic<long> sequential{0};
    auto expected = records;
    hqs::isort(expected, counted_less{&sequential}, &record::key);
    std::atomic<long> parallel{0};
    isort_small_sizes(records.begin(), records.end(), counted_less{&parallel}, &record::key);
    return {sequential.load(), parallel.load()};
}

// Input in order is left after one look, comparison for comparison as the sequential isort looks.
// Where only the upper side of the first partition is in order, the task that takes it stops after
// a partition and a look at the rest, as the sequential isort does; without the stop it would
// partition that side once per element, about n^2 / 8 comparisons.
TEST_P(InEachArena, InputInOrderTakesTheSequentialComparisons)
{
    constexpr int n = 5000;
    in_arena([&] {
        for (const char* in_order : {"ascending", "all_equal", "ascending_runs"}) {
            const auto* const shape = std::find_if(input_shapes.begin(), input_shapes.end(), [&](const input_shape& s) {
                return std::string(s.name) == in_order;
            });
            const auto [sequential, parallel] = comparisons_of(shape_keys(*shape, n));
            EXPECT_EQ(parallel, sequential) << in_order;
            EXPECT_LT(parallel, n) << in_order;
        }
        // The middle key first, the lower half shuffled, the upper half in order.
        std::vector<int> keys(n);
        std::iota(keys.begin(), keys.end(), 0);
        std::swap(keys[0], keys[n / 2]);
        std::shuffle(keys.begin() + 1, keys.begin() + n / 2 + 1, std::mt19937(23));
        const auto [sequential, parallel] = comparisons_of(keys);
        EXPECT_LT(parallel, 2 * sequential) << "upper half in order";
        EXPECT_LT(sequential, 200000) << "upper half in order";
    });
}

using hqs::detail::split_rules;

// The parallel isort at the small sizes under each of Rules against the sequential block path
// under the same rules.
template <typename Comp, typename... Rules, typename T>
void expect_sequential_bytes_under(const std::vector<T>& input, const std::string& what)
{
    const auto check = [&](auto rules) {
        using R = decltype(rules);
        auto expected = input;
        hqs::detail::sort_values<hqs::detail::relations_of<Comp>, R>(expected.data(),
                                                                     expected.data() + expected.size());
        auto actual = input;
        Comp comp;
        std::identity identity;
        hqs::detail::isort_parallel<40, 100, 0, 7, 3, R>(actual.begin(), actual.end(), comp, identity);
        EXPECT_TRUE(same_bytes(actual, expected)) << what << ", " << R::name;
    };
    (check(Rules{}), ...);
}

TEST_P(InEachArenaOnEachPath, TheOtherWaysForcedOnShortInputGiveTheSequentialArrangement)
{
    in_arena([&] {
        for (const auto& shape : input_shapes) {
            const auto keys = shape_keys(shape, 2000);
            const auto under_each = [&](const auto& values, const std::string& what) {
                expect_sequential_bytes_under<hqs::natural_order, fallback_from_the_start, heapsort_after_one_partition,
                                              fallback_at_the_first_bad_split, fallback_where_tiny_splits_come>(values,
                                                                                                                what);
                expect_sequential_bytes_under<std::less<>, fallback_from_the_start, heapsort_after_one_partition,
                                              fallback_at_the_first_bad_split, fallback_where_tiny_splits_come>(
                    values, what + " less<>");
            };
            under_each(std::vector<std::int32_t>(keys.begin(), keys.end()), std::string(shape.name) + " int32");
            // Distinct doubles, and those with NaN and zeros of both signs, which keep the documented
            // partitions whatever the rules.
            for (const auto& [kind, value_of] : {double_kinds.front(), double_kinds.back()}) {
                std::vector<double> values(keys.size());
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    values[i] = value_of(keys[i], keys[keys.size() / 2]);
                }
                under_each(values, std::string(shape.name) + " " + kind);
            }
        }
    });
}

// Class types under the same rules: the tasks finish badly split chains with median pivots and
// heapsort by swaps, as the sequential loop does.
TEST_P(InEachArena, TheOtherWaysForcedOnStringsGiveTheSequentialArrangement)
{
    const auto under = [&](auto rules, const std::vector<std::string>& input, const std::string& what) {
        using R = decltype(rules);
        auto expected = input;
        auto actual = input;
        const auto by_length = [](const std::string& a, const std::string& b) { return a.size() < b.size(); };
        std::identity identity;
        hqs::detail::isort_range<R>(expected.begin(), expected.end(), by_length, identity);
        hqs::detail::isort_parallel<40, 100, 0, 7, 3, R>(actual.begin(), actual.end(), by_length, identity);
        EXPECT_EQ(actual, expected) << what << ", " << R::name;
    };
    in_arena([&] {
        for (const auto& shape : input_shapes) {
            std::vector<std::string> strings;
            for (const int k : shape_keys(shape, 3000)) {
                strings.push_back(std::string(static_cast<std::size_t>(k % 50), 'x') + std::to_string(k));
            }
            under(fallback_from_the_start{}, strings, shape.name);
            under(heapsort_after_one_partition{}, strings, shape.name);
            under(fallback_at_the_first_bad_split{}, strings, shape.name);
            under(fallback_where_tiny_splits_come{}, strings, shape.name);
        }
    });
}

// The chains of planned_splits.hpp through the tasks, by key and by comparator: the sequential
// isort's arrangement in every case, and so isort_exact's where the chain keeps within its budget of
// bad splits and of little splits in a row, and another one past it. Each chain hands its ranges
// from task to task, and so its history.
TEST_P(InEachArena, ChainsOfPlannedSplitsGiveTheSequentialArrangement)
{
    const auto key_less = [](const record& a, const record& b) { return a.key < b.key; };
    const auto ids = [](const std::vector<record>& records) {
        std::vector<int> out;
        out.reserve(records.size());
        for (const record& r : records) {
            out.push_back(r.id);
        }
        return out;
    };
    in_arena([&] {
        for (const planned_chain& chain : planned_chains()) {
            const std::string what = std::to_string(chain.size) + " records, splits " + chain.plan;
            const std::vector<record> input = planned_records<record>(chain);
            auto exact = input;
            hqs::isort_exact(exact, {}, &record::key);
            auto sequential = input;
            hqs::isort(sequential, {}, &record::key);
            auto by_key = input;
            isort_small_sizes(by_key.begin(), by_key.end(), hqs::natural_order{}, &record::key);
            auto by_comparator = input;
            isort_small_sizes(by_comparator.begin(), by_comparator.end(), key_less);
            auto by_policy = input;
            hqs::isort(std::execution::par, by_policy, key_less);
            EXPECT_EQ(ids(by_key), ids(sequential)) << what << ", by key";
            EXPECT_EQ(ids(by_comparator), ids(sequential)) << what << ", by comparator";
            EXPECT_EQ(ids(by_policy), ids(sequential)) << what << ", par";
            EXPECT_EQ(ids(by_key) == ids(exact), !chain.departs)
                << what << (chain.departs ? ": the chain kept the documented partitions" : ": the chain departed");
            EXPECT_EQ(ids(by_comparator) == ids(exact), !chain.departs)
                << what << (chain.departs ? ": the chain kept the documented partitions" : ": the chain departed")
                << ", by comparator";
        }
    });
}

// ---- Forms and policies -------------------------------------------------------------------------

// Split rules that add up the elements of every range that is partitioned, by the tasks and by
// the sequential loop they hand ranges to.
struct counting_rules : split_rules {
    inline static std::atomic<std::int64_t> elements{0};
    static void partitioned(std::ptrdiff_t size) { elements += size; }
};

// As in the sequential isort, the partitions take at most a few passes of n log2 n elements in
// all on every shape: each chain of tasks keeps its count of bad splits, and a chain that stopped
// counting them would take rotated or descending input back to quadratic time.
TEST_P(InEachArenaOnEachPath, PartitionAFewTimesNLogNElementsOnEveryShape)
{
    constexpr int n = 20000;
    in_arena([&] {
        for (const auto& shape : input_shapes) {
            const auto keys = shape_keys(shape, n);
            std::vector<std::int32_t> values(keys.begin(), keys.end());
            counting_rules::elements = 0;
            hqs::natural_order order;
            std::identity identity;
            hqs::detail::isort_parallel<40, 100, 0, 7, 3, counting_rules>(values.begin(), values.end(), order,
                                                                          identity);
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << shape.name;
            EXPECT_LT(static_cast<double>(counting_rules::elements.load()), 3.0 * n * std::log2(n)) << shape.name;
        }
    });
}

// Element and iterator types that hijack unary &, ",", && and ||: every parallel form compiles
// and gives the sequential arrangement, through the tasks at the small sizes and the public forms.
template <typename T, typename Concept>
void expect_sequential_through_hijackers(std::size_t n)
{
    using iterator = hijacking_iterator<T, Concept>;
    std::mt19937 engine(static_cast<unsigned>(n));
    std::vector<T> input(n);
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (std::is_scalar_v<T>) {
            input[i] = static_cast<T>(engine() % 1000);
        } else {
            input[i].key = static_cast<int>(engine() % 1000);
            input[i].id = static_cast<int>(i);
        }
    }
    const auto ids_of = [](const std::vector<T>& values) {
        std::vector<int> ids;
        for (const T& x : values) {
            if constexpr (std::is_scalar_v<T>) {
                ids.push_back(x);
            } else {
                ids.push_back(x.id);
            }
        }
        return ids;
    };
    const auto sorts_as_sequential = [&](auto sequential, auto parallel) {
        std::vector<T> expected = input;
        sequential(iterator(expected.data()), iterator(expected.data() + n));
        std::vector<T> actual = input;
        parallel(iterator(actual.data()), iterator(actual.data() + n));
        EXPECT_EQ(ids_of(actual), ids_of(expected)) << n;
    };
    const auto more = [](const T& a, const T& b) { return b < a; };
    sorts_as_sequential([](iterator f, iterator l) { hqs::isort(f, l); },
                        [](iterator f, iterator l) { hqs::isort(std::execution::par, f, l); });
    sorts_as_sequential([](iterator f, iterator l) { hqs::isort(f, l); },
                        [](iterator f, iterator l) { isort_small_sizes(f, l); });
    sorts_as_sequential([&](iterator f, iterator l) { hqs::isort(f, l, more); },
                        [&](iterator f, iterator l) { isort_small_sizes(f, l, more); });
    if constexpr (!std::is_scalar_v<T>) {
        sorts_as_sequential([](iterator f, iterator l) { hqs::isort(f, l, {}, &T::key); },
                            [](iterator f, iterator l) { hqs::isort(std::execution::par, f, l, {}, &T::key); });
        sorts_as_sequential([](iterator f, iterator l) { hqs::isort(f, l, std::less<>{}, &T::key); },
                            [](iterator f, iterator l) { isort_small_sizes(f, l, std::less<>{}, &T::key); });
    }
}

TEST(ParallelForms, UseOnlyTheOperatorsThatTheConceptsPromise)
{
    for (const std::size_t n : {0U, 5U, 3000U, 100000U}) {
        expect_sequential_through_hijackers<hijacker, std::random_access_iterator_tag>(n);
        expect_sequential_through_hijackers<hijacker, std::contiguous_iterator_tag>(n);
        expect_sequential_through_hijackers<swapping_hijacker, std::random_access_iterator_tag>(n);
        expect_sequential_through_hijackers<dear_hijacker, std::random_access_iterator_tag>(n);
        expect_sequential_through_hijackers<int, std::contiguous_iterator_tag>(n);
        expect_sequential_through_hijackers<int, std::random_access_iterator_tag>(n);
    }
}

// McIlroy's adversary against the tasks, its answers taken one at a time: n log2 n comparisons, as
// sequentially, whichever thread asks first.
TEST(ParallelForms, TheKillerAdversaryTakesNLogNComparisons)
{
    constexpr int n = 100000;
    killer_adversary adversary(n);
    std::mutex answering;
    std::vector<int> items(static_cast<std::size_t>(n));
    std::iota(items.begin(), items.end(), 0);
    hqs::isort(std::execution::par, items, [&](int x, int y) {
        const std::lock_guard<std::mutex> one_at_a_time(answering);
        return adversary.less(x, y);
    });
    EXPECT_TRUE(std::ranges::is_sorted(items, {}, [&](int x) { return adversary.value[static_cast<std::size_t>(x)]; }));
    EXPECT_LT(static_cast<double>(adversary.comparisons), 4.0 * n * std::log2(n));
}

TEST(ParallelForms, EveryPolicyAndFormGivesTheSequentialArrangement)
{
    const auto input = odd_doubles(100000, 9);
    auto expected = input;
    hqs::isort(expected, std::less<>{});
    const auto check = [&](auto policy) {
        auto by_range = input;
        hqs::isort(policy, by_range, std::less<>{});
        EXPECT_TRUE(same_bytes(by_range, expected));
        auto by_iterators = input;
        hqs::isort(policy, by_iterators.begin(), by_iterators.end(), std::less<>{});
        EXPECT_TRUE(same_bytes(by_iterators, expected));
        // A counted iterator's sentinel, as the sequential forms take it.
        auto counted = input;
        hqs::isort(policy, std::counted_iterator(counted.begin(), static_cast<std::ptrdiff_t>(counted.size())),
                   std::default_sentinel, std::less<>{});
        EXPECT_TRUE(same_bytes(counted, expected));
    };
    check(std::execution::seq);
    check(std::execution::unseq);
    check(std::execution::par);
    check(std::execution::par_unseq);
    const auto& policy = std::execution::par;  // a const reference is a policy too
    check(policy);
}

using copy_counting::counting_identity;
using copy_counting::counting_less;

TEST(ParallelForms, NeverCopyTheComparatorOrTheProjection)
{
    std::vector<int> input(200000);
    std::iota(input.begin(), input.end(), 0);
    std::shuffle(input.begin(), input.end(), std::mt19937(3));
    std::vector<int> v = input;
    const auto expect_no_copies = [&](const char* form) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << form;
        EXPECT_EQ(copy_counting::copies.load(), 0) << form;
        copy_counting::copies = 0;
        v = input;
    };
    hqs::isort(std::execution::par, v.begin(), v.end(), counting_less{}, counting_identity{});
    expect_no_copies("par, iterators");
    hqs::isort(std::execution::par, v, counting_less{}, counting_identity{});
    expect_no_copies("par, range");
    hqs::isort(std::execution::par, v, {}, counting_identity{});
    expect_no_copies("par, range, default order");
    hqs::isort(std::execution::seq, v.begin(), v.end(), counting_less{}, counting_identity{});
    expect_no_copies("seq, iterators");
    hqs::isort(std::execution::seq, v, counting_less{}, counting_identity{});
    expect_no_copies("seq, range");
}

TEST(ParallelForms, EmptyAndSingleRangesAreLeftAlone)
{
    std::vector<int> none;
    hqs::isort(std::execution::par, none);
    EXPECT_TRUE(none.empty());
    std::vector<int> one{42};
    hqs::isort(std::execution::par, one.begin(), one.end());
    EXPECT_EQ(one, std::vector<int>{42});
    std::vector<int> reversed{3, 2, 1};
    hqs::isort(std::execution::par, reversed.begin() + 2, reversed.begin());  // first > last
    EXPECT_EQ(reversed, (std::vector<int>{3, 2, 1}));
}

// A class template instantiated with an incomplete type cannot be completed: the parallel forms, as
// the sequential ones, must never make argument-dependent lookup look into it, which would
// instantiate it. More values than the grain, so that the tasks run, and not only compile.
struct incomplete;
template <typename T>
struct holder {
    T value;
};
using opaque = holder<incomplete>*;

TEST(ParallelForms, SortPointersToAClassThatCannotBeCompleted)
{
    // Not in a vector, whose destructor looks into the class (libstdc++ 12), nor passed as a
    // container, which std::ranges::begin would look into: in arrays on the heap, passed as
    // pointers. The unique_ptr's unary * would look into it too; a plain pointer's does not.
    constexpr std::size_t n = 100000;
    using values = std::array<opaque, n>;
    const auto owner = std::make_unique<values>();
    values* const shuffled = owner.get();
    for (std::size_t i = 0; i < n; ++i) {
        (*shuffled)[i] = std::bit_cast<opaque>(std::uintptr_t{(i * 37 % n + 1) * 16});
    }
    const auto sorted_by = [&](auto sort_it, auto order) {
        const auto copy = std::make_unique<values>(*shuffled);
        opaque* const v = copy->data();
        sort_it(v, v + n);
        return std::is_sorted(v, v + n, order);
    };
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::isort(std::execution::par, f, l, std::greater<>{}); },
                          std::greater<>{}));
    EXPECT_TRUE(
        sorted_by([](opaque* f, opaque* l) { hqs::isort(std::execution::par, f, l, std::less<>{}, std::identity{}); },
                  std::less<>{}));
    // Left out with clang 14 and libstdc++ 12, as hostile_types_test.cpp leaves out the sequential
    // forms' test: a subrange of these looks into the class in its base class's constraints, and
    // clang-tidy 14 takes the vector lanes' sizeof(T), T a pointer to a class, for a mistake.
#if !(defined(__clang__) && __clang_major__ < 15 && defined(__GLIBCXX__))
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::isort(std::execution::par, f, l); }, std::less<>{}));
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::isort(std::execution::par, std::ranges::subrange(f, l)); },
                          std::less<>{}));
#endif
}

template <typename... Args>
concept parallel_callable = requires(Args&&... args)
{
    hqs::isort(std::forward<Args>(args)...);
};

// The sequential forms' constraints hold at the call; a policy must be one.
static_assert(parallel_callable<const std::execution::parallel_policy&, std::vector<int>&>);
static_assert(
    parallel_callable<const std::execution::parallel_policy&, std::vector<record>&, std::less<>, int record::*>);
static_assert(!parallel_callable<const std::execution::parallel_policy&, std::list<int>&>);
static_assert(!parallel_callable<const std::execution::parallel_policy&, std::vector<record>&>);
static_assert(!parallel_callable<int, std::vector<int>&>);

// ---- A comparator that throws -------------------------------------------------------------------

struct comparison_failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws on its limit-th call, and counts every call, including those after the throw.
struct throwing_less {
    std::atomic<long>* calls;
    long limit;
    bool operator()(int a, int b) const
    {
        if (calls->fetch_add(1) + 1 == limit) {
            throw comparison_failed("limit reached");
        }
        return a < b;
    }
};

struct boxed {
    int value;
};

// The first exception reaches the caller; the tasks not yet begun are dropped, so far fewer
// comparisons follow than a whole sort makes; no element is lost or doubled. The elements are
// class objects, which move by swaps only; the limits fall in the first partition, with no other
// task yet, and further down, with many running.
TEST_P(InEachArena, AThrowingComparatorStopsTheSortAndKeepsEveryElement)
{
    in_arena([&] {
        constexpr std::size_t n = 1 << 19;
        std::vector<boxed> input;
        for (const auto key : shuffled(n, 11)) {
            input.push_back({key});
        }
        std::atomic<long> whole{0};
        {
            auto sorted = input;
            hqs::isort(std::execution::par, sorted, throwing_less{&whole, -1}, &boxed::value);
        }
        for (const long limit : {1L, 1000L, whole.load() / 3, whole.load() * 9 / 10}) {
            std::atomic<long> calls{0};
            auto values = input;
            EXPECT_THROW(hqs::isort(std::execution::par, values, throwing_less{&calls, limit}, &boxed::value),
                         comparison_failed)
                << limit;
            EXPECT_LT(calls.load(), limit + whole.load() / 2) << limit;
            std::vector<int> seen;
            seen.reserve(values.size());
            for (const auto& b : values) {
                seen.push_back(b.value);
            }
            std::sort(seen.begin(), seen.end());
            std::vector<int> all(n);
            std::iota(all.begin(), all.end(), 1);
            ASSERT_EQ(seen, all) << limit;
        }
    });
}

TEST_P(InEachArena, AThrowingProjectionReachesTheCaller)
{
    in_arena([&] {
        std::vector<int> values = shuffled(300000, 13);
        std::atomic<long> calls{0};
        const auto projection = [&calls](int x) {
            if (calls.fetch_add(1) == 2'000'000) {
                throw comparison_failed("projection");
            }
            return x;
        };
        EXPECT_THROW(hqs::isort(std::execution::par, values, std::less<>{}, projection), comparison_failed);
        std::sort(values.begin(), values.end());
        std::vector<int> all(values.size());
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(values, all);
    });
}

}  // namespace
