// SPDX-License-Identifier: MIT
// insert_sort on a range, and the cutoff below which isort hands a range to it: by neighbour
// swaps, or, where nobody can tell a swap from moves, by shifting the greater elements up past each
// one. Part of <sort/sort.hpp>; include that header instead.
#ifndef HQS_DETAIL_INSERTION_HPP
#define HQS_DETAIL_INSERTION_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>

#include <concepts>
#include <iterator>
#include <memory>
#include <ranges>
#include <type_traits>

namespace hqs::inline HQS_DETAIL_BUILD {

// isort hands every range of at most this many elements to insert_sort. On short ranges a partition
// pass costs more than the few neighbour swaps that insertion sort needs.
inline constexpr int insert_sort_cutoff = 31;

}  // namespace hqs::inline HQS_DETAIL_BUILD

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// insert_sort on [first, last): lifts each value out and shifts the greater ones up, which is where
// the neighbour swaps would have taken it. (With GCC the plain neighbour swap on int is also slow: it becomes
// overlapping loads and stores that stall, GCC PR 115777.)
template <typename T>
constexpr void insert_values(T* first, T* last)
{
    HQS_DETAIL_ASSERT(first < last);  // first + 1 is then within the range or its end
    for (T* head = first + 1; head < last; ++head) {
        const T value = *head;
        T* cursor = head;
        for (; cursor > first && value < *(cursor - 1); --cursor) {
            *cursor = *(cursor - 1);
        }
        *cursor = value;
    }
}

// insert_sort on [first, last), which holds at least one element.
template <typename Iter, typename Comp, typename Proj>
constexpr void insert_sort_range(Iter first, Iter last, Comp& comp, Proj& proj)
{
    HQS_DETAIL_ASSERT(first < last);
    if constexpr (compares_values_with_less<Iter, Comp, Proj>) {
        const auto values = std::to_address(first);
        detail::insert_values(values, values + static_cast<std::ptrdiff_t>(last - first));
    } else if constexpr (swaps_unobserved<Iter>) {
        // Where nobody can tell a swap from moves, each element is lifted out and the greater ones
        // shifted up past it, one move each, to where the neighbour swaps would take it.
        for (Iter head = std::ranges::next(first); head < last; ++head) {
            std::iter_value_t<Iter> value = *head;
            Iter cursor = head;
#if defined(__cpp_exceptions)
            try {
#endif
                for (; cursor > first && detail::is_less(comp, proj, std::addressof(value), std::ranges::prev(cursor));
                     --cursor) {
                    *cursor = *std::ranges::prev(cursor);
                }
#if defined(__cpp_exceptions)
            } catch (...) {
                *cursor = value;  // the range holds every element once again
                throw;
            }
#endif
            *cursor = value;
        }
    } else {
        for (Iter head = std::ranges::next(first); head < last; ++head) {
            for (Iter cursor = head; cursor > first; --cursor) {
                const Iter before = std::ranges::prev(cursor);
                if (!detail::is_less(comp, proj, cursor, before)) {
                    break;
                }
                std::ranges::iter_swap(cursor, before);
            }
        }
    }
}

// insert_sort_range for comparisons dearer than a move: each element's place is found by binary
// search in the run in order before it, after one comparison with its neighbour, so that an element
// already in place costs one, as in insertion. Under a strict weak order that is the place where the
// neighbour swaps would stop (the first from the right after an element that it is not less than),
// so the arrangement and the swaps are insertion's, with about log2(i) comparisons for the i-th
// element in place of i/2 on shuffled input. The element then moves down by the same neighbour
// swaps, or, where nobody can tell, by shifting the greater ones up; no comparison comes between.
template <typename Iter, typename Comp, typename Proj>
constexpr void insert_sort_by_search(Iter first, Iter last, Comp& comp, Proj& proj)
{
    HQS_DETAIL_ASSERT(first < last);
    for (Iter head = std::ranges::next(first); head < last; ++head) {
        Iter place = std::ranges::prev(head);
        if (!detail::is_less(comp, proj, head, place)) {
            continue;
        }
        // Before low, no element is greater than the head's; the one at place is.
        Iter low = first;
        while (low < place) {
            const Iter middle = low + (place - low) / 2;
            if (detail::is_less(comp, proj, head, middle)) {
                place = middle;
            } else {
                low = std::ranges::next(middle);
            }
        }
        if constexpr (swaps_unobserved<Iter>) {
            const std::iter_value_t<Iter> value = *head;
            for (Iter cursor = head; cursor > place; --cursor) {
                *cursor = *std::ranges::prev(cursor);
            }
            *place = value;
        } else {
            for (Iter cursor = head; cursor > place; --cursor) {
                std::ranges::iter_swap(cursor, std::ranges::prev(cursor));
            }
        }
    }
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_INSERTION_HPP
