// SPDX-License-Identifier: MIT
// isort on input that is not in random order, on the block path and on every vector path this
// processor has: in order, in reverse, nearly in order, few distinct values. Integers must come out
// as std::sort leaves them; floating point as the swapping path leaves it, bit for bit, NaN and
// signed zeros included. The ways that only badly split input takes (median pivots, the finishes of
// runs, heapsort) are forced on short input by split rules of the tests' own.
#include "documented_isort.hpp"
#include "every_path.hpp"
#include "forced_split_rules.hpp"
#include "inputs.hpp"
#include "planned_splits.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class shape {
    random,
    ascending,
    descending,
    nearly_ascending,
    random_tail,
    rotated,
    organ_pipe,
    sawtooth,
    few_distinct,
    few_distinct_largest_first,
    all_equal,
    ascending_runs,
};

constexpr std::array shapes{shape::random,       shape::ascending,
                            shape::descending,   shape::nearly_ascending,
                            shape::random_tail,  shape::rotated,
                            shape::organ_pipe,   shape::sawtooth,
                            shape::few_distinct, shape::few_distinct_largest_first,
                            shape::all_equal,    shape::ascending_runs};

const char* name(shape s)
{
    switch (s) {
    case shape::random: return "random";
    case shape::ascending: return "ascending";
    case shape::descending: return "descending";
    case shape::nearly_ascending: return "nearly_ascending";
    case shape::random_tail: return "random_tail";
    case shape::rotated: return "rotated";
    case shape::organ_pipe: return "organ_pipe";
    case shape::sawtooth: return "sawtooth";
    case shape::few_distinct: return "few_distinct";
    case shape::few_distinct_largest_first: return "few_distinct_largest_first";
    case shape::all_equal: return "all_equal";
    case shape::ascending_runs: return "ascending_runs";
    }
    return "?";
}

// Keys 0 to size - 1 (or fewer distinct ones) in the shape.
std::vector<int> keys(shape s, int size)
{
    std::mt19937 engine(static_cast<unsigned>(size) * 31U + static_cast<unsigned>(s));
    std::vector<int> out(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        int& key = out[static_cast<std::size_t>(i)];
        switch (s) {
        case shape::random:
        case shape::ascending:
        case shape::nearly_ascending: key = i; break;
        case shape::descending: key = size - i; break;
        case shape::random_tail: key = i < size - 8 - size / 100 ? i : static_cast<int>(engine() % 1000U); break;
        case shape::rotated: key = i == 0 ? size : i; break;
        case shape::organ_pipe: key = std::min(i, size - 1 - i); break;
        case shape::sawtooth: key = i % 50; break;
        case shape::few_distinct: key = static_cast<int>(engine() % 4U); break;
        // After a first split that leaves it at the top, the fallback's medians are often the
        // bound's value: every element equal to it must settle at once, not a run at a time.
        case shape::few_distinct_largest_first: key = i == 0 ? 3 : static_cast<int>(engine() % 4U); break;
        case shape::all_equal: key = 7; break;
        case shape::ascending_runs: key = i / 9; break;
        }
    }
    if (s == shape::random) {
        std::shuffle(out.begin(), out.end(), engine);
    }
    if (s == shape::nearly_ascending) {
        for (int swaps = 0; swaps <= size / 200; ++swaps) {
            std::swap(out[engine() % out.size()], out[engine() % out.size()]);
        }
    }
    return out;
}

using hqs::detail::split_rules;

// isort's block path on [first, last) under Rules, in the default order or under a name for <.
template <typename Rules, bool derived, typename T>
void isort_under(std::vector<T>& values)
{
    using relations = std::conditional_t<derived, hqs::detail::derived_relations, hqs::detail::built_in_relations>;
    if (!values.empty()) {
        hqs::detail::sort_values<relations, Rules>(values.data(), values.data() + values.size());
    }
}

template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

class ShapesOnEveryPath : public on_every_path {};
INSTANTIATE_TEST_SUITE_P(Paths, ShapesOnEveryPath, every_path(), path_test_name);

enum class wide_enum : std::int64_t {};
std::array<int, 3001> pointee{};

// Values of every kind the block path takes, made from keys.
template <typename T>
std::vector<T> values_from(const std::vector<int>& keys)
{
    std::vector<T> out;
    out.reserve(keys.size());
    for (const int k : keys) {
        if constexpr (std::is_pointer_v<T>) {
            out.push_back(&pointee.at(static_cast<std::size_t>(k) % pointee.size()));
        } else if constexpr (std::is_enum_v<T>) {
            out.push_back(static_cast<T>(static_cast<std::uint64_t>(k) * std::uint64_t{0x9e3779b97f4a7c15}));
        } else if constexpr (std::is_same_v<T, std::int8_t>) {
            out.push_back(static_cast<std::int8_t>(k % 256 - 128));
        } else {
            out.push_back(static_cast<T>(k) - static_cast<T>(100));
        }
    }
    return out;
}

