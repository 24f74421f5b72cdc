// SPDX-License-Identifier: MIT
// Sorting networks for the leaves of isort on integers and floating point. Part of <sort/sort.hpp>;
// include that header instead.
//
// Any correct sort leaves a range of integers in the same arrangement, so the leaves need not be
// sorted by insertion. A network makes a fixed sequence of compare-exchanges, each a minimum and a
// maximum without a branch, where insertion sort takes a mispredicted branch for nearly every
// element. A layer with vector operations for the leaves (simd/avx2.hpp) runs a bitonic network in
// its registers instead, a whole register of compare-exchanges at a time. Floating point needs more
// care: see sort_floating_leaf.
#ifndef HQS_DETAIL_NETWORK_HPP
#define HQS_DETAIL_NETWORK_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/insertion.hpp>
#include <sort/detail/scan.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

struct comparator {
    unsigned char low;
    unsigned char high;
};

// Batcher's odd-even merge sort on `size` elements, size a power of two: stores its comparators at
// out (when out is not null) and returns how many there are (19 for 8 elements, 63 for 16, 191 for
// 32).
constexpr std::size_t odd_even_merge_network(std::size_t size, comparator* out)
{
    HQS_DETAIL_ASSERT(std::has_single_bit(size) && size <= 256);  // a comparator's places are bytes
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
inline constexpr auto network = detail::make_network<size>();

template <typename T>
concept network_value = std::integral<T> || std::floating_point<T>;

// Written as selects, not std::min and std::max, which GCC turns into branches here. On floating
// point they are exactly minsd and maxsd, and equal values (signed zeros) are never exchanged.
template <network_value T>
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
template <std::size_t size, network_value T, std::size_t... k>
constexpr void run_network(T* values, std::index_sequence<k...> /*comparators*/)
{
    (detail::compare_exchange(values[network<size>[k].low], values[network<size>[k].high]), ...);
}

// Sorts [first, last), at most `size` elements, through a network on `size` values: the places
// past last hold the type's greatest value (infinity for floating point), which no comparator moves
// in front of a value of the range.
template <std::size_t size, network_value T>
constexpr void sort_padded(T* first, T* last)
{
    HQS_DETAIL_ASSERT(first <= last && last - first <= static_cast<std::ptrdiff_t>(size));  // values holds them
    constexpr T padding =
        std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::max();
    T values[size];
    T* const end = std::copy(first, last, values);
    std::fill(end, values + size, padding);
    detail::run_network<size>(values, std::make_index_sequence<network<size>.size()>{});
    std::copy(values, end, first);  // NOLINT(readability-suspicious-call-argument): copies back
}

// Sorts [first, last), at most 32 values, by the network that fits.
template <network_value T>
constexpr void sort_leaf(T* first, T* last)
{
    const auto size = last - first;
    if (size <= 8) {
        detail::sort_padded<8>(first, last);
    } else if (size <= 16) {
        detail::sort_padded<16>(first, last);
    } else {
        detail::sort_padded<32>(first, last);
    }
}

// The same sort in vector registers, for a layer V that sorts lanes of type L (simd/avx2.hpp): a
// bitonic network on `registers` registers of leaf_lanes<L> values each, padded with L's greatest
// value. Block by block, from pairs up to the whole: positions p and p ^ (block - 1) of each block
// are exchanged, which leaves both halves of the block bitonic, and then p and p ^ d for
// d = block / 4 down to 1, which sorts them. Position p is lane p / registers of register
// p % registers: the short distances, which most exchanges have, are then between registers, lane
// by lane, with no lanes to move. Values are loaded in memory order, which is as good a start as
// any, and interleaved back into it after the sort. The loops are index sequences, so that every
// register index is a constant and the values stay in registers.
template <typename V>
using leaf_register_t = typename V::leaf_register;

// The integers that the leaves sort values of T as: T's own integers (lane_t), or for float and
// double, integers of their size that order as they do.
template <typename T>
using leaf_key_t = std::conditional_t<!std::floating_point<T>, lane_t<T>,
                                      std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>>;

// The k-th register, counted up, that has the highest bit of `apart` clear: the lower of the k-th
// pair of registers `apart` apart in their indices' bits.
constexpr std::size_t lower_register(std::size_t k, int apart)
{
    const std::size_t bit = std::bit_floor(static_cast<unsigned>(apart));
    return k / bit * 2 * bit + k % bit;
}

template <typename V, typename L, int lanes_apart, std::size_t... j>
HQS_DETAIL_ALWAYS_INLINE inline void exchange_within_each(leaf_register_t<V>* r,
                                                          std::index_sequence<j...> /*registers*/)
{
    (V::template exchange_within<L, lanes_apart>(r[j]), ...);
}

template <typename V, typename L, int registers_apart, int lanes_apart, std::size_t... k>
HQS_DETAIL_ALWAYS_INLINE inline void exchange_across_pairs(leaf_register_t<V>* r, std::index_sequence<k...> /*pairs*/)
{
    if constexpr (lanes_apart == 0) {
        (V::template exchange<L>(r[lower_register(k, registers_apart)],
                                 r[lower_register(k, registers_apart) ^ registers_apart]),
         ...);
    } else {
        (V::template exchange_across<L, lanes_apart>(r[lower_register(k, registers_apart)],
                                                     r[lower_register(k, registers_apart) ^ registers_apart]),
         ...);
    }
}

// Exchanges the values at positions p and p ^ partner, the lesser to the lower position.
template <typename V, typename L, std::size_t registers, int partner>
HQS_DETAIL_ALWAYS_INLINE inline void exchange_partners(leaf_register_t<V>* r)
{
    constexpr int registers_apart = partner % static_cast<int>(registers);
    constexpr int lanes_apart = partner / static_cast<int>(registers);
    if constexpr (registers_apart == 0) {
        detail::exchange_within_each<V, L, lanes_apart>(r, std::make_index_sequence<registers>{});
    } else {
        detail::exchange_across_pairs<V, L, registers_apart, lanes_apart>(r, std::make_index_sequence<registers / 2>{});
    }
}

// Sorts a bitonic run of 2 * distance values in each block of that size.
template <typename V, typename L, std::size_t registers, int distance>
HQS_DETAIL_ALWAYS_INLINE inline void sort_bitonic(leaf_register_t<V>* r)
{
    detail::exchange_partners<V, L, registers, distance>(r);
    if constexpr (distance > 1) {
        detail::sort_bitonic<V, L, registers, distance / 2>(r);
    }
}

template <typename V, typename L, std::size_t registers, int block = 2>
HQS_DETAIL_ALWAYS_INLINE inline void sort_blocks(leaf_register_t<V>* r)
{
    detail::exchange_partners<V, L, registers, block - 1>(r);
    if constexpr (block >= 4) {
        detail::sort_bitonic<V, L, registers, block / 4>(r);
    }
    if constexpr (block < static_cast<int>(registers) * V::template leaf_lanes<L>) {
        detail::sort_blocks<V, L, registers, 2 * block>(r);
    }
}

template <typename V, typename L, int apart, std::size_t... k>
HQS_DETAIL_ALWAYS_INLINE inline void interleave_pairs(leaf_register_t<V>* r, std::index_sequence<k...> /*pairs*/)
{
    (V::template interleave<L>(r[lower_register(k, apart)], r[lower_register(k, apart) + apart]), ...);
}

// From position p at lane p / registers of register p % registers to memory order, with p at lane
// p % lanes of register p / lanes: interleaves registers half the registers apart, then a quarter,
// and so on down to neighbours.
template <typename V, typename L, std::size_t registers, int apart = static_cast<int>(registers) / 2>
HQS_DETAIL_ALWAYS_INLINE inline void to_memory_order(leaf_register_t<V>* r)
{
    if constexpr (apart >= 1) {
        detail::interleave_pairs<V, L, apart>(r, std::make_index_sequence<registers / 2>{});
        detail::to_memory_order<V, L, registers, apart / 2>(r);
    }
}

// Sorts the values of the registers into memory order.
template <typename V, typename L, std::size_t registers>
HQS_DETAIL_ALWAYS_INLINE inline void sort_registers(leaf_register_t<V>* r)
{
    detail::sort_blocks<V, L, registers>(r);
    detail::to_memory_order<V, L, registers>(r);
}

// Sorts the `size` values at first, at most `registers` registers' worth, in those registers: values of L, values that
// are L's integers (enumerations, pointers), or float or double values as integers L that order as
// they do. That gives insertion's arrangement where values that compare equal have the same bits:
// always, but for floating point only where there is no NaN and the zeros are all -0.0 or all
// +0.0. Returns whether that held; if not, nothing was written. one_arrangement: the caller knows
// that it holds, so floating point is not looked at for it.
template <typename V, typename L, std::size_t registers, bool one_arrangement = false, typename T, std::size_t... j>
HQS_DETAIL_ALWAYS_INLINE inline bool sort_in_registers(T* first, int size, std::index_sequence<j...> /*registers*/)
{
    constexpr int lanes = V::template leaf_lanes<L>;
    HQS_DETAIL_ASSERT(size >= 0 && size <= static_cast<int>(registers) * lanes);  // r holds them
    const auto offset = [size](std::size_t index) { return std::min(static_cast<int>(index) * lanes, size); };
    const auto count = [&offset, size](std::size_t index) {
        const int rest = size - offset(index);
        return rest < lanes ? rest : lanes;
    };
    leaf_register_t<V> r[registers];
    (V::template load_leaf<L>(r[j], first + offset(j), count(j)), ...);
    if constexpr (std::floating_point<T>) {
        if constexpr (!one_arrangement) {
            typename V::floating_lanes found;
            (V::template find_nan_and_zeros<T>(r[j], count(j), found), ...);
            if (found.nan || (found.negative_zero && found.positive_zero)) {
                return false;
            }
        }
        (V::template flip_negative<T>(r[j]), ...);
    }
    detail::sort_registers<V, L, registers>(r);
    if constexpr (std::floating_point<T>) {
        (V::template flip_negative<T>(r[j]), ...);
    }
    (V::template store_leaf<L>(first + offset(j), r[j], count(j)), ...);
    return true;
}

// Whether the layer V hands the leaves of L that fit one register of a narrower layer to it.
template <typename V, typename L>
concept has_half_layer_leaves = has_half_layer<V> && V::half_layer::template sorts_leaves<L>;

// Sorts [first, last), at most `most` values (32, or a wide leaf's), in the fewest registers that
// hold them, as sort_in_registers does: those of a narrower layer where one holds them all, since a
// network on wider registers sorts their padding too.
template <typename V, int most = 32, bool one_arrangement = false, typename T>
HQS_DETAIL_ALWAYS_INLINE inline bool sort_leaf_in_registers(T* first, T* last)
{
    using L = leaf_key_t<T>;
    if constexpr (has_half_layer_leaves<V, L>) {
        using half_layer = typename V::half_layer;
        constexpr int half_leaf_lanes = half_layer::template leaf_lanes<L>;
        if (last - first <= half_leaf_lanes) {
            return detail::sort_in_registers<half_layer, L, 1, one_arrangement>(first, static_cast<int>(last - first),
                                                                                std::make_index_sequence<1>{});
        }
    }
    constexpr int lanes = V::template leaf_lanes<L>;
    static_assert(lanes >= 4 && 8 * lanes >= most, "the values fit in at most 8 registers");
    HQS_DETAIL_ASSERT(last - first <= most);
    const auto size = static_cast<int>(last - first);
    if (most <= lanes || size <= lanes) {
        return detail::sort_in_registers<V, L, 1, one_arrangement>(first, size, std::make_index_sequence<1>{});
    }
    if (most <= 2 * lanes || size <= 2 * lanes) {
        return detail::sort_in_registers<V, L, 2, one_arrangement>(first, size, std::make_index_sequence<2>{});
    }
    if (most <= 4 * lanes || size <= 4 * lanes) {
        return detail::sort_in_registers<V, L, 4, one_arrangement>(first, size, std::make_index_sequence<4>{});
    }
    return detail::sort_in_registers<V, L, 8, one_arrangement>(first, size, std::make_index_sequence<8>{});
}

// A leaf of integers on the layer Layer: in its registers where it has them for T, else by the
// networks above, which constant evaluation takes too.
template <typename Layer, std::integral T>
HQS_DETAIL_ALWAYS_INLINE constexpr void sort_integer_leaf(T* first, T* last)
{
    if constexpr (Layer::template sorts_leaves<T>) {
        if (!std::is_constant_evaluated() && detail::sort_leaf_in_registers<Layer>(first, last)) {
            return;
        }
    }
    detail::sort_leaf(first, last);
}

// Sorts [first, last), at most 32 floating-point values, into the arrangement that insertion by
// neighbour swaps gives. Without NaN, < is a strict weak order and that insertion is stable, so it
// gives the one stable sorted arrangement. Values that compare equal have the same bits, except
// -0.0 and +0.0: a network gives the right values, and only the zeros, which end together after
// the negative values, may need their original order back. A NaN makes the order inconsistent,
// and then only insertion itself gives insertion's arrangement.
//
// The network runs on integers that order as the values do (-0.0 just below +0.0): compilers turn
// its selects on integers into conditional moves, but GCC 12 branches on floating point. A layer
// with leaf registers takes the leaves whose equal values all have the same bits whole, in them.
template <typename Layer, std::floating_point T>
HQS_DETAIL_ALWAYS_INLINE constexpr void sort_floating_leaf(T* first, T* last)
{
    using key = leaf_key_t<T>;
    using bits = std::make_unsigned_t<key>;
    HQS_DETAIL_ASSERT(first <= last && last - first <= 32);  // keys and the bits of negative_zeros hold them
    if constexpr (Layer::template sorts_leaves<key>) {
        if (!std::is_constant_evaluated() && detail::sort_leaf_in_registers<Layer>(first, last)) {
            return;
        }
    }
    static_assert(sizeof(T) == sizeof(bits), "float and double only");
    // Negative values count down from -0.0 as their magnitude grows: all bits but the sign flipped.
    constexpr bits magnitude = std::numeric_limits<key>::max();
    const auto flip_negative = [](bits b) { return b ^ ((bits{0} - (b >> (8 * sizeof(T) - 1))) & magnitude); };

    int negatives = 0;
    int zeros = 0;
    std::uint32_t negative_zeros = 0;  // bit k: the k-th zero, in the original order, is -0.0
    bool has_nan = false;
    key keys[32];
    const auto size = static_cast<int>(last - first);
    for (int i = 0; i < size; ++i) {
        const T value = first[i];
        const auto value_bits = std::bit_cast<bits>(value);
        const bool zero = value == T{0};
        negative_zeros |= std::uint32_t{zero && value_bits != 0} << zeros;
        zeros += int{zero};
        negatives += int{value < T{0}};
        has_nan |= value != value;  // NOLINT(misc-redundant-expression): true for NaN alone, and constexpr
        keys[i] = static_cast<key>(flip_negative(value_bits));
    }
    if (has_nan) {
        detail::insert_values(first, last);
        return;
    }
    detail::sort_integer_leaf<Layer>(keys, keys + size);
    for (int i = 0; i < size; ++i) {
        first[i] = std::bit_cast<T>(flip_negative(static_cast<bits>(keys[i])));
    }
    if (zeros > 1) {
        for (int k = 0; k < zeros; ++k) {
            first[negatives + k] = (negative_zeros >> k & 1U) != 0 ? -T{0} : T{0};
        }
    }
}

// A leaf of isort on the block path. For integers every correct sort gives the same arrangement, so
// they go to a sorting network. Floating point must keep what insertion by neighbour swaps gives:
// -0.0 and +0.0 are equal but not the same, and NaN is equal to everything (sort_floating_leaf).
// Enumerations and pointers are equal only where their integers (lane_t) are, so they go to the
// network on those: in the layer's registers, which load them as integers, or as copies for the
// plain network; a pointer has no integer during constant evaluation, which inserts instead.
template <typename Layer, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr void sort_block_leaf(T* first, T* last)
{
    if constexpr (std::integral<T>) {
        detail::sort_integer_leaf<Layer>(first, last);
    } else if constexpr (std::floating_point<T>) {
        detail::sort_floating_leaf<Layer>(first, last);
    } else {
        using L = lane_t<T>;
        if constexpr (Layer::template sorts_leaves<L>) {
            if (!std::is_constant_evaluated() && detail::sort_leaf_in_registers<Layer>(first, last)) {
                return;
            }
        }
        if constexpr (std::is_pointer_v<T>) {
            if (std::is_constant_evaluated()) {
                detail::insert_values(first, last);
                return;
            }
        }
        HQS_DETAIL_ASSERT(first <= last && last - first <= insert_sort_cutoff);  // keys holds them
        const auto size = static_cast<int>(last - first);
        L keys[insert_sort_cutoff];
        for (int i = 0; i < size; ++i) {
            keys[i] = std::bit_cast<L>(first[i]);
        }
        detail::sort_leaf(keys, keys + size);
        for (int i = 0; i < size; ++i) {
            first[i] = std::bit_cast<T>(keys[i]);
        }
    }
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_NETWORK_HPP
