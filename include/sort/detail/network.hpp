// Sorting networks for the leaves of isort on integers. Part of <sort/sort.hpp>; include that header
// instead.
//
// Any correct sort leaves a range of integers in the same arrangement, so the leaves need not be
// sorted by insertion. A network makes a fixed sequence of compare-exchanges, each a minimum and a
// maximum without a branch, where insertion sort takes a mispredicted branch for nearly every
// element.
#ifndef SORT_DETAIL_NETWORK_HPP
#define SORT_DETAIL_NETWORK_HPP

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <limits>
#include <utility>

namespace sort::detail {

struct comparator {
    unsigned char low;
    unsigned char high;
};

// Batcher's odd-even merge sort on `size` elements, size a power of two: stores its comparators at
// out (when out is not null) and returns how many there are (19 for 8 elements, 63 for 16, 191 for
// 32).
constexpr std::size_t odd_even_merge_network(std::size_t size, comparator* out)
{
    std::size_t count = 0;
    for (std::size_t p = 1; p < size; p *= 2) {
        for (std::size_t k = p; k >= 1; k /= 2) {
            for (std::size_t j = k % p; j + k < size; j += 2 * k) {
                for (std::size_t i = 0; i < k && i + j + k < size; ++i) {
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
                        if (out != nullptr) {
                            out[count] = {static_cast<unsigned char>(i + j), static_cast<unsigned char>(i + j + k)};
                        }
                        ++count;
                    }
                }
            }
        }
    }
    return count;
}

template <std::size_t size>
constexpr auto make_network()
{
    std::array<comparator, odd_even_merge_network(size, nullptr)> network{};
    odd_even_merge_network(size, network.data());
    return network;
}

template <std::size_t size>
inline constexpr auto network = make_network<size>();

// Written as selects, not std::min and std::max, which GCC turns into branches here.
template <std::integral T>
constexpr void compare_exchange(T& low, T& high)
{
    const T a = low;
    const T b = high;
    const bool swapped = b < a;
    low = swapped ? b : a;
    high = swapped ? a : b;
}

// Every comparator is written out, so that the indices are constants and the values stay in
// registers.
template <std::size_t size, std::integral T, std::size_t... k>
constexpr void run_network(T* values, std::index_sequence<k...> /*comparators*/)
{
    (compare_exchange(values[network<size>[k].low], values[network<size>[k].high]), ...);
}

// Sorts [first, last), at most `size` elements, through a network on `size` values: the places
// past last hold the type's maximum, which no comparator moves in front of a value of the range.
template <std::size_t size, std::integral T>
constexpr void sort_padded(T* first, T* last)
{
    T values[size];
    T* const end = std::copy(first, last, values);
    std::fill(end, values + size, std::numeric_limits<T>::max());
    run_network<size>(values, std::make_index_sequence<network<size>.size()>{});
    std::copy(values, end, first);  // NOLINT(readability-suspicious-call-argument): copies back
}

// Sorts [first, last), at most 32 integers.
template <std::integral T>
constexpr void sort_leaf(T* first, T* last)
{
    const auto size = last - first;
    if (size <= 8) {
        sort_padded<8>(first, last);
    } else if (size <= 16) {
        sort_padded<16>(first, last);
    } else {
        sort_padded<32>(first, last);
    }
}

}  // namespace sort::detail

#endif  // SORT_DETAIL_NETWORK_HPP