// check(keys) on the keys of every shape at every size, with both in the trace, until a check fails
// fatally.
template <typename Check>
void for_every_shape(const std::vector<int>& sizes, const Check& check)
{
    for (const shape s : shapes) {
        for (const int size : sizes) {
            SCOPED_TRACE(std::string(name(s)) + " " + std::to_string(size));
            check(keys(s, size));
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

template <typename Rules, typename T>
void expect_like_std_sort(const std::vector<T>& input)
{
    std::vector<T> expected = input;
    std::sort(expected.begin(), expected.end());
    std::vector<T> actual = input;
    isort_under<Rules, false>(actual);
    ASSERT_TRUE(same_bits(actual, expected));
    actual = input;
    isort_under<Rules, true>(actual);
    ASSERT_TRUE(same_bits(actual, expected));
}

template <typename Rules>
void expect_every_shape_sorted(const std::vector<int>& sizes)
{
    for_every_shape(sizes, [](const std::vector<int>& k) {
        expect_like_std_sort<Rules>(values_from<std::int32_t>(k));
        expect_like_std_sort<Rules>(values_from<std::int8_t>(k));
        expect_like_std_sort<Rules>(values_from<std::uint64_t>(k));
        expect_like_std_sort<Rules>(values_from<wide_enum>(k));
        expect_like_std_sort<Rules>(values_from<const int*>(k));
        // Without NaN and with zeros of one sign, floating point too sorts to one arrangement.
        expect_like_std_sort<Rules>(values_from<double>(k));
        expect_like_std_sort<Rules>(values_from<float>(k));
    });
}

const std::vector<int> short_sizes{1, 31, 32, 33, 100, 257, 1000, 3000};

TEST_P(ShapesOnEveryPath, SortEveryShapeLikeStdSort)
{
    // Long enough for two partitions in a row to split off almost nothing under the real rules.
    expect_every_shape_sorted<split_rules>({1, 31, 32, 33, 100, 1000, 5000, 70000});
}

TEST_P(ShapesOnEveryPath, TheOtherWaysSortEveryShapeLikeStdSort)
{
    expect_every_shape_sorted<fallback_from_the_start>(short_sizes);
    expect_every_shape_sorted<heapsort_after_one_partition>(short_sizes);
    expect_every_shape_sorted<fallback_at_the_first_bad_split>(short_sizes);
    expect_every_shape_sorted<fallback_where_tiny_splits_come>(short_sizes);
}

// Split rules that add up the elements of every range that is partitioned: the sort's work.
template <typename Rules>
struct counting : Rules {
    inline static std::int64_t elements = 0;
    static void partitioned(std::ptrdiff_t size) { elements += size; }
};
using counting_rules = counting<split_rules>;

template <typename T, typename Rules = counting_rules>
double partitioned_per_n_log_n(const std::vector<int>& keys)
{
    std::vector<T> values = values_from<T>(keys);
    Rules::elements = 0;
    isort_under<Rules, false>(values);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    const auto n = static_cast<double>(keys.size());
    return static_cast<double>(Rules::elements) / (n * std::log2(n));
}

// On every shape the partitions take at most a few passes of n log2 n elements in all: on
// shuffled input about 1.4, and each bad split that the split rules allow costs one pass more. A
// chain that stopped counting its bad splits would take rotated or descending input back to
// quadratic time, thousands of times over this bound at these sizes.
TEST_P(ShapesOnEveryPath, PartitionAFewTimesNLogNElementsOnEveryShape)
{
    for_every_shape({5000, 70000}, [](const std::vector<int>& k) {
        EXPECT_LT(partitioned_per_n_log_n<std::int32_t>(k), 3.0);
        EXPECT_LT(partitioned_per_n_log_n<double>(k), 3.0);
    });
}

// isort_exact on few distinct values: where equal values are identical (floating point without NaN
// and zeros of both signs too), runs equal to a bound settle as their partitions would leave them,
// without them. A partition by a pivot of a value that fills a quarter of the range splits off only
// the pivot, so partitioning each would take about n / 8 passes.
TEST_P(ShapesOnEveryPath, ExactSortOfFewDistinctValuesPartitionsAFewTimesNLogNElements)
{
    using counting_exact = counting<hqs::detail::exact_split_rules>;
    for (const int size : {5000, 70000}) {
        const std::vector<int> k = keys(shape::few_distinct, size);
        EXPECT_LT((partitioned_per_n_log_n<std::int32_t, counting_exact>(k)), 3.0) << size;
        EXPECT_LT((partitioned_per_n_log_n<double, counting_exact>(k)), 3.0) << size;
        EXPECT_LT((partitioned_per_n_log_n<float, counting_exact>(k)), 3.0) << size;
    }
}

// The medians take one sample from each ninth of the range (the last few elements, past nine
// ninths, never), at a place within it drawn from the range's size: the same for every range of
// that size, and not the same fraction of each ninth, so that periodic input does not alias with
// them. Samples all from one part of the range would give poor pivots on input whose values are
// not spread alike across it.
TEST(MedianSamples, OneFromEachNinthAtPlacesDrawnFromTheSize)
{
    static_assert(hqs::detail::median_samples(1000) == hqs::detail::median_samples(1000));
    int offsets_alike = 0;
    for (const std::ptrdiff_t size : {128, 129, 143, 144, 500, 1000, 4096, 10007, 65536, 1 << 20, 123456789}) {
        const auto samples = hqs::detail::median_samples(size);
        const std::ptrdiff_t ninth = size / 9;
        for (std::ptrdiff_t k = 0; k < 9; ++k) {
            const std::ptrdiff_t at = samples[static_cast<std::size_t>(k)];
            EXPECT_GE(at, k * ninth) << size << " elements, sample " << k;
            EXPECT_LT(at, (k + 1) * ninth) << size << " elements, sample " << k;
        }
        const std::ptrdiff_t first_offset = samples[0];
        offsets_alike += std::all_of(samples.begin(), samples.end(),
                                     [&](std::ptrdiff_t at) { return at % ninth == first_offset % ninth; })
                             ? 1
                             : 0;
    }
    EXPECT_EQ(offsets_alike, 0) << "ranges whose samples stand at one fraction of each ninth";
}

// Floating point with NaN or zeros of both signs has no one sorted arrangement: isort_exact leaves
// what the documented swaps leave, in the default order (the built-in relations) and under std::less
// (those derived from <), on the block path and on the swapping path. isort departs from them only
// where the split rules for what could show say so, in the same way on both paths, bit for bit.
template <typename Rules, typename T>
void expect_like_swaps(const std::vector<T>& input)
{
    const auto less = [](T a, T b) { return a < b; };
    std::vector<T> reference = input;
    sort_as_documented(
        reference, less, [](T a, T b) { return a <= b; }, [](T a, T b) { return a >= b; });
    std::vector<T> actual = input;
    hqs::isort_exact(actual);
    ASSERT_TRUE(same_bits(actual, reference));
    reference = input;
    sort_as_documented(
        reference, less, [](T a, T b) { return !(b < a); }, [](T a, T b) { return !(a < b); });
    actual = input;
    hqs::isort_exact(actual, std::less<>{});
    ASSERT_TRUE(same_bits(actual, reference));
    std::deque<T> swapped(input.begin(), input.end());
    hqs::isort_exact(swapped, std::less<>{});
    ASSERT_TRUE(same_bits(std::vector<T>(swapped.begin(), swapped.end()), reference));
    // isort under Rules, on both paths.
    for (const bool derived : {false, true}) {
        actual = input;
        std::deque<T> through_deque(input.begin(), input.end());
        if (derived) {
            isort_under<Rules, true>(actual);
            std::less<> comp;
            std::identity proj;
            hqs::detail::isort_range<Rules>(through_deque.begin(), through_deque.end(), comp, proj);
        } else {
            isort_under<Rules, false>(actual);
            hqs::natural_order comp;
            std::identity proj;
            hqs::detail::isort_range<Rules>(through_deque.begin(), through_deque.end(), comp, proj);
        }
        ASSERT_TRUE(same_bits(actual, std::vector<T>(through_deque.begin(), through_deque.end())))
            << (derived ? "derived relations" : "built-in relations");
    }
}

template <typename T>
std::vector<T> with_odd_values(const std::vector<int>& keys, int every)
{
    constexpr T nan = std::numeric_limits<T>::quiet_NaN();
    std::vector<T> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const T value = static_cast<T>(keys[i] % 64);
        out.push_back(i % static_cast<std::size_t>(every) != 3 ? value : std::array{nan, T{0}, -T{0}}[i % 3]);
    }
    return out;
}

template <typename Rules>
void expect_odd_floating_point_like_swaps(const std::vector<int>& sizes)
{
    for_every_shape(sizes, [](const std::vector<int>& k) {
        for (const int every : {7, 1000}) {  // many odd values, or one or two in a long range
            expect_like_swaps<Rules>(with_odd_values<double>(k, every));
            expect_like_swaps<Rules>(with_odd_values<float>(k, every));
        }
    });
}

TEST_P(ShapesOnEveryPath, FloatingPointWithNanOrBothZerosKeepsTheDocumentedArrangement)
{
    expect_odd_floating_point_like_swaps<split_rules>({33, 100, 1000, 5000});
    expect_odd_floating_point_like_swaps<fallback_from_the_start>({33, 100, 1000});
    expect_odd_floating_point_like_swaps<heapsort_after_one_partition>({33, 100, 1000});
    expect_odd_floating_point_like_swaps<fallback_where_tiny_splits_come>({33, 100, 1000});
}

// The chains of planned_splits.hpp as doubles, the greatest key (about half of the last leaf, where
// the chain ends) as zeros, negative for odd ids: a chain of floating point with zeros of both signs
// keeps the documented partitions as long as the rules where another way could show allow, though
// the block path counts its bad splits under the rules for one arrangement until it finds them
// mixed. The chains whose plans keep the greatest keys on the larger side.
TEST_P(ShapesOnEveryPath, ChainsOfSignedZerosKeepTheDocumentedPartitionsWithinTheirBudget)
{
    for (const planned_chain& chain : planned_chains()) {
        if (chain.plan.find_first_of("ag") != std::string::npos) {
            continue;
        }
        SCOPED_TRACE(std::to_string(chain.size) + " doubles, splits " + chain.plan);
        const std::vector<int> keys = planned_splits::keys(chain.size, chain.plan, 41);
        const int zero = *std::max_element(keys.begin(), keys.end());
        std::vector<double> input;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            input.push_back(keys[i] != zero ? keys[i] - zero : i % 2 != 0 ? -0.0 : 0.0);
        }
        for (const bool derived : {false, true}) {
            std::vector<double> exact = input;
            std::vector<double> actual = input;
            if (derived) {
                hqs::isort_exact(exact, std::less<>{});
                hqs::isort(actual, std::less<>{});
            } else {
                hqs::isort_exact(exact);
                hqs::isort(actual);
            }
            EXPECT_EQ(same_bits(actual, exact), !chain.departs)
                << (chain.departs ? "the chain kept the documented partitions" : "the chain departed")
                << (derived ? ", less<>" : "");
        }
    }
}

// Under a name for >, the block path sorts the values' mirror images (~x, -x) under <. That must be
// what the documented sort under > gives (isort_exact), and what the swapping path gives under the
// split rules, bit for bit: NaN and zeros of both signs, the ends of the integers' range, and a
// scoped enumeration's whole range.
template <typename Rules, typename T>
void expect_descending_like_swaps(const std::vector<T>& input)
{
    std::vector<T> reference = input;
    sort_as_documented(
        reference, [](T a, T b) { return a > b; }, [](T a, T b) { return !(b > a); },
        [](T a, T b) { return !(a > b); });
    std::vector<T> actual = input;
    hqs::isort_exact(actual, std::greater<>{});
    ASSERT_TRUE(same_bits(actual, reference));
    actual = input;
    hqs::isort_exact(actual.data(), actual.data() + actual.size(), std::ranges::greater{});
    ASSERT_TRUE(same_bits(actual, reference));
    actual = input;
    std::deque<T> swapped(input.begin(), input.end());
    std::greater<T> comp;
    std::identity proj;
    hqs::detail::isort_range<Rules>(actual.data(), actual.data() + actual.size(), comp, proj);
    hqs::detail::isort_range<Rules>(swapped.begin(), swapped.end(), comp, proj);
    ASSERT_TRUE(same_bits(actual, std::vector<T>(swapped.begin(), swapped.end())));
}

template <typename Rules>
void expect_every_shape_descending_like_swaps(const std::vector<int>& sizes)
{
    for_every_shape(sizes, [](const std::vector<int>& k) {
        std::vector<std::int32_t> extremes = values_from<std::int32_t>(k);
        for (std::size_t i = 0; i < extremes.size(); i += 5) {
            extremes[i] =
                i % 2 == 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
        }
        expect_descending_like_swaps<Rules>(extremes);
        expect_descending_like_swaps<Rules>(values_from<std::int8_t>(k));
        expect_descending_like_swaps<Rules>(values_from<std::uint64_t>(k));
        expect_descending_like_swaps<Rules>(values_from<wide_enum>(k));
        expect_descending_like_swaps<Rules>(values_from<double>(k));
        expect_descending_like_swaps<Rules>(with_odd_values<double>(k, 7));
        expect_descending_like_swaps<Rules>(with_odd_values<float>(k, 7));
        expect_descending_like_swaps<Rules>(with_odd_values<float>(k, 1000));
        // bool's image is !x, not ~x.
        const auto flags = std::make_unique<bool[]>(k.size());
        for (std::size_t i = 0; i < k.size(); ++i) {
            flags[i] = k[i] % 3 == 0;
        }
        auto* const flags_end = flags.get() + k.size();
        const auto set = std::count(flags.get(), flags_end, true);
        hqs::isort(flags.get(), flags_end, std::greater<>{});
        EXPECT_TRUE(std::is_sorted(flags.get(), flags_end, std::greater<>{}));
        EXPECT_EQ(std::count(flags.get(), flags_end, true), set);
    });
}

TEST_P(ShapesOnEveryPath, DescendingOrderIsTheDocumentedSortUnderGreater)
{
    expect_every_shape_descending_like_swaps<split_rules>({1, 2, 31, 33, 100, 1000, 5000});
    expect_every_shape_descending_like_swaps<fallback_from_the_start>({33, 100, 1000});
    expect_every_shape_descending_like_swaps<fallback_where_tiny_splits_come>({33, 100, 1000});
}

// The check of a rest in order stops at NaN, in either order: derived from <, x >= NaN holds, and
// a check that took it so would pass NaN where the documented scan stops.
TEST_P(ShapesOnEveryPath, InputInOrderButForANanIsPartitioned)
{
    for (const int size : {40, 300, 2000}) {
        for (const int at : {1, size / 2, size - 1}) {
            std::vector<double> input(static_cast<std::size_t>(size));
            for (int i = 0; i < size; ++i) {
                input[static_cast<std::size_t>(i)] = i;
            }
            input[static_cast<std::size_t>(at)] = std::numeric_limits<double>::quiet_NaN();
            SCOPED_TRACE(std::to_string(size) + ", NaN at " + std::to_string(at));
            expect_like_swaps<split_rules>(input);
        }
    }
}

// The merge of two runs in order, with the buffer at its edges: a side of one value, a side that
// just fits in the buffer or just does not, a head longer than the tail and the other way, both
// sides longer than the buffer (split by rotations), and equal values across the seam.
TEST(MergeRuns, MergesTwoRunsAtTheEdgesOfTheBuffer)
{
    constexpr int buffer = static_cast<int>(hqs::detail::merge_buffer_size);
    struct merge_case {
        int left;
        int right;
        int spread;  // keys drawn from 0 to spread - 1: few of them put equal values across the seam
    };
    const merge_case cases[] = {
        {1, 5000, 100000},      {5000, 1, 100000},          {buffer, 5000, 100000},
        {5000, buffer, 100000}, {buffer + 1, 5000, 100000}, {5000, buffer + 1, 100000},
        {20000, 3000, 100000},  {3000, 20000, 100000},      {9000, 7000, 100000},
        {9000, 7000, 3},        {buffer, buffer, 2},        {1, 1, 1},
    };
    std::mt19937 engine(5);
    std::vector<std::int32_t> buffer_space(static_cast<std::size_t>(buffer));
    for (const merge_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " + " + std::to_string(c.right) + ", keys below " +
                     std::to_string(c.spread));
        std::vector<std::int32_t> values(static_cast<std::size_t>(c.left + c.right));
        for (std::int32_t& v : values) {
            v = static_cast<std::int32_t>(engine() % static_cast<unsigned>(c.spread));
        }
        std::int32_t* const first = values.data();
        std::int32_t* const middle = first + c.left;
        std::int32_t* const last = first + values.size();
        std::sort(first, middle);
        std::sort(middle, last);
        std::vector<std::int32_t> expected = values;
        std::sort(expected.begin(), expected.end());
        hqs::detail::merge_runs(first, middle, last, buffer_space.data());
        EXPECT_EQ(values, expected);
    }
}

