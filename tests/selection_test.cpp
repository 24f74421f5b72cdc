// SPDX-License-Identifier: MIT
// iselect and ipartial_sort: std::nth_element's and std::partial_sort's contracts on every shape,
// form and vector path; the documented partitions, followed into the wanted sides only, where
// equivalent elements can be told apart; n log n comparisons against McIlroy's adversary;
// constexpr; and types that allow only what the concepts promise.
#include "call_forms.hpp"
#include "documented_isort.hpp"
#include "every_path.hpp"
#include "inputs.hpp"
#include "killer_adversary.hpp"
#include "operator_hijackers.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::array patterns{pattern::random,    pattern::few_distinct,     pattern::all_equal,
                              pattern::ascending, pattern::descending,       pattern::organ_pipe,
                              pattern::sawtooth,  pattern::nearly_ascending, pattern::random_tail,
                              pattern::rotated,   pattern::ascending_runs};

// The elements of a range, sorted by the whole of each element: two ranges hold the same elements,
// each as often, where these are the same.
struct whole_element_less {
    bool operator()(const record& a, const record& b) const { return std::pair{a.key, a.id} < std::pair{b.key, b.id}; }
    template <typename T>
    bool operator()(const T& a, const T& b) const
    {
        return a < b;
    }
};

template <typename T>
std::vector<T> elements_of(std::vector<T> values)
{
    std::ranges::sort(values, whole_element_less{});
    return values;
}

// The places that each check selects at, or sorts the front up to: the ends, next to them, a
// hundredth and the middle.
std::vector<std::size_t> places_in(std::size_t n)
{
    std::vector<std::size_t> out;
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, n / 100, n / 2, n - 2, n - 1}) {
        if (at < n) {
            out.push_back(at);
        }
    }
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// An input, sorted by comp, and its elements.
template <typename T>
struct known_input {
    std::vector<T> values;
    std::vector<T> sorted;
    std::vector<T> elements;
};

template <typename T, typename Comp>
known_input<T> know(std::vector<T> values, Comp comp)
{
    std::vector<T> sorted = values;
    std::ranges::sort(sorted, comp);
    std::vector<T> elements = elements_of(values);
    return {std::move(values), std::move(sorted), std::move(elements)};
}

// std::nth_element's contract on `selected`: every element kept, the one at nth equivalent to the
// sorted range's, none before it greater and none after it less.
template <typename T, typename Comp>
void expect_selected(const known_input<T>& input, const std::vector<T>& selected, std::size_t nth, Comp comp)
{
    ASSERT_EQ(elements_of(selected), input.elements) << "nth " << nth;
    const T& at = selected[nth];
    EXPECT_TRUE(!comp(at, input.sorted[nth]) && !comp(input.sorted[nth], at)) << "nth " << nth;
    const auto split = selected.begin() + static_cast<std::ptrdiff_t>(nth);
    EXPECT_TRUE(std::none_of(selected.begin(), split, [&](const T& x) { return comp(at, x); })) << "nth " << nth;
    EXPECT_TRUE(std::none_of(split, selected.end(), [&](const T& x) { return comp(x, at); })) << "nth " << nth;
}

// std::partial_sort's contract: every element kept, the front in order and equivalent, place by
// place, to the sorted range's front, and nothing after it less than its last element.
template <typename T, typename Comp>
void expect_front_sorted(const known_input<T>& input, const std::vector<T>& result, std::size_t middle, Comp comp)
{
    ASSERT_EQ(elements_of(result), input.elements) << "middle " << middle;
    const auto split = static_cast<std::ptrdiff_t>(middle);
    EXPECT_TRUE(std::is_sorted(result.begin(), result.begin() + split, comp)) << "middle " << middle;
    for (std::size_t i = 0; i < middle; ++i) {
        ASSERT_TRUE(!comp(result[i], input.sorted[i]) && !comp(input.sorted[i], result[i]))
            << "middle " << middle << " at " << i;
    }
    if (middle > 0) {
        const T& last_of_front = result[middle - 1];
        EXPECT_TRUE(
            std::none_of(result.begin() + split, result.end(), [&](const T& x) { return comp(x, last_of_front); }))
            << "middle " << middle;
    }
}

// Both contracts, at every place of every size of every shape, for values made from the keys.
template <typename T, typename Comp, typename Proj = std::identity, typename Make>
void expect_contracts(Make make, Comp comp, Proj proj = {})
{
    const auto on = [&](const T& a, const T& b) { return comp(std::invoke(proj, a), std::invoke(proj, b)); };
    for (const pattern p : patterns) {
        for (const std::size_t n : {1U, 2U, 31U, 32U, 33U, 100U, 1000U, 5000U}) {
            std::vector<T> values;
            for (const int k : keys(n, p)) {
                values.push_back(make(k));
            }
            const known_input<T> input = know(std::move(values), on);
            for (const std::size_t at : places_in(n)) {
                SCOPED_TRACE(testing::Message() << name(p) << ", " << n << " elements");
                std::vector<T> selected = input.values;
                hqs::iselect(selected, selected.begin() + static_cast<std::ptrdiff_t>(at), comp, proj);
                expect_selected(input, selected, at, on);
                std::vector<T> front = input.values;
                hqs::ipartial_sort(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(at) + 1, front.end(),
                                   comp, proj);
                expect_front_sorted(input, front, at + 1, on);
            }
        }
    }
}

