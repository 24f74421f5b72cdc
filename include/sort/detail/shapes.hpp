// SPDX-License-Identifier: MIT
// The fallback's steps, for chains of ranges that the split rules (split_rules.hpp) find badly
// split, and the settling of runs equal to a bound. Part of <sort/sort.hpp>; include that header
// instead.
//
// Each comes twice at most: on values (pointers to scalars, compared with the built-in operators),
// and by comparisons (any element type, through comp and proj, by swaps), where the two differ in
// what they may do: values sort to one arrangement, so the fallback may move them any way; by
// comparisons, it moves elements only by swaps.
#ifndef HQS_DETAIL_SHAPES_HPP
#define HQS_DETAIL_SHAPES_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/split_rules.hpp>
#include <sort/detail/tuning.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <ranges>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Whether x and y are the same value: for floating point, the same bits (-0.0 == +0.0, yet they
// differ, and so would any sort that swapped them).
template <typename T>
constexpr bool same_value(T x, T y)
{
    if constexpr (std::floating_point<T>) {
        using bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        return std::bit_cast<bits>(x) == std::bit_cast<bits>(y);
    } else {
        return x == y;
    }
}

// The first value in [first, last) of scalars at which breaks(next, before) holds, or last: the end
// of the run at the front. The first pair is looked at alone, so that shuffled input costs one
// comparison; past it, the pairs are looked at in groups of a fixed size, whose answers are or-ed
// as integers, which compilers turn into vector code at -O2 as well; the group that breaks is
// looked at again, pair by pair.
template <typename T, typename Breaks>
constexpr T* end_of_run(T* first, T* last, const Breaks& breaks)
{
    if (last - first < 2) {
        return last;
    }
    if (breaks(first[1], first[0])) {
        return first + 1;
    }
    constexpr std::ptrdiff_t group = 64 / sizeof(T);
    T* at = first + 1;
    for (; last - at > group; at += group) {
        int broken = 0;
        for (std::ptrdiff_t i = 0; i < group; ++i) {
            broken |= breaks(at[i + 1], at[i]) ? 1 : 0;
        }
        if (broken != 0) {
            break;
        }
    }
    return std::is_sorted_until(at, last, breaks);
}

// The first value in [first, last) of scalars that is less than the one before it by the scans'
// x >= y, or last: the end of the run in order at the front.
template <typename T>
constexpr T* end_of_order(T* first, T* last)
{
    return detail::end_of_run(first, last, [](T next, T before) { return !(next >= before); });
}

// Whether the documented sort would move nothing in [first, last): no element is less than one
// before it, by the scans' x >= y. The built-in >= is false for NaN, so a range with NaN never
// passes, whichever relations the sort uses, and without NaN both relations agree and order the
// values transitively: every element is then >= all before it, so no scan stops and no insertion
// moves.
template <typename T>
constexpr bool values_in_order(T* first, T* last)
{
    return detail::end_of_order(first, last) == last;
}

// Whether [first, last) runs down, each value below the one before it or the same value, so that
// reversing it sorts it into the one arrangement. NaN is below nothing, so a range with NaN passes
// only if it is all one NaN, which reversing leaves as it is; zeros of both signs would stand next
// to each other, and do not pass.
template <typename T>
constexpr bool values_in_reverse(const T* first, const T* last)
{
    return detail::end_of_run(first, last, [](T next, T before) {
               return !(before > next || detail::same_value(before, next));
           }) == last;
}

// The kinds of value in [first, last) of floating point that another correct sort could arrange
// another way: NaN, and zeros of each sign. The values are looked at as integers (NaN is above
// infinity once the sign is cleared), their kinds or-ed as bits of one integer, in groups of a fixed
// size, which takes half the time of a branch per kind.
namespace arrangement_kind {
inline constexpr unsigned nan = 1;
inline constexpr unsigned negative_zero = 2;
inline constexpr unsigned positive_zero = 4;
}  // namespace arrangement_kind

// The kind of one float or double.
template <typename T>
constexpr unsigned arrangement_kind_of(T x)
{
    using bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    constexpr bits sign = bits{1} << (8 * sizeof(T) - 1);
    constexpr bits infinity = std::bit_cast<bits>(std::numeric_limits<T>::infinity());
    const bits b = std::bit_cast<bits>(x);
    return ((b & ~sign) > infinity ? arrangement_kind::nan : 0U) | (b == sign ? arrangement_kind::negative_zero : 0U) |
           (b == 0 ? arrangement_kind::positive_zero : 0U);
}

