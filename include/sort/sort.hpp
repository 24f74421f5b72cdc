// SPDX-License-Identifier: MIT
// In-place sorting of random-access ranges: a stable insertion sort, and a hybrid quicksort that
// partitions around the first element and finishes short ranges with the insertion sort.
//
// Both templates come in the shapes of std::ranges::sort: (first, last, comp, proj), where last may
// be a sentinel of another type, and (range, comp, proj). They sort into ascending order under
// comp, looking at each element through proj, in place; they allocate nothing, move elements only
// by swapping two of them, return nothing and are constexpr. A range with first >= last (iterators,
// or a sentinel that can be subtracted from first) is left alone.
//
// The sorts use three relations. In the default order, natural_order, they are the elements' own
// <, <= and >= (applied to the projections, if any); an element that has < but not <= or >= gets
// the missing one from <, as a comparator would. With any other comparator they all come from
// comp: x < y is comp(x, y), x <= y is !comp(y, x), x >= y is !comp(x, y). Either way, an order
// that is not consistent (NaN among doubles, a comparator that answers at random) leaves the range
// unsorted, but the sort ends, stays inside the range and keeps every element.
//
// Where nobody can tell the difference, the work is done another way: on a contiguous range of
// scalars (integers, floating point, pointers), whose swaps cannot be observed, insert_sort shifts
// values along instead of swapping neighbours; isort on contiguous integers, float, double,
// enumerations and (in the default order) pointers finds the misplaced elements in blocks and moves
// them (detail/blocks.hpp), with the widest vector instructions the processor has among SSE2, AVX2
// and AVX-512, chosen at run time (detail/dispatch.hpp; define HQS_NO_VECTOR for plain C++ only,
// or HQS_PRECOMPILED, with the library hqs::precompiled, to have the scalars' sorts compiled once
// there and this header compiled without the vector layers: detail/precompiled.hpp).
// It sorts integer leaves with sorting networks, in vector registers where it has AVX2; float and
// double leaves with a network too where that gives insertion's arrangement (no NaN; signed zeros
// in their order), else by shifting insertion, as it sorts the other leaves. Each insertion, each
// leaf and each partition ends in the arrangement that the swaps give, bit for bit, NaN and signed
// zeros included, and integers sort to one arrangement whatever sorts them, so the result is the
// same too. Those paths compare with the built-in operators, so they are taken only in the default
// order and under the standard library's names for the built-in < (see
// detail::compares_values_with_less), never with a projection. Under the names for the built-in >
// (std::greater<>, std::greater<T>, std::ranges::greater), integers, float, double and scoped
// enumerations are turned into their mirror images (~x, -x), which stand to each other under < as
// the values do under >, sorted on the same path, and turned back: every partition and leaf is the
// one the documented sort under > makes, bit for bit.
// Every other element type is partitioned in blocks too, by comp's own calls (partition_in_blocks_by):
// by the documented swaps, or by moves where the elements are trivially copyable and have no swap
// of their own, so that nothing can tell; with a projection onto an arithmetic key, in the default
// order or under a name for <, the keys are gathered and compared by the vector scans above, and
// leaves of records by small integer keys are sorted as (key, position) pairs by the networks.
// Where values are dear to compare (strings, anything not trivially copyable), a leaf finds each
// element's place by binary search, which under a strict weak order is where the neighbour swaps
// stop, and then makes the same swaps.
// Input in order, and badly split ranges, are described in detail/shapes.hpp.
// The machinery is in detail/, one concern a file (see docs/design.md); this header holds the
// forms, their contracts and what they ask of the caller's types.
#ifndef HQS_SORT_HPP
#define HQS_SORT_HPP

#include <sort/detail/config.hpp>
#if HQS_DETAIL_HAVE_CXX20

#include <sort/detail/loop.hpp>

#include <concepts>
#include <functional>
#include <iterator>
#include <ranges>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD {

// The default order: the sorts compare elements, or their projections, with their own <, <= and
// >=, so that these three need not agree with one another as a comparator's derived relations do;
// where an element lacks <= or >=, that one is derived from < (x <= y as !(y < x), x >= y as
// !(x < y)). Called as a comparator, it is x < y, so it can be handed to any algorithm that takes one.
// clang-format off
struct natural_order {
    template <typename T, typename U>
        requires requires(T&& x, U&& y) {
            { std::forward<T>(x) < std::forward<U>(y) } -> std::convertible_to<bool>;
        }
    constexpr bool operator()(T&& x, U&& y) const
    {
        return static_cast<bool>(std::forward<T>(x) < std::forward<U>(y));
    }
};
// clang-format on

// Iterators whose elements the sorts can order in place in the default order: random access,
// writable elements that can be swapped, and x < y between the elements as proj shows them.
// (clang-format 14 mangles concept definitions.)
// clang-format off
template <typename Iter, typename Proj = std::identity>
concept sortable_iterator = std::random_access_iterator<Iter> && std::indirectly_swappable<Iter> &&
                            requires(const Iter a, const Iter b, Proj& proj) {
                                { std::invoke(proj, *a) < std::invoke(proj, *b) } -> std::convertible_to<bool>;
                            };
// clang-format on

namespace detail {

// std::projected<Iter, Proj> as a class nested in a template, so that argument-dependent lookup on
// it does not look into the classes of Iter's value type (that could instantiate a class template
// that cannot be completed); the standard's own is made so in C++23 (P2538).
template <typename Iter, typename Proj>
struct projected_of {
    struct type {
        using value_type = std::remove_cvref_t<std::indirect_result_t<Proj&, Iter>>;
        using difference_type = std::iter_difference_t<Iter>;
        std::indirect_result_t<Proj&, Iter> operator*() const;  // never defined: only looked at
    };
};

// What the sorts need of Iter, comp and proj: the default order needs the three comparisons; any
// other comparator must be a strict weak order on the projections, as std::ranges::sort asks
// (std::sortable, with the projection above).
// clang-format off
template <typename Iter, typename Comp, typename Proj>
concept sortable_by = (std::same_as<Comp, natural_order> && sortable_iterator<Iter, Proj>) ||
                      (!std::same_as<Comp, natural_order> && std::random_access_iterator<Iter> &&
                       std::permutable<Iter> && std::indirectly_readable<Iter> &&
                       std::indirectly_regular_unary_invocable<Proj, Iter> &&
                       std::indirect_strict_weak_order<Comp, typename projected_of<Iter, Proj>::type>);
// clang-format on

}  // namespace detail

// Insertion sort by neighbour swaps: each element moves down while it is less than the one before it.
// Stable: equal elements never swap. Uses x < y only. Time: linear on ascending input, quadratic on
// average and at worst; meant for short or nearly sorted ranges. With a sentinel that cannot be
// subtracted from an iterator, last is first found by stepping from first.
template <std::random_access_iterator Iter, std::sentinel_for<Iter> Sent, typename Comp = natural_order,
          typename Proj = std::identity>
    requires detail::sortable_by<Iter, Comp, Proj>
constexpr void insert_sort(Iter first, Sent last, Comp comp = {}, Proj proj = {})
{
    detail::insert_sort_between(std::move(first), std::move(last), comp, proj);
}

template <std::ranges::random_access_range Range, typename Comp = natural_order, typename Proj = std::identity>
    requires detail::sortable_by<std::ranges::iterator_t<Range>, Comp, Proj>
constexpr void insert_sort(Range&& range, Comp comp = {}, Proj proj = {})
{
    detail::insert_sort_between(std::ranges::begin(range), std::ranges::end(range), comp, proj);
}

