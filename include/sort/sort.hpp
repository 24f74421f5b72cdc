// SPDX-License-Identifier: MIT
// In-place sorting of random-access ranges: a stable insertion sort, and a hybrid quicksort that
// partitions around the first element and finishes short ranges with the insertion sort; and the
// selection and partial sort made of the quicksort's partitions.
//
// The sorts come in the shapes of std::ranges::sort: (first, last, comp, proj), where last may be
// a sentinel of another type, and (range, comp, proj); the selection and the partial sort take
// nth or middle after first, as std::ranges::nth_element and std::ranges::partial_sort do. They
// order the elements ascending under comp, looking at each through proj, in place; they allocate
// nothing, return nothing and are constexpr. A range with first >= last (iterators, or a sentinel
// that can be subtracted from first) is left alone.
//
// The sorts use three relations. In the default order, natural_order, they are the elements' own
// <, <= and >= (applied to the projections, if any); an element that has < but not <= or >= gets
// the missing one from <, as a comparator would. With any other comparator they all come from
// comp: x < y is comp(x, y), x <= y is !comp(y, x), x >= y is !comp(x, y). Either way, an order
// that is not consistent (NaN among doubles, a comparator that answers at random) leaves the range
// unsorted, but the sort ends, stays inside the range and keeps every element.
//
// Elements move by swaps, or by moves where nobody can tell the difference (trivially copyable
// values with no swap of their own). On scalars the sorts take vector instructions where the
// processor has them, chosen at run time; every path ends in the same arrangement, bit for bit.
// Define HQS_NO_VECTOR for plain C++ only, or HQS_PRECOMPILED (with the library hqs::precompiled)
// to have the scalars' sorts compiled once there. How each path works is in docs/design.md.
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
// Time: n log n at worst, for every input; linear on input already in order. Input that the first
// element would split badly (in reverse, nearly in order, few distinct values) is finished
// another way; where equivalent elements can be told apart, they may then stand otherwise than the
// documented partitions leave them, which happens only on input that those would make quadratic:
// on shuffled input every partition is the documented one (isort_exact keeps them on every input).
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

// Selection, as std::nth_element: afterwards *nth is the element that would stand there if the
// range were sorted, no element before it is greater and none after it is less. isort's
// partitions, each followed into the side that holds nth only (Hoare's FIND); the leaf that holds
// it is sorted, and where isort would finish a chain another way, so is this. Not stable. Time:
// linear on average and on input in order, n log n at worst. An nth that is last, or outside the
// range, leaves the range alone.
template <std::random_access_iterator Iter, std::sentinel_for<Iter> Sent, typename Comp = natural_order,
          typename Proj = std::identity>
    requires detail::sortable_by<Iter, Comp, Proj>
constexpr void iselect(Iter first, Iter nth, Sent last, Comp comp = {}, Proj proj = {})
{
    detail::select_between(std::move(first), std::move(nth), std::move(last), comp, proj);
}

template <std::ranges::random_access_range Range, typename Comp = natural_order, typename Proj = std::identity>
    requires detail::sortable_by<std::ranges::iterator_t<Range>, Comp, Proj>
constexpr void iselect(Range&& range, std::ranges::iterator_t<Range> nth, Comp comp = {}, Proj proj = {})
{
    detail::select_between(std::ranges::begin(range), std::move(nth), std::ranges::end(range), comp, proj);
}

// Partial sorting, as std::partial_sort: afterwards [first, middle) holds the middle - first
// smallest elements in order, and [middle, last) the others in no particular order. isort's
// partitions, each followed into the sides that reach into the front. Not stable. Time: n + k log k
// on average for a front of k elements, n log n at worst; linear on input in order. A middle
// outside the range leaves it alone; a middle that is last sorts the whole range as isort.
template <std::random_access_iterator Iter, std::sentinel_for<Iter> Sent, typename Comp = natural_order,
          typename Proj = std::identity>
    requires detail::sortable_by<Iter, Comp, Proj>
constexpr void ipartial_sort(Iter first, Iter middle, Sent last, Comp comp = {}, Proj proj = {})
{
    detail::partial_sort_between(std::move(first), std::move(middle), std::move(last), comp, proj);
}

template <std::ranges::random_access_range Range, typename Comp = natural_order, typename Proj = std::identity>
    requires detail::sortable_by<std::ranges::iterator_t<Range>, Comp, Proj>
constexpr void ipartial_sort(Range&& range, std::ranges::iterator_t<Range> middle, Comp comp = {}, Proj proj = {})
{
    detail::partial_sort_between(std::ranges::begin(range), std::move(middle), std::ranges::end(range), comp, proj);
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