template <typename T>
constexpr unsigned arrangement_kinds(const T* first, const T* last)
{
    constexpr std::ptrdiff_t group = 64 / sizeof(T);
    unsigned found = 0;
    for (; last - first >= group; first += group) {
        for (std::ptrdiff_t i = 0; i < group; ++i) {
            found |= detail::arrangement_kind_of(first[i]);
        }
    }
    for (; first != last; ++first) {
        found |= detail::arrangement_kind_of(*first);
    }
    return found;
}

// Whether values of those kinds sort to one arrangement: no NaN, and not zeros of both signs.
constexpr bool one_arrangement_of(unsigned kinds)
{
    constexpr unsigned both_zeros = arrangement_kind::negative_zero | arrangement_kind::positive_zero;
    return (kinds & arrangement_kind::nan) == 0 && (kinds & both_zeros) != both_zeros;
}

// Whether [first, last) sorts to one arrangement by every correct sort. Values other than floating
// point always do.
template <typename T>
constexpr bool has_one_arrangement(const T* first, const T* last)
{
    if constexpr (std::floating_point<T>) {
        return detail::one_arrangement_of(detail::arrangement_kinds(first, last));
    } else {
        return true;
    }
}

// The same for any iterator, of the keys that proj shows. long double, whose padding its bits
// cannot be compared with, is taken as holding both zeros at any zero.
template <typename Iter, typename Proj>
constexpr bool projects_to_one_arrangement(Iter first, Iter last, Proj& proj)
{
    using key = std::remove_cvref_t<std::indirect_result_t<Proj&, Iter>>;
    if constexpr (std::floating_point<key>) {
        unsigned found = 0;
        for (Iter at = first; at != last; ++at) {
            const key x = std::invoke(proj, *at);
            if constexpr (std::same_as<key, float> || std::same_as<key, double>) {
                found |= detail::arrangement_kind_of(x);
            } else {
                const bool nan = x != x;  // NOLINT(misc-redundant-expression): true for NaN alone, and constexpr
                found |= (nan ? arrangement_kind::nan : 0U) |
                         (x == key{0} ? arrangement_kind::negative_zero | arrangement_kind::positive_zero : 0U);
            }
        }
        return detail::one_arrangement_of(found);
    } else {
        return true;
    }
}

// std::reverse, but with the standard swap itself: the algorithms that look for a swap of the
// caller's by argument-dependent lookup (std::reverse, std::iter_swap, and std::ranges' algorithms
// through std::projected, up to C++23) look into the classes that a pointer's pointee type names.
template <typename T>
constexpr void reverse_values(T* first, T* last)
{
    // In groups of a fixed size from each end, which compilers turn into vector code at -O2.
    constexpr std::ptrdiff_t group = 64 / sizeof(T);
    for (; last - first >= 2 * group; first += group, last -= group) {
        for (std::ptrdiff_t i = 0; i < group; ++i) {
            std::swap(first[i], last[-1 - i]);
        }
    }
    while (first < last - 1) {
        --last;
        std::swap(*first, *last);
        ++first;
    }
}

// Where the medians take their nine samples of a range of `size` elements, at least 128: one at a
// pseudo-random place in each ninth of it (splitmix64), drawn from the size alone, so that a range
// gives the same samples on every path and thread. Samples at fixed fractions of the range alias
// with periodic input: on 16 ascending runs, every eighth of the range starts a run, and a median
// of samples there is the least value, which splits off nothing.
constexpr std::array<std::ptrdiff_t, 9> median_samples(std::ptrdiff_t size)
{
    std::array<std::ptrdiff_t, 9> offsets{};
    const auto width = static_cast<std::uint64_t>(size / 9);
    auto state = static_cast<std::uint64_t>(size);
    std::uint64_t start = 0;
    for (std::ptrdiff_t& offset : offsets) {
        state += 0x9e3779b97f4a7c15U;
        std::uint64_t z = state;
        z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
        z ^= z >> 31U;
        offset = static_cast<std::ptrdiff_t>(start + z % width);
        start += width;
    }
    return offsets;
}

// Moves each value of [from, last) down into the run in order [first, from), as insertion does.
template <typename T>
constexpr void insert_into_run(T* first, T* from, T* last)
{
    for (; from != last; ++from) {
        const T value = *from;
        T* const place = std::upper_bound(first, from, value);
        for (T* at = from; at != place; --at) {
            *at = at[-1];
        }
        *place = value;
    }
}