// Floating point made of runs is sorted by merging only where it has one arrangement, which is
// looked at in the pieces and among the runs' zeros: zeros of both signs within a run in order or
// running down, or in a piece, and NaN in a piece, leave the range as it was; zeros of one sign
// are merged.
TEST(SortInRuns, FloatingPointMergesOnlyWithOneArrangement)
{
    constexpr int size = 6000;
    const auto shape = [](double zero_below, double zero_above, bool down, double in_piece) {
        std::vector<double> v;
        for (int i = -size / 2; i < size / 2; ++i) {
            v.push_back(i < 0 ? i : i > 0 ? i : zero_below);
            if (i == 0) {
                v.push_back(zero_above);
            }
        }
        if (down) {
            std::reverse(v.begin(), v.end());
        }
        for (int i = 0; i < 100; ++i) {  // a piece out of order at the end
            v.push_back(static_cast<double>((i * 37) % 100) + 0.5);
        }
        v[v.size() - 50] = in_piece;
        return v;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct runs_case {
        std::vector<double> input;
        bool merged;
    };
    const runs_case cases[] = {
        {shape(-0.0, 0.0, false, 7.0), false}, {shape(-0.0, 0.0, true, 7.0), false},
        {shape(0.0, 0.0, false, -0.0), false}, {shape(1.0, 1.0, true, nan), false},
        {shape(0.0, 0.0, false, 7.0), true},   {shape(-0.0, -0.0, true, 7.0), true},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        std::vector<double> values = cases[c].input;
        double* const first = values.data();
        const bool merged = hqs::detail::sort_in_runs(first, first + values.size(), hqs::detail::most_runs,
                                                      hqs::detail::most_runs, hqs::detail::runs_of_values<double>{},
                                                      [](double* f, double* l) { std::sort(f, l); });
        EXPECT_EQ(merged, cases[c].merged);
        std::vector<double> expected = cases[c].input;
        if (merged) {
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_TRUE(same_bits(values, expected));
    }
}

// Input made of runs: in order with a tail out of order of one value, of the buffer's size and of
// one more (past it, the runs are left to the partitions), with a head of one value and of more
// than a few short runs (left to the partitions too), rotated either way, runs in order and running
// down, as many runs as are merged (on values, and by comparisons of elements that move as bytes)
// and one more, runs one shorter than the least that is merged,
// the least and one longer, and runs whose equal values meet at the seams.
std::vector<std::vector<int>> run_inputs()
{
    constexpr int buffer = static_cast<int>(hqs::detail::merge_buffer_size);
    constexpr int most = hqs::detail::most_runs;
    constexpr int by_comparisons = hqs::detail::most_runs_by_comparisons;
    constexpr int size = 20000;
    std::mt19937 engine(9);
    const auto random_key = [&] { return static_cast<int>(engine() % static_cast<unsigned>(size)); };
    const auto in_order_but = [&](int head, int tail) {
        std::vector<int> k(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            k[static_cast<std::size_t>(i)] = i < head || i >= size - tail ? random_key() : i;
        }
        return k;
    };
    const auto in_runs = [&](int runs, bool alternate, int period, int length) {
        std::vector<int> k(static_cast<std::size_t>(runs * length));
        for (int i = 0; i < runs * length; ++i) {
            const int within = i % length;
            const bool down = alternate && (i / length) % 2 == 1;
            k[static_cast<std::size_t>(i)] = (down ? length - within : within) % period;
        }
        return k;
    };
    const auto of_size = [&](int runs, bool alternate, int period) {
        return in_runs(runs, alternate, period, (size + runs - 1) / runs);
    };
    std::vector<std::vector<int>> inputs{
        in_order_but(0, 1),
        in_order_but(0, buffer),
        in_order_but(0, buffer + 1),
        in_order_but(1, 0),
        in_order_but(buffer, 0),
        in_order_but(buffer + 1, 0),
        in_order_but(buffer, buffer),
        of_size(2, true, size),
        of_size(most, false, size),
        of_size(most + 1, false, size),
        of_size(16, true, size),
        of_size(8, false, 7),
        of_size(by_comparisons, false, size),
        of_size(by_comparisons + 1, false, size),
    };
    for (const int length : {buffer - 1, buffer, buffer + 1}) {
        inputs.push_back(in_runs(6, true, size, length));
    }
    for (const int by : {1, 100, size - 1}) {
        std::vector<int> rotated(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            rotated[static_cast<std::size_t>(i)] = (i + by) % size;
        }
        inputs.push_back(rotated);
    }
    return inputs;
}

// Running down in runs of equal values, which begin each run: the way it goes is found past them.
// (The documented partitions would split such input badly all the way, so it is not checked
// against them.)
std::vector<std::vector<int>> down_in_equal_runs()
{
    constexpr int size = 20000;
    std::vector<std::vector<int>> inputs;
    for (const int equal : {2, 32, static_cast<int>(hqs::detail::merge_buffer_size) + 1}) {
        std::vector<int> down(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            down[static_cast<std::size_t>(i)] = (size - i) / equal;
        }
        inputs.push_back(down);
    }
    return inputs;
}

// The run inputs on every path and type that sorts to one arrangement.
TEST_P(ShapesOnEveryPath, RunsSortLikeStdSort)
{
    for (const std::vector<int>& down : down_in_equal_runs()) {
        SCOPED_TRACE("running down in runs of equal values, from " + std::to_string(down.front()));
        expect_like_std_sort<split_rules>(values_from<std::int32_t>(down));
        expect_like_std_sort<split_rules>(values_from<double>(down));
    }
    const std::vector<std::vector<int>> inputs = run_inputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i));
        expect_like_std_sort<split_rules>(values_from<std::int32_t>(inputs[i]));
        expect_like_std_sort<split_rules>(values_from<std::int8_t>(inputs[i]));
        expect_like_std_sort<split_rules>(values_from<std::uint64_t>(inputs[i]));
        expect_like_std_sort<split_rules>(values_from<wide_enum>(inputs[i]));
        expect_like_std_sort<split_rules>(values_from<const int*>(inputs[i]));
        expect_like_std_sort<split_rules>(values_from<double>(inputs[i]));
        expect_like_std_sort<split_rules>(values_from<float>(inputs[i]));
        // Runs with NaN or zeros of both signs keep the documented partitions.
        expect_like_swaps<split_rules>(with_odd_values<double>(inputs[i], 5000));
    }
}

