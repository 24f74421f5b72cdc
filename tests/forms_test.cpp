// SPDX-License-Identifier: MIT
// Every form of call of isort and insert_sort, with comparators, projections, sentinels and ranges:
// against std::ranges::sort and std::ranges::stable_sort, with comparators that answer at random,
// through standard views, without copies of the comparator or the projection, and on scalars under
// each name for < and by projection.
#include "call_forms.hpp"
#include "copy_counting.hpp"
#include "inputs.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <ranges>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// The sorts as objects, so that a form of call is written once and made by either of them or by
// std::ranges::sort and std::ranges::stable_sort.
constexpr auto quick = [](auto&&... args) { hqs::isort(std::forward<decltype(args)>(args)...); };
constexpr auto insertion = [](auto&&... args) { hqs::insert_sort(std::forward<decltype(args)>(args)...); };

constexpr record front_guard{0, -1};
constexpr record back_guard{0, -2};

// Every form of call, each with a projection. Each sorts the records of all between its first and
// its last, which stand guard.
const auto forms = std::tuple{
    std::pair{"iterators",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(all.begin() + 1, all.end() - 1, comp, &record::key);
              }},
    std::pair{"sentinel of another type",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(all.begin() + 1, marker_at(all.end() - 1), comp, &record::key);
              }},
    std::pair{"counted iterator and default sentinel",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(std::counted_iterator(all.begin() + 1, std::ssize(all) - 2), std::default_sentinel, comp,
                         &record::key);
              }},
    std::pair{"span",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(std::span(all).subspan(1, all.size() - 2), comp, &record::key);
              }},
    std::pair{"whole deque",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  std::deque<record> inner(all.begin() + 1, all.end() - 1);
                  sorter(inner, comp, &record::key);
                  std::ranges::copy(inner, all.begin() + 1);
              }},
    std::pair{"range of deque iterators",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  std::deque<record> copy(all.begin(), all.end());
                  sorter(range_of(copy.begin() + 1, copy.end() - 1), comp, &record::key);
                  std::ranges::copy(copy, all.begin());
              }},
    std::pair{"reversed range",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(reversed(all.begin() + 1, all.end() - 1), comp, &record::key);
              }},
    std::pair{"lambda projection",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(std::span(all).subspan(1, all.size() - 2), comp,
                         [](const record& r) { return std::to_string(r.key); });
              }},
};

// Records with keys in random order, each key three times; ids are positions.
std::vector<record> records(std::size_t size)
{
    std::vector<record> out;
    for (const int k : keys(size, pattern::random)) {
        out.push_back({k / 3, static_cast<int>(out.size())});
    }
    return out;
}

// Whether all holds the guards at its ends and the records of input between them, in any order.
bool keeps_guards_and_elements(const std::vector<record>& all, const std::vector<record>& input)
{
    if (all.size() != input.size() + 2 || all.front() != front_guard || all.back() != back_guard) {
        return false;
    }
    std::vector<record> inner(all.begin() + 1, all.end() - 1);
    std::ranges::sort(inner, {}, &record::id);
    return inner == input;
}

// Sorts input through form with comp. Each result must keep the guards and every element. If comp
// is an order, isort's result must also be in order (std::ranges::stable_sort through the same form
// leaves it as it is), and insert_sort's must be exactly std::ranges::stable_sort's.
template <typename Form, typename Comp>
void expect_sorted_through(const std::pair<const char*, Form>& form, const std::vector<record>& input, Comp comp,
                           bool is_order)
{
    SCOPED_TRACE(form.first);
    std::vector<record> guarded{front_guard};
    guarded.insert(guarded.end(), input.begin(), input.end());
    guarded.push_back(back_guard);

    std::vector<record> by_isort = guarded;
    form.second(quick, by_isort, comp);
    EXPECT_TRUE(keeps_guards_and_elements(by_isort, input)) << "isort";
    if (is_order) {
        std::vector<record> again = by_isort;
        form.second(std::ranges::stable_sort, again, comp);
        EXPECT_TRUE(again == by_isort) << "isort's result is not in order";
    }

    if (input.size() <= 1000) {
        std::vector<record> by_insertion = guarded;
        form.second(insertion, by_insertion, comp);
        EXPECT_TRUE(keeps_guards_and_elements(by_insertion, input)) << "insert_sort";
        if (is_order) {
            std::vector<record> expected = guarded;
            form.second(std::ranges::stable_sort, expected, comp);
            EXPECT_TRUE(by_insertion == expected) << "insert_sort differs from std::ranges::stable_sort";
        }
    }
}