// Finishes [first, last), whose values sort to one arrangement, where it is in order, in reverse
// order, in order but for its first value (input in order with its last value moved to the front),
// or in order but for a few values at its end; returns whether it did. Each test stops at the first
// value out of its order, so on other input they cost a few comparisons.
template <typename T>
constexpr bool finish_runs(T* first, T* last)
{
    T* const run_end = detail::end_of_order(first, last);
    if (run_end == last) {
        return true;
    }
    if (run_end == first + 1) {
        if (detail::values_in_reverse(first, last)) {
            detail::reverse_values(first, last);
            return true;
        }
        if (detail::values_in_order(first + 1, last)) {
            const T value = *first;
            T* const place = std::upper_bound(first + 1, last, value);
            for (T* at = first; at + 1 != place; ++at) {
                *at = at[1];
            }
            place[-1] = value;
            return true;
        }
        return false;
    }
    if (last - run_end <= insertions_after_run) {
        detail::insert_into_run(first, run_end, last);
        return true;
    }
    return false;
}

// Makes the partitions at the front of [first, last) that its neighbours settle without a scan, a
// run of them at once, and narrows the range to what is left; returns whether it settled any (the
// caller asks again until it does not). A range that a partition made lies between pivots: the
// element before it is at most all of it, and the one after at least all of it. So a first element
// equal to the one before is the range's least, and its partition moves nothing: the range goes on
// from the next element, and so on past the whole run of that value. A first element equal to the
// one after is the greatest, and its partition swaps it with the last element below it; the
// elements above that are all equal to it, so each of their partitions moves nothing either, and
// the range ends at the pivot. [begin, end) is the range the sort was called on, whose neighbours
// bound nothing. Floating point only where the range is known to hold neither NaN, which breaks the
// bounds, nor zeros of both signs (known_one_arrangement); in the other types equal values are identical.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr bool settle_by_bounds(T*& first, T*& last, T* begin, T* end,
                                                         [[maybe_unused]] bool known_one_arrangement)
{
    if (std::floating_point<T> && !known_one_arrangement) {
        return false;
    }
    // Within the bounds, the elements other than the bound's value are the misplaced ones against it.
    if (first != begin && *first == first[-1]) {
        first = detail::find_left_misplaced<Layer, Rel>(first + 1, last, first[-1]);
        return true;
    }
    if (last != end && *first == *last) {
        T* const below = detail::find_last_right_misplaced<Layer, Rel>(first, last, *last);
        std::swap(*first, *below);
        last = below;
        return true;
    }
    return false;
}

// The place of the median of the elements at a, b and c, by comp's x < y on their projections.
template <typename Iter, typename Comp, typename Proj>
constexpr Iter median_of_three_by(Iter a, Iter b, Iter c, Comp& comp, Proj& proj)
{
    if (detail::is_less(comp, proj, a, b)) {
        return detail::is_less(comp, proj, b, c) ? b : (detail::is_less(comp, proj, a, c) ? c : a);
    }
    return detail::is_less(comp, proj, a, c) ? a : (detail::is_less(comp, proj, b, c) ? c : b);
}

// Moves a median of samples of [first, last), at least 32 elements, to the front, by one swap (none
// where the median is first already): of three on short ranges, of three medians of three (Tukey's
// ninther) from 128 elements on.
template <typename Iter, typename Comp, typename Proj>
constexpr void median_to_front_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    using offset = std::iter_difference_t<Iter>;
    const offset size = last - first;
    Iter median = first;
    if (size >= offset{128}) {
        const auto samples = detail::median_samples(static_cast<std::ptrdiff_t>(size));
        const auto at = [&](std::size_t k) { return first + static_cast<offset>(samples[k]); };
        median = detail::median_of_three_by(detail::median_of_three_by(at(0), at(1), at(2), comp, proj),
                                            detail::median_of_three_by(at(3), at(4), at(5), comp, proj),
                                            detail::median_of_three_by(at(6), at(7), at(8), comp, proj), comp, proj);
    } else {
        median = detail::median_of_three_by(first, first + static_cast<offset>(size / 2), std::ranges::prev(last), comp,
                                            proj);
    }
    if (median != first) {
        std::ranges::iter_swap(first, median);
    }
}

// Moves the element at root of the heap [first, first + size) down to its place, by swaps.
template <typename Iter, typename Comp, typename Proj>
constexpr void sift_down_by_swaps(Iter first, std::iter_difference_t<Iter> size, std::iter_difference_t<Iter> root,
                                  Comp& comp, Proj& proj)
{
    using offset = std::iter_difference_t<Iter>;
    for (;;) {
        auto child = static_cast<offset>(root + root + 1);
        if (child >= size) {
            return;
        }
        if (child + 1 < size && detail::is_less(comp, proj, first + child, first + static_cast<offset>(child + 1))) {
            ++child;
        }
        if (!detail::is_less(comp, proj, first + root, first + child)) {
            return;
        }
        std::ranges::iter_swap(first + root, first + child);
        root = child;
    }
}