class SelectionOnEveryPath : public on_every_path {};
INSTANTIATE_TEST_SUITE_P(Paths, SelectionOnEveryPath, every_path(), path_test_name);

// The block path's values in both orders, and records by projection onto their keys (the keys path).
TEST_P(SelectionOnEveryPath, MeetTheStandardContractsOnEveryShape)
{
    const auto as_int = [](int k) { return static_cast<std::int32_t>(k); };
    const auto as_byte = [](int k) { return static_cast<std::int8_t>(k % 256 - 128); };
    const auto as_double = [](int k) { return static_cast<double>(k) / 4.0 - 9.0; };
    const auto as_record = [](int k) { return record{k % 500, k}; };
    expect_contracts<std::int32_t>(as_int, std::ranges::less{});
    expect_contracts<std::int32_t>(as_int, std::greater<>{});
    expect_contracts<std::int8_t>(as_byte, std::ranges::less{});
    expect_contracts<double>(as_double, std::ranges::less{});
    expect_contracts<double>(as_double, std::ranges::greater{});
    expect_contracts<record>(as_record, std::ranges::less{}, &record::key);
}

// The comparisons path: a comparator of the caller's, strings, pairs.
TEST(Selection, MeetTheStandardContractsByComparisons)
{
    expect_contracts<int>([](int k) { return k; }, [](int a, int b) { return a / 3 < b / 3; });
    expect_contracts<std::string>([](int k) { return std::to_string(k % 700); }, std::ranges::less{});
    expect_contracts<std::pair<int, int>>([](int k) { return std::pair{k % 9, -k}; }, std::ranges::greater{});
    expect_contracts<record>(
        [](int k) {
            return record{k % 50, k};
        },
        [](const record& a, const record& b) { return a.key < b.key; });
}

// Through iterators that are not pointers (reverse iterators, a deque's), with an end of another
// type, and with a range of iterators.
TEST(Selection, MeetTheStandardContractsThroughEveryKindOfIterator)
{
    const known_input<int> input = know(keys(5000, pattern::random), std::less<>{});
    const known_input<int> descending = know(input.values, std::greater<>{});
    for (const std::size_t at : places_in(input.values.size())) {
        const auto nth = static_cast<std::ptrdiff_t>(at);
        std::vector<int> reversed = input.values;
        hqs::iselect(reversed.rbegin(), reversed.rbegin() + nth, marker_at(reversed.rend()));
        std::vector<int> seen(reversed.rbegin(), reversed.rend());
        expect_selected(input, seen, at, std::less<>{});

        std::deque<int> deque(input.values.begin(), input.values.end());
        hqs::ipartial_sort(range_of(deque.begin(), deque.end()), deque.begin() + nth + 1, std::greater<>{});
        expect_front_sorted(descending, std::vector<int>(deque.begin(), deque.end()), at + 1, std::greater<>{});
    }
}

// An nth that is last, or a middle that is first, leaves the range as it is; so do places outside
// it. A middle that is last is isort.
TEST(Selection, EmptyPlacesLeaveTheRangeAndTheWholeFrontIsIsort)
{
    const std::vector<int> input = keys(1000, pattern::random);
    std::vector<int> values = input;
    hqs::iselect(values, values.end());
    hqs::ipartial_sort(values, values.begin());
    hqs::iselect(values.begin() + 10, values.begin(), values.begin() + 20);
    hqs::ipartial_sort(values.begin(), values.begin() + 30, values.begin() + 20);
    hqs::iselect(values.begin(), values.begin() + 5, values.begin());
    EXPECT_EQ(values, input);

    std::vector<tracked> whole = tracked_from(keys(1000, pattern::few_distinct));
    std::vector<tracked> sorted = tracked_from(keys(1000, pattern::few_distinct));
    hqs::ipartial_sort(whole, whole.end());
    hqs::isort(sorted);
    EXPECT_EQ(whole, sorted);
}

