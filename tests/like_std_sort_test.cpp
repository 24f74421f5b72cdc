// SPDX-License-Identifier: MIT
// isort and insert_sort against std::sort: every size and shape of input on every kind of range,
// empty and reversed ranges, and integers from the ends of their type's range.
#include "inputs.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<sort_case> sort_cases()
{
    // On class types, input nearly in order, or mostly equal, costs quadratic time by design: those
    // patterns stop at 1000 elements, where that is still quick.
    std::vector<sort_case> cases;
    for (const std::size_t size : {0U, 1U, 2U, 30U, 31U, 32U, 33U, 64U, 1000U, 100000U}) {
        for (const pattern p : {pattern::random, pattern::few_distinct, pattern::all_equal, pattern::ascending,
                                pattern::descending, pattern::organ_pipe, pattern::sawtooth, pattern::nearly_ascending,
                                pattern::random_tail, pattern::rotated, pattern::ascending_runs}) {
            if (p == pattern::random || size <= 1000) {
                cases.push_back({size, p});
            }
        }
    }
    return cases;
}

class SortsLikeStdSort : public testing::TestWithParam<sort_case> {};

// Builds the same input twice as Container, sorts the range that view picks out of one with isort
// and of the other with std::sort, and expects identical results.
template <typename Container, typename Make, typename View>
void expect_like_std_sort(const std::vector<int>& input, Make make, View view)
{
    Container actual;
    Container expected;
    for (const int key : input) {
        actual.push_back(make(key));
        expected.push_back(make(key));
    }
    const auto [first, last] = view(actual);
    hqs::isort(first, last);
    const auto [expected_first, expected_last] = view(expected);
    std::sort(expected_first, expected_last);
    EXPECT_TRUE(actual == expected);
}

auto whole = [](auto& c) { return std::pair{c.begin(), c.end()}; };

TEST_P(SortsLikeStdSort, OnEveryKindOfRange)
{
    const auto [size, kind] = GetParam();
    const std::vector<int> input = keys(size, kind);

    expect_like_std_sort<std::vector<std::int32_t>>(
        input, [](int k) { return k; }, whole);
    expect_like_std_sort<std::vector<std::int8_t>>(
        input, [](int k) { return static_cast<std::int8_t>(k % 200 - 100); }, whole);
    expect_like_std_sort<std::vector<double>>(
        input, [](int k) { return k * 0.5 - 3.0; },
        [](std::vector<double>& v) {
            return std::pair{v.data(), v.data() + v.size()};
        });
    expect_like_std_sort<std::deque<std::string>>(
        input, [](int k) { return "key " + std::to_string(k); }, whole);
    expect_like_std_sort<std::vector<std::int64_t>>(
        input, [](int k) { return std::int64_t{k} << 33; },
        [](std::vector<std::int64_t>& v) {
            return std::pair{v.rbegin(), v.rend()};
        });

    std::vector<tracked> moved_only = tracked_from(input);
    hqs::isort(moved_only.begin(), moved_only.end());
    EXPECT_TRUE(std::is_sorted(moved_only.begin(), moved_only.end()));
    std::vector<int> ids;
    for (const tracked& t : moved_only) {
        EXPECT_EQ(t.key, input[static_cast<std::size_t>(t.id)]);
        ids.push_back(t.id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end()) << "an element was lost or doubled";

    if (size <= 1000) {
        std::vector<int> by_insertion = input;
        hqs::insert_sort(by_insertion.begin(), by_insertion.end());
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(by_insertion, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(SizesAndPatterns, SortsLikeStdSort, testing::ValuesIn(sort_cases()),
                         [](const testing::TestParamInfo<sort_case>& param) {
                             return std::string(name(param.param.kind)) + "_" + std::to_string(param.param.size);
                         });

TEST(Sort, LeavesReversedOrEmptyRangesAlone)
{
    std::vector<int> values{3, 1, 2};
    hqs::isort(values.end(), values.begin());
    hqs::insert_sort(values.end(), values.begin());
    hqs::isort(values.begin() + 1, values.begin() + 1);
    hqs::insert_sort(values.begin() + 1, values.begin() + 1);
    EXPECT_EQ(values, (std::vector<int>{3, 1, 2}));
}

// The integer path bounds its scans with the values next to the pivot, which do not exist at the ends
// of the type's range, and reads the element before each range that is not leftmost. Values from
// the whole range of small types, between guards that no sort may touch, cover both.
template <typename T>
void expect_sorted_between_guards(std::size_t size, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::vector<T> values{std::numeric_limits<T>::max()};
    for (std::size_t i = 0; i < size; ++i) {
        values.push_back(static_cast<T>(engine()));
    }
    values.push_back(std::numeric_limits<T>::min());
    std::vector<T> expected = values;
    std::sort(expected.begin() + 1, expected.end() - 1);
    hqs::isort(values.data() + 1, values.data() + values.size() - 1);
    EXPECT_EQ(values, expected) << "size " << size;
}

TEST(Sort, IntegersAtTheEndsOfTheirRange)
{
    for (const std::size_t size : {0U, 1U, 32U, 100U, 1000U, 20000U}) {
        expect_sorted_between_guards<std::int8_t>(size, 1);
        expect_sorted_between_guards<std::uint8_t>(size, 2);
        expect_sorted_between_guards<std::int64_t>(size, 4);
    }
    std::array<bool, 500> flags{};
    for (std::size_t i = 0; i < flags.size(); ++i) {
        flags[i] = (i * 7) % 3 == 0;
    }
    hqs::isort(flags.begin(), flags.end());
    EXPECT_TRUE(std::is_sorted(flags.begin(), flags.end()));
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 167);

    std::vector<int> extremes(500);
    for (std::size_t i = 0; i < extremes.size(); ++i) {
        extremes[i] = i % 3 == 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    extremes.front() = std::numeric_limits<int>::max();
    std::vector<int> expected = extremes;
    std::sort(expected.begin(), expected.end());
    hqs::isort(extremes.begin(), extremes.end());
    EXPECT_EQ(extremes, expected);
}

}  // namespace