// Heapsort of [first, last) for any element type, by swaps alone and comp's x < y: n log n whatever
// the input, where a chain of ranges has spent its budget of bad splits.
template <typename Iter, typename Comp, typename Proj>
constexpr void heapsort_by_swaps(Iter first, Iter last, Comp& comp, Proj& proj)
{
    using offset = std::iter_difference_t<Iter>;
    const offset size = last - first;
    for (auto root = static_cast<offset>(size / 2); root > 0;) {
        --root;
        detail::sift_down_by_swaps(first, size, root, comp, proj);
    }
    for (offset end = size; end > 1;) {
        --end;
        std::ranges::iter_swap(first, first + end);
        detail::sift_down_by_swaps(first, end, offset{0}, comp, proj);
    }
}

// pdqsort's partition_left: where the element just before [first, last) is a pivot no greater than
// any element of the range and the pivot at first is no greater than that one, the pivot is the
// range's least value, and one pass of swaps sets every element equivalent to it down at the
// front, where they stay. Returns the end of them, or first where the pivot is greater than the
// bound. A NaN bounds nothing: the partitions send other values to both sides of it.
template <typename Iter, typename Comp, typename Proj>
constexpr Iter partition_left_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    const Iter bound = std::ranges::prev(first);
    if (detail::projects_to_nan(proj, bound) || detail::is_less(comp, proj, bound, first)) {
        return first;
    }
    Iter low = std::ranges::next(first);
    Iter high = last;
    for (;;) {
        while (low < high && !detail::is_less(comp, proj, first, low)) {
            ++low;
        }
        while (low < high && detail::is_less(comp, proj, first, std::ranges::prev(high))) {
            --high;
        }
        if (!(low < high)) {
            return low;
        }
        --high;
        std::ranges::iter_swap(low, high);
        ++low;
    }
}

// A settling pass that set down `settled` of `size` elements counts as a partition (with an
// inconsistent order it could come again and again; the budget bounds it). Returns whether the
// chain has spent its fallback budget, and must be heapsorted.
template <typename Rules>
constexpr bool settled_as_partition(std::ptrdiff_t size, std::ptrdiff_t settled, split_history& history)
{
    Rules::partitioned(size);
    const split_history next =
        detail::history_after_split<Rules>(size, std::min(settled, size - settled), history, always_unseen);
    const bool spent = detail::budget_spent<Rules>(history, next);
    history = next;
    return spent;
}

// The settling step by comparisons: a range with a bound below (not leftmost), in the fallback or
// where equal values are identical (nobody can tell a settled run from the documented partitions'
// arrangement there), whose pivot equals the bound has its least values set down by
// partition_left_by, and goes on past them. Returns whether it settled any.
template <typename Rules, bool identical_when_equal, typename Iter, typename Comp, typename Proj>
constexpr bool settle_left_by(Iter& first, Iter last, split_history& history, Comp& comp, Proj& proj)
{
    if (history.leftmost || !(history.fallback || identical_when_equal)) {
        return false;
    }
    const Iter least_end = detail::partition_left_by(first, last, comp, proj);
    if (least_end == first) {
        return false;
    }
    if (detail::settled_as_partition<Rules>(last - first, least_end - first, history)) {
        detail::heapsort_by_swaps(least_end, last, comp, proj);
        first = last;
    } else {
        first = least_end;
    }
    return true;
}

// Where a value equal to `value` is no greater (no less) than any in [first, last): every element
// equal to it moves to the front (to the back), by one branch-free pass of swaps; returns the end
// (the start) of them.
template <typename T>
constexpr T* gather_to_front(T* first, T* last, T value)
{
    T* store = first;
    for (T* at = first; at != last; ++at) {
        const T x = *at;
        *at = *store;
        *store = x;
        store += static_cast<std::ptrdiff_t>(x == value);
    }
    return store;
}
template <typename T>
constexpr T* gather_to_back(T* first, T* last, T value)
{
    T* store = last;
    for (T* at = last; at != first;) {
        --at;
        const T x = *at;
        *at = store[-1];
        store[-1] = x;
        store -= static_cast<std::ptrdiff_t>(x == value);
    }
    return store;
}