// The elements of a sort of tracked elements made from keys (their ids the places they came from):
// in order, and every one kept.
void expect_sorted_and_kept(const std::vector<int>& keys, const std::vector<tracked>& elements)
{
    std::vector<int> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> seen(keys.size());
    ASSERT_EQ(elements.size(), keys.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto id = static_cast<std::size_t>(elements[i].id);
        ASSERT_EQ(elements[i].key, sorted[i]) << "at " << i;
        ASSERT_TRUE(id < keys.size() && !seen[id] && keys[id] == elements[i].key) << "at " << i;
        seen[id] = true;
    }
}

template <typename T, typename Make, typename... Order>
void expect_made_like_std_sort(const std::vector<int>& keys, const Make& make, const Order&... order)
{
    std::vector<T> expected;
    expected.reserve(keys.size());
    for (const int k : keys) {
        expected.push_back(make(k));
    }
    std::vector<T> actual = expected;
    std::sort(expected.begin(), expected.end(), order...);
    hqs::isort(actual, order...);
    ASSERT_EQ(actual, expected);
}

// The run inputs on every form that goes by comparisons: strings, pairs, ints by a lambda, in a
// vector and in a deque, and elements whose equal keys can be told apart by a comparator, by a
// projection and through reverse iterators, each of them kept; a selection and a partial sort by
// a lambda.
TEST(Shapes, RunsSortLikeStdSortByComparisons)
{
    const auto key_less = [](const tracked& a, const tracked& b) { return a.key < b.key; };
    const auto int_less = [](int a, int b) { return a < b; };
    std::vector<std::vector<int>> inputs = run_inputs();
    for (std::vector<int>& down : down_in_equal_runs()) {
        inputs.push_back(std::move(down));
    }
    for (const std::vector<int>& keys : inputs) {
        SCOPED_TRACE(::testing::Message() << keys.size() << " keys from " << keys.front() << ", " << keys[1]);
        expect_made_like_std_sort<std::string>(keys, [](int k) {
            std::string padded = std::to_string(k);
            return std::string(6 - padded.size(), '0') + padded;
        });
        expect_made_like_std_sort<std::pair<int, int>>(keys, [](int k) { return std::pair{k / 3, k % 3}; });
        expect_made_like_std_sort<int>(
            keys, [](int k) { return k; }, int_less);
        expect_made_like_std_sort<double>(
            keys, [](int k) { return k - 0.5; }, std::less<>{});
        std::deque<int> deque(keys.begin(), keys.end());
        hqs::isort(deque, int_less);
        ASSERT_TRUE(std::is_sorted(deque.begin(), deque.end()));

        std::vector<tracked> elements = tracked_from(keys);
        hqs::isort(elements, key_less);
        expect_sorted_and_kept(keys, elements);
        elements = tracked_from(keys);
        hqs::isort(elements, {}, &tracked::key);
        expect_sorted_and_kept(keys, elements);
        elements = tracked_from(keys);
        hqs::isort(elements.rbegin(), elements.rend(),
                   [](const tracked& a, const tracked& b) { return b.key < a.key; });
        expect_sorted_and_kept(keys, elements);

        std::vector<int> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        const auto middle = static_cast<std::ptrdiff_t>(keys.size() / 2);
        std::vector<int> selected = keys;
        hqs::iselect(selected, selected.begin() + middle, int_less);
        ASSERT_EQ(selected[static_cast<std::size_t>(middle)], sorted[static_cast<std::size_t>(middle)]);
        std::vector<int> front = keys;
        hqs::ipartial_sort(front, front.begin() + middle, int_less);
        ASSERT_TRUE(std::equal(front.begin(), front.begin() + middle, sorted.begin()));
    }
}

