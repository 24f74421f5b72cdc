// isort on contiguous integers. Part of <sort/sort.hpp>; include that header instead.
#ifndef SORT_DETAIL_INTEGERS_HPP
#define SORT_DETAIL_INTEGERS_HPP

#include <sort/detail/insertion.hpp>

#include <concepts>
#include <cstddef>
#include <limits>

namespace sort::detail {

// The partition of isort on [first, last), at least two elements, pivot *first; returns the pivot's
// final place. The pivot is kept aside, and its slot (left during the right scan, right during the
// left scan) holds a sentinel that stops the scan there, in place of a bound check at every step:
// pivot - 1 for the right scan, pivot + 1 for the left. Where no such value exists, the scan would
// run to the end anyway. A swap with the pivot then takes one move, and the pivot is written once,
// to its final place.
template <std::integral T>
constexpr T* partition_integers(T* first, T* last)
{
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
    return hole;
}

// isort on [first, last). Each partition is followed by a recursive call on the smaller side and a
// loop on the larger one, so the stack holds at most log2(n) frames. Integers compare
// consistently, so a range that is not leftmost has a pivot before it that no element of it is less
// than: its insertion sort needs no bound.
template <std::integral T>
constexpr void isort_integers(T* first, T* last, bool leftmost = true)
{
    while (last - first > insert_sort_cutoff) {
        T* const pivot = partition_integers(first, last);
        if (pivot - first < last - (pivot + 1)) {
            isort_integers(first, pivot, leftmost);
            first = pivot + 1;
            leftmost = false;
        } else {
            isort_integers(pivot + 1, last, false);
            last = pivot;
        }
    }
    if (last - first < 2) {
        return;
    }
    if (leftmost) {
        insert_values<true>(first, last);
    } else {
        insert_values<false>(first, last);
    }
}

}  // namespace sort::detail

#endif  // SORT_DETAIL_INTEGERS_HPP