template <typename Comp>
void expect_sorted_through_every_form(const std::vector<record>& input, Comp comp, bool is_order)
{
    std::apply([&](const auto&... form) { (expect_sorted_through(form, input, comp, is_order), ...); }, forms);
}

constexpr std::array<std::size_t, 9> form_sizes{0, 1, 2, 30, 31, 32, 33, 1000, 20000};

TEST(Forms, SortLikeStdRangesSortAndInsertSortIsStable)
{
    const auto greater_by_hand = [](const auto& a, const auto& b) { return b < a; };
    for (const std::size_t size : form_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::vector<record> input = records(size);
        expect_sorted_through_every_form(input, hqs::natural_order{}, true);
        expect_sorted_through_every_form(input, std::ranges::less{}, true);
        expect_sorted_through_every_form(input, std::greater<>{}, true);
        expect_sorted_through_every_form(input, greater_by_hand, true);
    }
}

// The partition steps past each element it has just swapped, whatever the comparator answers.
TEST(Forms, EndAndKeepEveryElementWhenTheComparatorAnswersAtRandom)
{
    std::minstd_rand engine(7);
    const auto coin = [&engine](const auto&, const auto&) { return (engine() & 1U) != 0; };
    for (const std::size_t size : form_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        expect_sorted_through_every_form(records(size), coin, false);
    }
}

// Where the compiler can compile the standard views (call_forms.hpp).
#ifdef HQS_TEST_STANDARD_VIEWS
TEST(Forms, SortStandardViews)
{
    const std::vector<int> input = keys(1000, pattern::random);
    const auto expect_through = [&](auto view) {
        std::vector<int> actual = input;
        std::vector<int> expected = input;
        hqs::isort(view(actual), std::greater<>{});
        std::ranges::sort(view(expected), std::greater<>{});
        EXPECT_EQ(actual, expected);
        actual = input;
        expected = input;
        hqs::insert_sort(view(actual));
        std::ranges::sort(view(expected));
        EXPECT_EQ(actual, expected);
    };
    expect_through([](std::vector<int>& v) { return v | std::views::reverse; });
    expect_through([](std::vector<int>& v) { return v | std::views::drop(3) | std::views::take(500); });
    expect_through([](std::vector<int>& v) { return std::views::counted(v.begin() + 1, 40); });
}
#endif

// Under a comparator too, elements move only by swaps, and a move-only type will do.
TEST(Forms, MoveElementsOnlyBySwaps)
{
    for (const std::size_t size : {31U, 32U, 1000U}) {
        std::vector<tracked> values = tracked_from(keys(size, pattern::random));
        tracked::moves = 0;
        hqs::isort(values, [](const tracked& a, const tracked& b) { return b < a; });
        EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
        hqs::insert_sort(values.begin(), values.end(), std::greater<>{}, &tracked::id);
        EXPECT_TRUE(std::ranges::is_sorted(values, std::greater<>{}, &tracked::id));
        EXPECT_EQ(tracked::moves, 0) << "size " << size;
    }
}

// Scalars under each comparator, through the range form and the iterator form, against
// std::ranges::sort. A comparator that is not a name for < must not take the ascending fast paths.
template <typename T, typename... Comps>
void expect_scalars_like_std_ranges_sort(const std::vector<T>& input, Comps... comps)
{
    const auto expect_with = [&](auto comp) {
        std::vector<T> expected = input;
        std::ranges::sort(expected, comp);
        std::vector<T> by_isort = input;
        hqs::isort(by_isort, comp);
        EXPECT_EQ(by_isort, expected) << typeid(comp).name();
        if (input.size() <= 1000) {
            std::vector<T> by_insertion = input;
            hqs::insert_sort(by_insertion.begin(), by_insertion.end(), comp);
            EXPECT_EQ(by_insertion, expected) << typeid(comp).name();
        }
    };
    (expect_with(comps), ...);
}

