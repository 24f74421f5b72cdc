// SPDX-License-Identifier: MIT
// How many comparisons isort makes: n log n against McIlroy's adversary and on every shape in every
// order, and fewer by binary search in leaves where a comparison is dear.
#include "inputs.hpp"
#include "killer_adversary.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Sort, TheKillerAdversaryTakesNLogNComparisons)
{
    for (const int n : {1000, 100000}) {
        killer_adversary adversary(n);
        std::vector<int> items(static_cast<std::size_t>(n));
        std::iota(items.begin(), items.end(), 0);
        hqs::isort(items, [&adversary](int x, int y) { return adversary.less(x, y); });
        EXPECT_TRUE(
            std::ranges::is_sorted(items, {}, [&](int x) { return adversary.value[static_cast<std::size_t>(x)]; }));
        EXPECT_LT(static_cast<double>(adversary.comparisons), 4.0 * n * std::log2(n)) << n;
    }
}

// Every shape, in every form that takes a comparator or a projection, on strings, pairs and
// records, and int under std::greater: sorted, every element kept, and at most a few times
// n log2 n comparisons.
template <typename T, typename Comp>
void expect_n_log_n_comparisons(std::vector<T> values, Comp comp, const char* what)
{
    const auto n = static_cast<double>(values.size());
    long comparisons = 0;
    std::vector<T> expected = values;
    std::ranges::stable_sort(expected, comp);
    hqs::isort(values, [&](const T& a, const T& b) {
        ++comparisons;
        return comp(a, b);
    });
    EXPECT_TRUE(std::ranges::is_sorted(values, comp)) << what;
    std::ranges::sort(values);
    std::ranges::sort(expected);
    EXPECT_EQ(values, expected) << what;
    EXPECT_LT(static_cast<double>(comparisons), 6.0 * n * std::log2(n)) << what;
}

TEST(Sort, TakesNLogNComparisonsOnEveryShapeInEveryOrder)
{
    constexpr std::size_t n = 20000;
    for (const pattern p : {pattern::random, pattern::few_distinct, pattern::all_equal, pattern::ascending,
                            pattern::descending, pattern::organ_pipe, pattern::sawtooth, pattern::nearly_ascending,
                            pattern::random_tail, pattern::rotated, pattern::ascending_runs}) {
        SCOPED_TRACE(name(p));
        const std::vector<int> input = keys(n, p);
        std::vector<std::string> strings;
        std::vector<std::pair<int, int>> pairs;
        for (std::size_t i = 0; i < input.size(); ++i) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%08d", input[i]);
            strings.emplace_back(digits);
            pairs.emplace_back(input[i], static_cast<int>(i % 3));
        }
        expect_n_log_n_comparisons(input, std::greater<>{}, "int, greater");
        expect_n_log_n_comparisons(strings, std::less<>{}, "string");
        expect_n_log_n_comparisons(pairs, std::less<>{}, "pair");
        expect_n_log_n_comparisons(
            pairs, [](const auto& a, const auto& b) { return a.first < b.first; }, "pair by its first");
        // By projection onto a key, on the keyed path: no comparator to count, the result checked.
        std::vector<std::pair<int, int>> by_key = pairs;
        hqs::isort(by_key, {}, &std::pair<int, int>::first);
        EXPECT_TRUE(std::ranges::is_sorted(by_key, {}, &std::pair<int, int>::first));
        hqs::isort(by_key, std::greater<>{}, &std::pair<int, int>::first);
        EXPECT_TRUE(std::ranges::is_sorted(by_key, std::greater<>{}, &std::pair<int, int>::first));
    }
}

// Where a comparison is dear (strings), a leaf finds each element's place by binary search: on a
// shuffled leaf of 31 strings about 133 comparisons, where insertion from the right makes about
// 261, with the same arrangement (the documented swaps, in documented_swaps_test.cpp, hold it to
// the same swaps).
TEST(Sort, LeavesOfStringsFindPlacesByBinarySearch)
{
    const std::vector<int> input = keys(31, pattern::random);
    std::vector<std::string> strings;
    strings.reserve(input.size());
    for (const int k : input) {
        strings.push_back(std::to_string(1000 + k));
    }
    long comparisons = 0;
    std::vector<std::string> expected = strings;
    hqs::isort(strings, [&](const std::string& a, const std::string& b) {
        ++comparisons;
        return a < b;
    });
    std::ranges::sort(expected);
    EXPECT_EQ(strings, expected);
    EXPECT_LT(comparisons, 150);
}

}  // namespace
