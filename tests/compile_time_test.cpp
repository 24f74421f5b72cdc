// SPDX-License-Identifier: MIT
// The sorts at compile time: every form in a constant expression, and which calls their
// constraints accept. Every check is a static_assert, so building this file runs them.
#include "call_forms.hpp"
#include "inputs.hpp"

#include <sort/sort.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <list>
#include <ranges>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// Two constexpr functions fill arrays with known patterns, sort them with hqs::isort and
// hqs::insert_sort and return whether the results are in order; a false result, or an operation
// that a constant expression forbids, stops the build. The rest sorts nothing: three concepts ask
// whether both sorts can be called with given types, and the assertions state the expected
// answers. Since a concept needs both calls to be valid, a negated assertion holds as soon as one
// of the sorts refuses. The probe types supply elements and comparators whose operators are
// missing or unusable.
constexpr bool sorts_in_a_constant_expression()
{
    std::array<int, 100> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // 37 and 100 share no factor, so this gives 0 to 99 once each, starting 0, 37, 74, 11;
        // once sorted, slot i must hold exactly i.
        values[i] = static_cast<int>((i * 37) % values.size());
    }
    // Each digit appears twice, so insert_sort meets equal elements as well.
    std::array<int, 20> few{9, 3, 7, 1, 3, 0, 5, 8, 2, 6, 4, 9, 1, 7, 2, 8, 0, 6, 5, 4};
    hqs::isort(values.begin(), values.end());
    hqs::insert_sort(few.begin(), few.end());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] != static_cast<int>(i)) {
            return false;
        }
    }
    return std::is_sorted(few.begin(), few.end());
}
static_assert(sorts_in_a_constant_expression());

// Every form, with comparators and projections, in a constant expression; on 40 records, so that
// isort partitions before it hands over to insert_sort.
constexpr bool sorts_every_form_in_a_constant_expression()
{
    const auto make = [] {
        std::array<record, 40> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Keys run 0, 7, 4, 1 and repeat every ten records, so each key occurs four times, and
            // id keeps the starting position.
            out[i] = {static_cast<int>((i * 7) % 10), static_cast<int>(i)};
        }
        return out;
    };
    const auto by_key = [](const std::array<record, 40>& a) { return std::ranges::is_sorted(a, {}, &record::key); };
    // With ids below 100, this number rises only if equal keys keep their starting order: records
    // 0 and 10 share key 0 and must give 0, then 10. Only insert_sort is held to this; isort is
    // checked by key alone.
    const auto stable = [](const std::array<record, 40>& a) {
        return std::ranges::is_sorted(a, {}, [](const record& r) { return r.key * 100 + r.id; });
    };
    // Descending order of the negated key is ascending order of the key, so the same two checks
    // serve the calls that pass greater.
    const auto negated = [](const record& r) { return -r.key; };

    std::array<record, 40> a = make();
    hqs::isort(a, {}, &record::key);
    bool ok = by_key(a);
    // Without a fresh copy the next call would start from records already in order and prove
    // little.
    a = make();
    hqs::isort(a.begin(), marker_at(a.end()), std::greater<>{}, negated);
    ok = ok && by_key(a);
    a = make();
    // The sentinel holds no position: the range ends when the iterator's count reaches zero, so 40
    // must match the array's size.
    hqs::isort(std::counted_iterator(a.begin(), 40), std::default_sentinel, std::ranges::less{}, &record::key);
    ok = ok && by_key(a);
    a = make();
    // By negated key the reversed range runs from key 9 down to 0, so the array read forwards is
    // ascending.
    hqs::isort(reversed(a.begin(), a.end()), {}, negated);
    ok = ok && by_key(a);

    a = make();
    hqs::insert_sort(a, {}, &record::key);
    ok = ok && stable(a);
    a = make();
    hqs::insert_sort(a.begin(), marker_at(a.end()), std::ranges::greater{}, negated);
    ok = ok && stable(a);

    std::array<int, 40> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>((i * 17) % values.size());
    }
    // This leaves the values descending, so each of the next two calls starts from the exact
    // reverse of the order it must produce.
    hqs::isort(values, std::greater<>{});
    ok = ok && std::ranges::is_sorted(values, std::greater<>{});
    hqs::isort(values.begin(), values.end(), std::less<int>{});
    ok = ok && std::ranges::is_sorted(values);
    hqs::insert_sort(values, std::ranges::greater{});
    return ok && std::ranges::is_sorted(values, std::greater<>{});
}
static_assert(sorts_every_form_in_a_constant_expression());

}  // namespace