template <typename T>
void expect_scalars_like_std_ranges_sort(const std::vector<T>& input)
{
    expect_scalars_like_std_ranges_sort(input, hqs::natural_order{}, std::less<>{}, std::less<T>{}, std::ranges::less{},
                                        std::greater<>{}, std::ranges::greater{}, [](T a, T b) { return b < a; });
}

TEST(Forms, OrderScalarsLikeStdRangesSort)
{
    static std::array<int, 20000> pool{};
    for (const std::size_t size : form_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::vector<int> input = keys(size, pattern::random);
        std::vector<std::int8_t> int8s;
        std::vector<std::uint64_t> uint64s;
        std::vector<double> doubles;
        std::vector<const int*> pointers;
        for (const int k : input) {
            int8s.push_back(static_cast<std::int8_t>(k));
            uint64s.push_back(std::uint64_t{0x9e3779b97f4a7c15U} * static_cast<std::uint64_t>(k));
            doubles.push_back(k % 2 == 0 ? -k * 0.25 : k * 1e300);
            pointers.push_back(&pool.at(static_cast<std::size_t>(k)));
        }
        expect_scalars_like_std_ranges_sort(input);
        expect_scalars_like_std_ranges_sort(int8s);
        expect_scalars_like_std_ranges_sort(uint64s);
        expect_scalars_like_std_ranges_sort(doubles);
        expect_scalars_like_std_ranges_sort(pointers);
    }
}

using copy_counting::counting_identity;
using copy_counting::counting_less;

// The comparator and projection given to a form are the ones that every comparison uses: a
// function object with state sees all the calls, and one that is costly to copy is never copied.
TEST(Forms, NeverCopyTheComparatorOrTheProjection)
{
    const std::vector<int> input = keys(1000, pattern::random);
    std::vector<int> v;
    const auto expect_no_copies = [&](const char* form) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << form;
        EXPECT_EQ(copy_counting::copies.load(), 0) << form;
        copy_counting::copies = 0;
        v = input;
    };
    v = input;
    hqs::isort(v.begin(), v.end(), counting_less{}, counting_identity{});
    expect_no_copies("isort(first, last, comp, proj)");
    hqs::isort(v.begin(), marker_at(v.end()), counting_less{});
    expect_no_copies("isort(first, sentinel, comp)");
    hqs::isort(v.begin(), v.end(), {}, counting_identity{});
    expect_no_copies("isort(first, last, {}, proj)");
    hqs::isort(v, counting_less{}, counting_identity{});
    expect_no_copies("isort(range, comp, proj)");
    hqs::isort(v, {}, counting_identity{});
    expect_no_copies("isort(range, {}, proj)");
    hqs::insert_sort(v.begin(), v.end(), counting_less{}, counting_identity{});
    expect_no_copies("insert_sort(first, last, comp, proj)");
    hqs::insert_sort(v.begin(), marker_at(v.end()), counting_less{});
    expect_no_copies("insert_sort(first, sentinel, comp)");
    hqs::insert_sort(v.begin(), v.end(), {}, counting_identity{});
    expect_no_copies("insert_sort(first, last, {}, proj)");
    hqs::insert_sort(v, counting_less{}, counting_identity{});
    expect_no_copies("insert_sort(range, comp, proj)");
    hqs::insert_sort(v, {}, counting_identity{});
    expect_no_copies("insert_sort(range, {}, proj)");
}