// Where equal elements can be told apart, a run that never rises but holds equal neighbours is no
// run to reverse, which would swap the order of each pair: input of keys each twice, running down,
// is left to the partitions. Where they are identical, it is one run, reversed.
TEST(Shapes, ARunThatNeverRisesIsReversedOnlyWhereEqualElementsAreIdentical)
{
    std::vector<int> keys(4096);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = static_cast<int>((keys.size() - i) / 2);
    }
    const auto no_piece = [](auto /*first*/, auto /*last*/) { ADD_FAILURE() << "no piece to sort"; };
    auto key_less = [](const tracked& a, const tracked& b) { return a.key < b.key; };
    std::identity proj;
    std::vector<tracked> elements = tracked_from(keys);
    using told_apart =
        hqs::detail::runs_by_comparisons<std::vector<tracked>::iterator, decltype(key_less), std::identity, false>;
    EXPECT_FALSE(hqs::detail::sort_in_runs(elements.begin(), elements.end(), hqs::detail::most_runs,
                                           hqs::detail::most_runs, told_apart{key_less, proj}, no_piece));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        ASSERT_EQ(elements[i].id, static_cast<int>(i));
    }
    std::vector<int> values = keys;
    std::less<> less;
    using identical = hqs::detail::runs_by_comparisons<std::vector<int>::iterator, std::less<>, std::identity, true>;
    EXPECT_TRUE(hqs::detail::sort_in_runs(values.begin(), values.end(), hqs::detail::most_runs, hqs::detail::most_runs,
                                          identical{less, proj}, no_piece));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