// Quicksort with the first element as pivot. The pivot travels by swaps while the range is scanned
// from both ends; then it stands in its final place, and the two sides are sorted apart: the
// smaller one by a recursive call, the larger one by the same loop, so the recursion is at most
// log2(n) deep for every input. Ranges of at most insert_sort_cutoff elements go to insert_sort.
// Not stable. Uses x < y, x <= y and x >= y (see natural_order for an element with < alone).
// Time: n log n at worst, for every input; linear on input already in order (no element less than
// one before it), where a partition leaves its pivot in front of a rest in order and the sort stops,
// since nothing would move again. With the first element as pivot, input nearly in order, in
// reverse or with few distinct values splits off little more than the pivot at each level; a chain
// of ranges that keeps splitting badly is finished with median pivots, heapsort at worst
// (detail/shapes.hpp). Where the arrangement is the same whatever sorts the range (contiguous
// integers, enumerations, pointers, and float and double without NaN or zeros of both signs, in the
// orders of the faster paths; strings, string views, and pairs, tuples and arrays of such values or
// of integers, enumerations and pointers, in their own order or under a standard name of < or >)
// nobody can tell; elsewhere equivalent elements may then stand otherwise than the documented
// partitions leave them, which happens only on input that those would make quadratic: on shuffled
// input every partition is the documented one (isort_exact keeps them on every input).
template <std::random_access_iterator Iter, std::sentinel_for<Iter> Sent, typename Comp = natural_order,
          typename Proj = std::identity>
    requires detail::sortable_by<Iter, Comp, Proj>
constexpr void isort(Iter first, Sent last, Comp comp = {}, Proj proj = {})
{
    detail::isort_between(std::move(first), std::move(last), comp, proj);
}

template <std::ranges::random_access_range Range, typename Comp = natural_order, typename Proj = std::identity>
    requires detail::sortable_by<std::ranges::iterator_t<Range>, Comp, Proj>
constexpr void isort(Range&& range, Comp comp = {}, Proj proj = {})
{
    detail::isort_between(std::ranges::begin(range), std::ranges::end(range), comp, proj);
}

// isort as documented on every input: the same loop, with the split rules that never fire, so
// that every partition is the documented one and equivalent elements stand where its swaps leave
// them, whatever the input. Not stable. Time: as isort on shuffled input and on input in order;
// quadratic where the first element keeps splitting ranges badly (input in reverse or nearly in
// order, few distinct values), which isort finishes another way.
template <std::random_access_iterator Iter, std::sentinel_for<Iter> Sent, typename Comp = natural_order,
          typename Proj = std::identity>
    requires detail::sortable_by<Iter, Comp, Proj>
constexpr void isort_exact(Iter first, Sent last, Comp comp = {}, Proj proj = {})
{
    detail::isort_between<detail::exact_split_rules>(std::move(first), std::move(last), comp, proj);
}

template <std::ranges::random_access_range Range, typename Comp = natural_order, typename Proj = std::identity>
    requires detail::sortable_by<std::ranges::iterator_t<Range>, Comp, Proj>
constexpr void isort_exact(Range&& range, Comp comp = {}, Proj proj = {})
{
    detail::isort_between<detail::exact_split_rules>(std::ranges::begin(range), std::ranges::end(range), comp, proj);
}

namespace detail {

// Whether <sort/parallel.hpp> has given isort a form for a first argument of type P: it does so for
// the execution policies.
template <typename P>
struct policy_form : std::false_type {
};

template <typename T>
inline constexpr bool always_false = false;

}  // namespace detail

// isort with an execution policy in front, where <sort/parallel.hpp> is not included: a call that
// no form above takes, stopped here with one message that names the header, rather than with a
// page of failed constraints. Only a first argument that is an object of class type, neither range
// nor iterator, followed by a range or an iterator, comes here.
// clang-format off
template <typename Policy, typename First, typename... Rest>
    requires std::is_class_v<std::remove_cvref_t<Policy>> && (!std::ranges::range<Policy>) &&
             (!std::input_or_output_iterator<std::remove_cvref_t<Policy>>) &&
             (!detail::policy_form<std::remove_cvref_t<Policy>>::value) &&
             (std::ranges::range<First> || std::input_or_output_iterator<std::remove_cvref_t<First>>)
void isort(Policy&& /*policy*/, First&& /*first*/, Rest&&... /*rest*/)
{
    static_assert(detail::always_false<Policy>, "hqs::isort with an execution policy needs #include <sort/parallel.hpp>");
}
    // clang-format on

}  // namespace hqs::inline HQS_DETAIL_BUILD

#endif  // HQS_DETAIL_HAVE_CXX20
#endif  // HQS_SORT_HPP