// Element types for the constraints to judge. Their operators are declared only: the constraints
// look at them, and nothing calls them.
namespace probe {
struct unordered {
    int value;
};
struct less_only {
    int value;
    friend bool operator<(less_only, less_only);
};
// These comparisons compile but yield void, so checking merely that the operators exist would not
// rule this type out.
struct not_boolean {
    friend void operator<(not_boolean, not_boolean);
    friend void operator<=(not_boolean, not_boolean);
    friend void operator>=(not_boolean, not_boolean);
};
struct keyed {
    unordered key;
};
struct returns_void {
    void operator()(int, int) const;
};
struct takes_strings {
    bool operator()(const std::string&, const std::string&) const;
};
}  // namespace probe

namespace {

// clang-format off
template <typename Iter>
concept can_sort = requires(Iter it) {
    // Iter is a template parameter, so a call that the constraints refuse makes the concept false
    // instead of stopping the build.
    hqs::isort(it, it);
    hqs::insert_sort(it, it);
};
// clang-format on

static_assert(can_sort<int*>);
static_assert(can_sort<std::deque<std::string>::iterator>);
static_assert(can_sort<std::vector<tracked>::reverse_iterator>);
static_assert(!can_sort<std::list<int>::iterator>, "needs random access");
static_assert(!can_sort<const int*>, "needs writable elements");
static_assert(!can_sort<std::vector<int>::const_iterator>, "needs writable elements");
static_assert(!can_sort<probe::unordered*>, "needs <");
static_assert(can_sort<probe::less_only*>, "< alone will do");
static_assert(!can_sort<probe::not_boolean*>, "needs results that convert to bool");

// clang-format off
template <typename Range, typename Comp = hqs::natural_order, typename Proj = std::identity>
concept can_sort_range = requires(Range&& range, Comp comp, Proj proj) {
    // A named parameter is an lvalue whatever Range is, so the check for std::span<int> passes an
    // lvalue span, not a temporary.
    hqs::isort(range, comp, proj);
    hqs::insert_sort(range, comp, proj);
};
template <typename Iter, typename Sent, typename Comp = hqs::natural_order, typename Proj = std::identity>
concept can_sort_between = requires(Iter first, Sent last, Comp comp, Proj proj) {
    hqs::isort(first, last, comp, proj);
    hqs::insert_sort(first, last, comp, proj);
};
// clang-format on

using int_vector = std::vector<int>;
using key_of_record = int record::*;

static_assert(can_sort_range<int_vector&>);
static_assert(can_sort_range<std::array<int, 3>&, std::greater<>>);
static_assert(can_sort_range<int (&)[3], std::less<int>>);
static_assert(can_sort_range<std::span<int>, std::ranges::greater>);
static_assert(can_sort_range<std::deque<std::string>&, std::ranges::less>);
static_assert(can_sort_range<between<std::deque<int>::reverse_iterator>>);
static_assert(can_sort_range<std::vector<tracked>&>, "the default order needs no copies, nor ==");
static_assert(can_sort_range<std::vector<record>&, hqs::natural_order, key_of_record>);
static_assert(can_sort_range<std::vector<record>&, std::greater<>, key_of_record>);
static_assert(!can_sort_range<std::vector<record>&>, "records have no <");
static_assert(!can_sort_range<std::vector<record>&, std::less<>>, "records have no <");
static_assert(!can_sort_range<const int_vector&, std::less<>>, "needs writable elements");
static_assert(!can_sort_range<std::list<int>&, std::less<>>, "needs random access");
static_assert(!can_sort_range<int_vector&, probe::returns_void>, "needs a comparator that answers");
static_assert(!can_sort_range<int_vector&, probe::takes_strings>, "needs a comparator of the elements");
static_assert(!can_sort_range<int_vector&, std::less<>, key_of_record>, "needs a projection of the elements");
// The projection itself applies to the elements; it is the missing < on its result that rules the
// call out.
static_assert(!can_sort_range<std::vector<probe::keyed>&, hqs::natural_order, probe::unordered probe::keyed::*>,
              "needs < between the projections");

#ifdef HQS_TEST_STANDARD_VIEWS
// Reversing an lvalue vector gives a view that refers to it, so the elements stay writable.
static_assert(can_sort_range<decltype(std::views::reverse(std::declval<int_vector&>()))>);
// Access is random here, but iota computes its values, which leaves no element to assign to.
static_assert(!can_sort_range<decltype(std::views::iota(0, 3))>, "needs writable elements");
#endif

static_assert(can_sort_between<int*, end_marker<int*>>);
static_assert(can_sort_between<std::counted_iterator<int*>, std::default_sentinel_t, std::greater<>>);
// Only the first iterator has to give write access; a const_iterator can still mark the end.
static_assert(can_sort_between<int_vector::iterator, int_vector::const_iterator, std::ranges::less>);
static_assert(!can_sort_between<int*, long*>, "needs a sentinel for the iterator");
static_assert(!can_sort_between<int*, int*, probe::returns_void>, "needs a comparator that answers");
static_assert(!can_sort_between<int*, int*, probe::takes_strings>, "needs a comparator of the elements");

}  // namespace