// A projection on scalars rules out the fast paths, which compare the values themselves: the
// result must be the swapping path's, bit for bit (a deque always takes that path), in the default
// order and under a name for <.
TEST(Forms, OrderScalarsByTheirProjection)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::size_t size : {32U, 1000U}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::vector<int> ints = keys(size, pattern::random);
        std::vector<double> doubles;
        doubles.reserve(ints.size());
        for (const int k : ints) {
            doubles.push_back(k % 9 == 0 ? nan : (k % 4 == 0 ? (k % 8 == 0 ? -0.0 : 0.0) : (k % 10) * 0.5));
        }
        const auto expect_like_swapping_path = [](const auto& input, auto sorter, auto comp) {
            using T = typename std::remove_cvref_t<decltype(input)>::value_type;
            std::vector<T> contiguous = input;
            std::deque<T> swapped(input.begin(), input.end());
            sorter(contiguous, comp, std::negate<>{});
            sorter(swapped, comp, std::negate<>{});
            ASSERT_EQ(contiguous.size(), swapped.size());
            for (std::size_t i = 0; i < contiguous.size(); ++i) {
                if constexpr (std::is_floating_point_v<T>) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(contiguous[i]), std::bit_cast<std::uint64_t>(swapped[i]))
                        << "at position " << i << ", " << typeid(comp).name();
                } else {
                    ASSERT_EQ(contiguous[i], swapped[i]) << "at position " << i << ", " << typeid(comp).name();
                }
            }
        };
        const auto quick_sorter = [](auto& range, auto comp, auto proj) { hqs::isort(range, comp, proj); };
        const auto insertion_sorter = [](auto& range, auto comp, auto proj) { hqs::insert_sort(range, comp, proj); };
        expect_like_swapping_path(ints, quick_sorter, hqs::natural_order{});
        expect_like_swapping_path(ints, quick_sorter, std::less<>{});
        expect_like_swapping_path(ints, insertion_sorter, std::ranges::less{});
        expect_like_swapping_path(doubles, quick_sorter, hqs::natural_order{});
        expect_like_swapping_path(doubles, quick_sorter, std::less<double>{});
        expect_like_swapping_path(doubles, insertion_sorter, hqs::natural_order{});
        std::vector<int> descending = ints;
        hqs::isort(ints, {}, std::negate<>{});
        std::ranges::sort(descending, std::greater<>{});
        EXPECT_EQ(ints, descending);
    }
}

std::vector<std::uint64_t> bits_of(const std::vector<double>& values)
{
    std::vector<std::uint64_t> out;
    out.reserve(values.size());
    for (const double d : values) {
        out.push_back(std::bit_cast<std::uint64_t>(d));
    }
    return out;
}

// With a comparator the sorts see only x < y, and derive <= and >= from it. insert_sort uses < alone,
// so on doubles the standard names for < give exactly the default order's result, NaN and signed
// zeros included. isort also uses <= and >=: without NaN the derived ones equal the built-in ones,
// but x <= NaN is false while !(NaN < x) is true, so with NaN the results may differ, and a name for
// < must then give what any comparator computing x < y gives.
TEST(Forms, StandardNamesForLessOnDoublesGiveWhatTheirRelationsImply)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto less_by_hand = [](double a, double b) { return a < b; };
    for (const std::size_t size : {31U, 32U, 200U, 1000U}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::vector<double> with_nan;
        std::vector<double> without_nan;
        for (const int k : keys(size, pattern::random)) {
            const double value = k % 5 == 0 ? 0.0 : (k % 5 == 1 ? -0.0 : (k % 7 == 2 ? -inf : (k % 10) - 4.5));
            with_nan.push_back(k % 9 == 0 ? nan : value);
            without_nan.push_back(value);
        }
        const auto isort_with = [](std::vector<double> values, auto... comp) {
            hqs::isort(values, comp...);
            return bits_of(values);
        };
        const auto insert_sort_with = [](std::vector<double> values, auto... comp) {
            hqs::insert_sort(values.data(), values.data() + values.size(), comp...);
            return bits_of(values);
        };
        for (const std::vector<double>& input : {with_nan, without_nan}) {
            EXPECT_EQ(insert_sort_with(input, std::less<>{}), insert_sort_with(input));
            EXPECT_EQ(insert_sort_with(input, std::ranges::less{}), insert_sort_with(input));
            EXPECT_EQ(insert_sort_with(input, std::less<double>{}), insert_sort_with(input));
            EXPECT_EQ(isort_with(input, std::less<>{}), isort_with(input, less_by_hand));
            EXPECT_EQ(isort_with(input, std::ranges::less{}), isort_with(input, less_by_hand));
            EXPECT_EQ(isort_with(input, std::less<double>{}), isort_with(input, less_by_hand));
        }
        EXPECT_EQ(isort_with(without_nan, std::less<>{}), isort_with(without_nan));
        if (size > hqs::insert_sort_cutoff) {
            EXPECT_NE(isort_with(with_nan, std::less<>{}), isort_with(with_nan))
                << "the default order must compare with the built-in <= and >=";
        }
    }
}

}  // namespace
