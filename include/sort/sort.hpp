// In-place sorting of random-access ranges: a stable insertion sort, and a hybrid quicksort that
// partitions around the first element and finishes short ranges with the insertion sort.
//
// Both templates sort [first, last) into ascending order, in place, and allocate nothing. They
// compare elements only with <, <= and >=, move them only by swapping two of them, and are constexpr.
// An empty range, or one with first >= last, is left alone.
//
// Where nobody can tell the difference, the work is done with fewer memory operations: on a
// contiguous range of scalars (integers, floating point, pointers), whose swaps cannot be observed,
// insert_sort shifts values along instead of swapping neighbours, and isort on integers keeps its
// pivot aside and bounds its scans with sentinels. Each insertion and each partition ends in the
// arrangement that the swaps give, so the result is the same too. (With GCC the plain neighbour swap
// on int is also slow: it becomes overlapping loads and stores that stall, GCC PR 115777.)
#ifndef SORT_SORT_HPP
#define SORT_SORT_HPP

#include <sort/detail/insertion.hpp>
#include <sort/detail/integers.hpp>

#include <concepts>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>

namespace sort {

// Iterators whose elements the sorts below can order in place: random access, writable elements
// that can be swapped, and the three comparisons the sorts use.
// (clang-format 14 mangles concept definitions.)
// clang-format off
template <typename Iter>
concept sortable_iterator = std::random_access_iterator<Iter> && std::indirectly_swappable<Iter> &&
                            requires(const Iter a, const Iter b) {
                                { *a < *b } -> std::convertible_to<bool>;
                                { *a <= *b } -> std::convertible_to<bool>;
                                { *a >= *b } -> std::convertible_to<bool>;
                            };
// clang-format on

// Insertion sort by neighbour swaps: each element moves down while it is less than the one before it.
// Stable: equal elements never swap. Time: linear on ascending input, quadratic on average and at
// worst; meant for short or nearly sorted ranges.
template <sortable_iterator Iter>
constexpr void insert_sort(Iter first, Iter last)
{
    if (first >= last) {
        return;
    }
    if constexpr (detail::scalar_range<Iter>) {
        detail::insert_values<true>(std::to_address(first), std::to_address(first) + (last - first));
        return;
    }
    for (Iter head = first + 1; head < last; ++head) {
        for (Iter cursor = head; cursor > first && *cursor < *(cursor - 1); --cursor) {
            std::ranges::iter_swap(cursor, cursor - 1);
        }
    }
}

namespace detail {

// The partition of isort on [first, last), at least two elements, pivot *first: the pivot travels
// by swaps while the range is scanned from both ends. Returns the pivot's final place; no element
// before it is greater, and none after it is less.
template <sortable_iterator Iter>
constexpr Iter partition_by_swaps(Iter first, Iter last)
{
    Iter left = first;
    Iter right = last - 1;
    Iter index = first;  // where the pivot stands; it is always left or right
    while (left < right) {
        while (left < right && *right >= *index) {
            --right;
        }
        if (left >= right) {
            break;
        }
        std::ranges::iter_swap(index, right);
        index = right;
        // The element just swapped down was found below the pivot: step past it rather than
        // compare it again, so that each pass advances even when the order is not consistent.
        ++left;
        while (left < right && *left <= *index) {
            ++left;
        }
        if (left >= right) {
            break;
        }
        std::ranges::iter_swap(index, left);
        index = left;
        --right;  // likewise, the element just swapped up was found above the pivot
    }
    return index;
}

}  // namespace detail

// Quicksort with the first element as pivot. The pivot travels by swaps while the range is scanned
// from both ends; then it stands in its final place, and the two sides are sorted apart: the
// smaller one by a recursive call, the larger one by the same loop, so the recursion is at most
// log2(n) deep for every input. Ranges of at most insert_sort_cutoff elements go to insert_sort.
// Not stable. Time: n log n on average for input in random order. Input that is already in order
// (ascending, descending, organ pipe) or holds few distinct values (all equal, say) splits off
// little more than the pivot at each level: quadratic time. Callers pass shuffled input.
// With an order that is not consistent (NaN among doubles, say) the result is not sorted, but the
// sort still ends, stays inside [first, last) and keeps every element.
template <sortable_iterator Iter>
constexpr void isort(Iter first, Iter last)
{
    if (first >= last) {
        return;
    }
    if constexpr (detail::scalar_range<Iter> && std::integral<std::iter_value_t<Iter>>) {
        detail::isort_integers(std::to_address(first), std::to_address(first) + (last - first));
        return;
    }
    while (last - first > insert_sort_cutoff) {
        const Iter pivot = detail::partition_by_swaps(first, last);
        if (pivot - first < last - (pivot + 1)) {
            isort(first, pivot);
            first = pivot + 1;
        } else {
            isort(pivot + 1, last);
            last = pivot;
        }
    }
    insert_sort(first, last);
}

}  // namespace sort

#endif  // SORT_SORT_HPP