// Reverse iterators over contiguous values sort the range under them in the other order: on every
// shape, in the default order and under names of < and >, as std::sort through the same iterators.
template <typename T>
void expect_reversed_like_std_sort(const std::vector<T>& input)
{
    const auto check = [&](auto comp) {
        std::vector<T> expected = input;
        std::sort(expected.rbegin(), expected.rend(), comp);
        std::vector<T> actual = input;
        hqs::isort(actual.rbegin(), actual.rend(), comp);
        ASSERT_TRUE(same_bits(actual, expected));
        actual = input;
        T* const data = actual.data();
        hqs::isort(std::reverse_iterator<T*>(data + actual.size()), std::reverse_iterator<T*>(data), comp);
        ASSERT_TRUE(same_bits(actual, expected));
    };
    check(std::less<>{});
    check(std::greater<T>{});
    check(std::ranges::greater{});
    std::vector<T> actual = input;
    hqs::isort(actual.rbegin(), actual.rend());
    std::vector<T> expected = input;
    std::sort(expected.rbegin(), expected.rend());
    ASSERT_TRUE(same_bits(actual, expected));
}

TEST_P(ShapesOnEveryPath, ReverseIteratorsSortLikeStdSort)
{
    for_every_shape({1, 2, 33, 1000, 5000}, [](const std::vector<int>& k) {
        expect_reversed_like_std_sort(values_from<std::int32_t>(k));
        expect_reversed_like_std_sort(values_from<std::int8_t>(k));
        expect_reversed_like_std_sort(values_from<std::uint64_t>(k));
        expect_reversed_like_std_sort(values_from<wide_enum>(k));
        expect_reversed_like_std_sort(values_from<double>(k));
        expect_reversed_like_std_sort(values_from<float>(k));
    });
}

// With NaN or zeros of both signs, floating point through reverse iterators keeps the documented
// partitions along the reversed view: the arrangement that a deque's reverse iterators, which only
// the comparisons take, are left in, bit for bit.
TEST_P(ShapesOnEveryPath, ReverseIteratorsOverNanOrBothZerosKeepTheDocumentedArrangement)
{
    const auto check = [](const std::vector<double>& input, auto comp) {
        std::deque<double> swapped(input.begin(), input.end());
        hqs::isort(swapped.rbegin(), swapped.rend(), comp);
        std::vector<double> actual = input;
        hqs::isort(actual.rbegin(), actual.rend(), comp);
        EXPECT_TRUE(same_bits(actual, std::vector<double>(swapped.begin(), swapped.end())));
    };
    for_every_shape({33, 1000, 5000}, [&](const std::vector<int>& k) {
        for (const int every : {7, 1000}) {
            const std::vector<double> input = with_odd_values<double>(k, every);
            check(input, hqs::natural_order{});
            check(input, std::less<>{});
            check(input, std::greater<>{});
        }
    });
}

}  // namespace