// Whether [first, last), a range of values between the bounds that [begin, end) allows, is known
// to sort to one arrangement, as settle_by_bounds asks of floating point. In the fallback it is.
// Elsewhere the chain looks the first time that a bound's value stands at the range's front: at
// the range and its bounds, once for the ranges below, which lie within it, so that each value is
// looked at once at most. Shuffled input of distinct values never looks.
template <typename T>
constexpr bool knows_one_arrangement(T* first, T* last, T* begin, T* end, split_history& history)
{
    if constexpr (std::floating_point<T>) {
        if (history.fallback || history.arrangements != arrangement::unknown) {
            return history.fallback || history.arrangements == arrangement::one;
        }
        if (!(first != begin && *first == first[-1]) && !(last != end && *first == *last)) {
            return false;
        }
        const T* const from = first != begin ? first - 1 : first;
        const T* const to = last != end ? last + 1 : last;
        history.arrangements = detail::has_one_arrangement(from, to) ? arrangement::one : arrangement::several;
        return history.arrangements == arrangement::one;
    } else {
        return true;
    }
}

// Values settle as settle_by_bounds settles them, and in the fallback more: there the pivot is a
// median, which is the bound's value again and again where that value is frequent (few distinct
// values), and a scan that stops short of a sixteenth of the range found a run of it among others,
// so that scan after scan would settle a few elements each. One pass gathers every element equal
// to the bound instead. Values in the fallback sort to one arrangement, so the order they are
// gathered in cannot show; the pass counts as a partition.
template <typename Layer, typename Rel, typename Rules, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr bool settle_values(T*& first, T*& last, T* begin, T* end, split_history& history)
{
    T* const from = first;
    T* const to = last;
    if (!detail::settle_by_bounds<Layer, Rel>(first, last, begin, end,
                                              detail::knows_one_arrangement(first, last, begin, end, history))) {
        return false;
    }
    if (!history.fallback || (first - from) + (to - last) >= (to - from) / 16 || first == last) {
        return true;
    }
    if (first != from) {
        first = detail::gather_to_front(first, last, from[-1]);
    } else {
        last = detail::gather_to_back(first, last, *to);
    }
    if (detail::settled_as_partition<Rules>(to - from, (first - from) + (to - last), history)) {
        std::make_heap(first, last);
        std::sort_heap(first, last);
        last = first;
    }
    return true;
}

// reverse_values for any element type, by the caller's swaps: where a swap is the caller's, it
// must be the one that moves the elements.
template <typename Iter>
constexpr void reverse_by_swaps(Iter first, Iter last)
{
    Iter low = first;
    Iter high = std::ranges::prev(last);
    while (low < high) {
        std::ranges::iter_swap(low, high);
        ++low;
        --high;
    }
}

// Whether every element of [first, last) is less than the one before it. Then no two are
// equivalent, so the range sorts to one arrangement, and reversing it is a sort. The test stops at
// the first element that is not.
template <typename Iter, typename Comp, typename Proj>
constexpr bool strictly_descending_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    for (Iter next = std::ranges::next(first); next < last; ++next) {
        if (!detail::is_less(comp, proj, next, std::ranges::prev(next))) {
            return false;
        }
    }
    return true;
}

// The first element of [first, last) after first that is less than the one before it by x >= y
// (as rest_in_order asks), or last: the end of the run in order at the front, for any element type.
template <typename Iter, typename Comp, typename Proj>
constexpr Iter end_of_order_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    Iter next = std::ranges::next(first);
    while (next < last && detail::is_greater_equal(comp, proj, next, std::ranges::prev(next))) {
        ++next;
    }
    return next;
}

// Finishes [first, last), any element type, in the fallback, where it is
// in order (by x >= y, as rest_in_order asks), in order but for its first element (input in order
// with its last element moved to the front), which then moves up to its place by swaps, or runs
// down (each element less than the one before it), which one pass of swaps reverses; returns
// whether it did. Each test stops at the first element out of its order, so on other input it
// costs a few comparisons. Without it, such ranges would take median partitions all the way down.
template <typename Iter, typename Comp, typename Proj>
constexpr bool finish_runs_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    const Iter second = std::ranges::next(first);
    if (const Iter end_of_order = detail::end_of_order_by(first, last, comp, proj); end_of_order != second) {
        return end_of_order == last;
    }
    if (detail::end_of_order_by(second, last, comp, proj) == last) {
        for (Iter at = first, above = second; above < last && detail::is_less(comp, proj, above, at); ++above) {
            std::ranges::iter_swap(at, above);
            at = above;
        }
        return true;
    }
    if (!detail::strictly_descending_by(first, last, comp, proj)) {
        return false;
    }
    detail::reverse_by_swaps(first, last);
    return true;
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_SHAPES_HPP
