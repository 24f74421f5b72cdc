// SPDX-License-Identifier: MIT
// isort and insert_sort as documented, written plainly over a vector, with the relations given:
// the reference that the tests hold every faster path to, arrangement and swaps alike.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// less(x, y) is x < y, at_most(x, y) x <= y and at_least(x, y) x >= y, on whole elements. After
// each swap a scan steps past the element it has just swapped, as the sorts do: with a consistent
// order that element would pass the scan's test anyway, and with NaN as the pivot the pass would
// otherwise never end.
template <typename T, typename Less, typename AtMost, typename AtLeast>
struct documented_isort {
    std::vector<T>& a;
    Less less;
    AtMost at_most;
    AtLeast at_least;
    long swaps = 0;

    void exchange(std::ptrdiff_t i, std::ptrdiff_t j)
    {
        using std::swap;
        swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
        ++swaps;
    }
    [[nodiscard]] const T& at(std::ptrdiff_t i) const { return a[static_cast<std::size_t>(i)]; }

    void insert_sort(std::ptrdiff_t first, std::ptrdiff_t last)
    {
        for (std::ptrdiff_t head = first + 1; head < last; ++head) {
            for (std::ptrdiff_t cursor = head; cursor > first && less(at(cursor), at(cursor - 1)); --cursor) {
                exchange(cursor, cursor - 1);
            }
        }
    }

    // The partition of [first, last) around its first element; returns the pivot's final place.
    std::ptrdiff_t partition(std::ptrdiff_t first, std::ptrdiff_t last)
    {
        std::ptrdiff_t left = first;
        std::ptrdiff_t right = last - 1;
        std::ptrdiff_t index = first;
        while (left < right) {
            while (at_least(at(right), at(index)) && left < right) {
                --right;
            }
            if (left >= right) {
                break;
            }
            exchange(index, right);
            index = right;
            ++left;  // the element just swapped down is below the pivot
            while (at_most(at(left), at(index)) && left < right) {
                ++left;
            }
            if (left >= right) {
                break;
            }
            exchange(index, left);
            index = left;
            --right;  // likewise above
        }
        return index;
    }

    void isort(std::ptrdiff_t first, std::ptrdiff_t last) { sort_places(first, last, first, last); }

    // isort, following only the sides that hold one of the places [lo, hi): the selection and the
    // partial sort made of the same partitions.
    void sort_places(std::ptrdiff_t first, std::ptrdiff_t last, std::ptrdiff_t lo, std::ptrdiff_t hi)
    {
        if (first >= last || last <= lo || hi <= first) {
            return;
        }
        if (last - first <= 31) {
            insert_sort(first, last);
            return;
        }
        const std::ptrdiff_t index = partition(first, last);
        sort_places(first, index, lo, hi);
        sort_places(index + 1, last, lo, hi);
    }
};

// The documented partition of a around a[0], with the scans stepping past the element
// each swap has just moved, under the relations of an order: at_least(x, y) is x >= y and
// at_most(x, y) is x <= y. Returns the pivot's final place.
template <typename T, typename AtLeast, typename AtMost>
std::size_t documented_partition_under(std::vector<T>& a, AtLeast at_least, AtMost at_most)
{
    std::size_t left = 0;
    std::size_t right = a.size() - 1;
    std::size_t index = 0;
    while (left < right) {
        while (left < right && at_least(a[right], a[index])) {
            --right;
        }
        if (left >= right) {
            break;
        }
        std::swap(a[index], a[right]);
        index = right;
        ++left;
        while (left < right && at_most(a[left], a[index])) {
            ++left;
        }
        if (left >= right) {
            break;
        }
        std::swap(a[index], a[left]);
        index = left;
        --right;
    }
    return index;
}

template <typename T, typename Less, typename AtMost, typename AtLeast>
long sort_as_documented(std::vector<T>& values, Less less, AtMost at_most, AtLeast at_least)
{
    documented_isort<T, Less, AtMost, AtLeast> reference{values, less, at_most, at_least};
    reference.isort(0, static_cast<std::ptrdiff_t>(values.size()));
    return reference.swaps;
}

// The transcription's sort_places on values: the selection (lo, lo + 1) or the partial sort (0, hi).
template <typename T, typename Less, typename AtMost, typename AtLeast>
long sort_places_as_documented(std::vector<T>& values, std::ptrdiff_t lo, std::ptrdiff_t hi, Less less, AtMost at_most,
                               AtLeast at_least)
{
    documented_isort<T, Less, AtMost, AtLeast> reference{values, less, at_most, at_least};
    reference.sort_places(0, static_cast<std::ptrdiff_t>(values.size()), lo, hi);
    return reference.swaps;
}
