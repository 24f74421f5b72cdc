// The insertion sort's cutoff, and its shifting form for contiguous scalars, where a swap of two
// values cannot be observed. Part of <sort/sort.hpp>; include that header instead.
#ifndef SORT_DETAIL_INSERTION_HPP
#define SORT_DETAIL_INSERTION_HPP

#include <concepts>
#include <iterator>
#include <type_traits>

namespace sort {

// isort hands every range of at most this many elements to insert_sort. On short ranges a partition
// pass costs more than the few neighbour swaps that insertion sort needs.
inline constexpr int insert_sort_cutoff = 31;

}  // namespace sort

namespace sort::detail {

// Ranges whose elements can be moved as plain values: a swap of two of them cannot be observed.
// clang-format off
template <typename Iter>
concept scalar_range = std::contiguous_iterator<Iter> && std::is_scalar_v<std::iter_value_t<Iter>> &&
                       std::same_as<std::iter_reference_t<Iter>, std::iter_value_t<Iter>&>;
// clang-format on

// insert_sort on [first, last): lifts each value out and shifts the greater ones up, which is where
// the neighbour swaps would have taken it.
template <typename T>
constexpr void insert_values(T* first, T* last)
{
    for (T* head = first + 1; head < last; ++head) {
        const T value = *head;
        T* cursor = head;
        for (; cursor > first && value < *(cursor - 1); --cursor) {
            *cursor = *(cursor - 1);
        }
        *cursor = value;
    }
}

}  // namespace sort::detail

#endif  // SORT_DETAIL_INSERTION_HPP
