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

// isort hands every range of at most this many elements to insert_sort. On short ranges a partition
// pass costs more than the few neighbour swaps that insertion sort needs.
inline constexpr int insert_sort_cutoff = 31;

namespace detail {

// Ranges whose elements can be moved as plain values: a swap of two of them cannot be observed.
// clang-format off
template <typename Iter>
concept scalar_range = std::contiguous_iterator<Iter> && std::is_scalar_v<std::iter_value_t<Iter>> &&
                       std::same_as<std::iter_reference_t<Iter>, std::iter_value_t<Iter>&>;
// clang-format on

// insert_sort on [first, last): lifts each value out and shifts the greater ones up, which is where
// the neighbour swaps would have taken it. Without the bound, it assumes that *(first - 1) is no
// greater than any value in [first, last), so that every value stops there at the latest.
template <bool bounded, typename T>
constexpr void insert_values(T* first, T* last)
{
    for (T* head = first + 1; head < last; ++head) {
        const T value = *head;
        T* cursor = head;
        for (; (!bounded || cursor > first) && value < *(cursor - 1); --cursor) {
            *cursor = *(cursor - 1);
        }
        *cursor = value;
    }
}

// isort on a range of integers. The pivot is kept aside, and its slot (left during the right scan,
// right during the left scan) holds a sentinel that stops the scan there, in place of a bound
// check at every step: pivot - 1 for the right scan, pivot + 1 for the left. Where no such value
// exists, the scan would run to the end anyway. A swap with the pivot then takes one move, and the
// pivot is written once, to its final place. Integers compare consistently, so a range that is not
// leftmost has a pivot before it that no element of it is less than: its insertion sort needs no
// bound either.
template <std::integral T>
constexpr void isort_integers(T* first, T* last, bool leftmost)
{
    if (first >= last) {
        return;
    }
    const auto length = last - first;
    if (length <= insert_sort_cutoff) {
        if (leftmost) {
            insert_values<true>(first, last);
        } else {
            insert_values<false>(first, last);
        }
        return;
    }
    T* left = first;
    T* right = last - 1;
    T* hole = first;  // the pivot's slot
    const T pivot = *first;
    while (left < right) {
        if (pivot == std::numeric_limits<T>::min()) {
            right = left;
        } else {
            *hole = static_cast<T>(pivot - 1);
            while (*right >= pivot) {
                --right;
            }
        }
        if (left >= right) {
            break;
        }
        *hole = *right;
        hole = right;
        ++left;
        if (pivot == std::numeric_limits<T>::max()) {
            left = right;
        } else {
            *hole = static_cast<T>(pivot + 1);
            while (*left <= pivot) {
                ++left;
            }
        }
        if (left >= right) {
            break;
        }
        *hole = *left;
        hole = left;
        --right;
    }
    *hole = pivot;
    isort_integers(first, hole, leftmost);
    isort_integers(hole + 1, last, false);
}

}  // namespace detail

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

// Quicksort with the first element as pivot. The pivot travels by swaps while the range is scanned
// from both ends; then it stands in its final place, and each side is sorted by a recursive call, the
// left side first. Ranges of at most insert_sort_cutoff elements go to insert_sort.
// Not stable. Time: n log n on average for input in random order, with recursion depth logarithmic
// in n. Input that is already in order (ascending, descending, or all equal) splits off only the
// pivot at each level: quadratic time and recursion depth linear in n. Callers pass shuffled input.
// With an order that is not consistent (NaN among doubles, say) the result is not sorted, but the
// sort still ends, stays inside [first, last) and keeps every element.
template <sortable_iterator Iter>
constexpr void isort(Iter first, Iter last)
{
    if (first >= last) {
        return;
    }
    if constexpr (detail::scalar_range<Iter> && std::integral<std::iter_value_t<Iter>>) {
        detail::isort_integers(std::to_address(first), std::to_address(first) + (last - first), true);
        return;
    }
    const auto length = last - first;
    if (length <= insert_sort_cutoff) {
        insert_sort(first, last);
        return;
    }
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
    isort(first, index);
    isort(index + 1, last);
}

}  // namespace sort

#endif  // SORT_SORT_HPP