// Where equivalent elements can be told apart, shuffled input meets the documented partitions,
// each followed only into the sides that hold a wanted place, and the documented leaves: the same
// arrangement, by the same number of swaps, as the plain transcription.
TEST(Selection, ShuffledInputTakesTheDocumentedPartitionsAndSwaps)
{
    std::vector<int> twice = keys(20000, pattern::random);
    for (int& k : twice) {
        k /= 2;
    }
    for (const std::size_t n : {33U, 1000U, 20000U}) {
        const std::vector<int> input(twice.begin(), twice.begin() + static_cast<std::ptrdiff_t>(n));
        for (const std::size_t at : places_in(n)) {
            const auto to = static_cast<std::ptrdiff_t>(at);
            for (const bool select : {true, false}) {
                SCOPED_TRACE(testing::Message() << n << " elements, " << (select ? "nth " : "middle ") << at + 1);
                std::vector<tracked> expected = tracked_from(input);
                const long swaps = sort_places_as_documented(expected, select ? to : 0, to + 1, std::less<>{},
                                                             std::less_equal<>{}, std::greater_equal<>{});
                std::vector<tracked> values = tracked_from(input);
                tracked::swaps = 0;
                if (select) {
                    hqs::iselect(values, values.begin() + to);
                } else {
                    hqs::ipartial_sort(values, values.begin() + to + 1);
                }
                EXPECT_EQ(values, expected);
                EXPECT_EQ(tracked::swaps, swaps);
            }
        }
    }
}

// Doubles with zeros of both signs, shuffled: the block path keeps the documented arrangement bit
// for bit on every vector path.
TEST_P(SelectionOnEveryPath, SignedZerosKeepTheDocumentedArrangement)
{
    // Each value twice, and among them one zero of each sign.
    std::vector<double> input;
    for (const int k : keys(5000, pattern::random)) {
        const int half = k / 2;
        input.push_back(k == 0 ? -0.0 : static_cast<double>(half));
    }
    for (const std::size_t at : places_in(input.size())) {
        const auto to = static_cast<std::ptrdiff_t>(at);
        std::vector<double> expected = input;
        sort_places_as_documented(expected, to, to + 1, std::less<>{}, std::less_equal<>{}, std::greater_equal<>{});
        std::vector<double> values = input;
        hqs::iselect(values, values.begin() + to);
        EXPECT_EQ(std::memcmp(values.data(), expected.data(), values.size() * sizeof(double)), 0) << "nth " << at;
    }
}

TEST(Selection, TheKillerAdversaryTakesNLogNComparisons)
{
    for (const int n : {1000, 100000}) {
        for (const bool select : {true, false}) {
            killer_adversary adversary(n);
            std::vector<int> items(static_cast<std::size_t>(n));
            std::iota(items.begin(), items.end(), 0);
            const auto less = [&adversary](int x, int y) { return adversary.less(x, y); };
            const auto middle = items.begin() + n / 2;
            if (select) {
                hqs::iselect(items, middle, less);
            } else {
                hqs::ipartial_sort(items, middle, less);
            }
            const auto value = [&](int x) { return adversary.value[static_cast<std::size_t>(x)]; };
            const int at = value(*middle);
            EXPECT_TRUE(std::all_of(items.begin(), middle, [&](int x) { return value(x) <= at; }));
            EXPECT_TRUE(std::all_of(middle, items.end(), [&](int x) { return value(x) >= at; }));
            EXPECT_LT(static_cast<double>(adversary.comparisons), 4.0 * n * std::log2(n)) << n;
        }
    }
}

// Types that delete unary &, ",", && and ||, through iterators that delete them too.
template <typename T>
void expect_selected_through_hijackers()
{
    const std::vector<int> input = keys(3000, pattern::few_distinct);
    std::vector<T> values(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        values[i].key = input[i];
        values[i].id = static_cast<int>(i);
    }
    using iterator = hijacking_iterator<T, std::random_access_iterator_tag>;
    const iterator first(values.data());
    const iterator last(values.data() + values.size());
    hqs::iselect(first, first + 1500, last);
    const int at = values[1500].key;
    EXPECT_TRUE(std::all_of(values.begin(), values.begin() + 1500, [&](const T& x) { return x.key <= at; }));
    EXPECT_TRUE(std::all_of(values.begin() + 1500, values.end(), [&](const T& x) { return x.key >= at; }));
    hqs::ipartial_sort(first, first + 100, last, std::less<>{});
    EXPECT_TRUE(
        std::is_sorted(values.begin(), values.begin() + 100, [](const T& a, const T& b) { return a.key < b.key; }));
}

TEST(Selection, TypesThatHijackOperatorsGetOnlyWhatTheConceptsPromise)
{
    expect_selected_through_hijackers<hijacker>();
    expect_selected_through_hijackers<swapping_hijacker>();
    expect_selected_through_hijackers<dear_hijacker>();
}

// Both are constexpr, through the block path's plain layer and by comparisons.
constexpr bool selects_at_compile_time()
{
    std::array<int, 100> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>((i * 37U) % 100U);
    }
    hqs::iselect(values, values.begin() + 40);
    const bool selected = values[40] == 40;
    hqs::ipartial_sort(values, values.begin() + 60, std::greater<>{});
    bool front = true;
    for (std::size_t i = 0; i < 60; ++i) {
        front = front && values[i] == static_cast<int>(99 - i);
    }
    return selected && front;
}
static_assert(selects_at_compile_time());

}  // namespace
