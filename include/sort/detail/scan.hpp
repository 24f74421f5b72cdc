// SPDX-License-Identifier: MIT
// The partition's scans: the offsets, within a stretch of values, of the elements that stand on the
// wrong side of the pivot, counted up from the stretch's start: those that belong above it, in
// ascending order, and those that belong below it, in descending order (the order in which the scan
// from each end meets them). Part of <sort/sort.hpp>; include that header instead.
//
// A scan is written once, over a layer of lane operations (simd/sse2.hpp, simd/avx2.hpp,
// simd/avx512.hpp) that compares a chunk of values with the pivot and gives one mask bit per value,
// or for some types stores the chunk's offsets itself (stores_own_offsets); plain_layer has no
// vector operations and scans value by value, which is constexpr and works everywhere. Every layer
// finds the same offsets. Define HQS_NO_VECTOR to take the plain scans everywhere.
#ifndef HQS_DETAIL_SCAN_HPP
#define HQS_DETAIL_SCAN_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Inlined into the caller whatever the optimiser thinks of its size: the partition and its scans
// are written once for every instruction set, and a caller compiled for a wider set only gets the
// wider lane operations inlined into its loops if the loops themselves are inlined into it first.
#if defined(__GNUC__) || defined(__clang__)
#define HQS_DETAIL_ALWAYS_INLINE [[gnu::always_inline]]
#else
#define HQS_DETAIL_ALWAYS_INLINE
#endif

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// The values a vector layer compares in its lanes: arithmetic values themselves, enumerations as
// their underlying integers, pointers as their addresses.
template <typename T>
struct lane_of {
    using type = T;
};
template <typename T>
    requires std::is_enum_v<T>
struct lane_of<T> {
    using type = std::underlying_type_t<T>;
};
template <typename T>
struct lane_of<T*> {
    using type = std::uintptr_t;
};
template <typename T>
using lane_t = typename lane_of<T>::type;

// The layer without vector operations.
struct plain_layer {
    template <typename L>
    static constexpr bool handles = false;
    template <typename L>
    static constexpr int chunk = 1;
    template <typename L>
    static constexpr bool sorts_leaves = false;
};

// The plain scans append to out[count...]: the left one the offsets [from, n), upwards, the right
// one the offsets [0, below), downwards. They store an offset for every element they look at and
// count it only if it is misplaced, so that no branch depends on the data. Offsets are bytes: a
// stretch is at most 256 elements.
template <typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr int plain_left_offsets(const T* base, int from, int n, T pivot, unsigned char* out,
                                                          int count)
{
    for (int i = from; i < n; ++i) {
        out[count] = static_cast<unsigned char>(i);
        count += int{Rel::left_misplaced(base[i], pivot)};
    }
    return count;
}

template <typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr int plain_right_offsets(const T* base, int below, T pivot, unsigned char* out,
                                                           int count)
{
    for (int i = below; i-- > 0;) {
        out[count] = static_cast<unsigned char>(i);
        count += int{Rel::right_misplaced(base[i], pivot)};
    }
    return count;
}

// Tables over a byte of mask bits: the positions of its set bits, one per byte of a little-endian
// word, lowest first and highest first; and how many there are. Without -mpopcnt, std::popcount
// would be a library call.
struct byte_tables {
    std::uint64_t lowest_first[256];
    std::uint64_t highest_first[256];
    unsigned char count[256];
};

constexpr byte_tables make_byte_tables()
{
    byte_tables tables{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned count = 0;
        std::uint64_t lowest_first = 0;
        std::uint64_t highest_first = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1U) != 0) {
                lowest_first |= std::uint64_t{bit} << (8 * count++);
            }
        }
        for (unsigned bit = 8, found = 0; bit-- > 0;) {
            if ((mask >> bit & 1U) != 0) {
                highest_first |= std::uint64_t{bit} << (8 * found++);
            }
        }
        tables.lowest_first[mask] = lowest_first;
        tables.highest_first[mask] = highest_first;
        tables.count[mask] = static_cast<unsigned char>(count);
    }
    return tables;
}

inline constexpr byte_tables mask_tables = make_byte_tables();

// Appends start + b for every set bit b of the byte mask, in the order of `table` (lowest first or
// highest first); returns the new count. Writes eight bytes at out + count, which stay within the n
// offsets that a stretch of n elements can have, since count is at most the number of its elements
// looked at before this byte. Highest first is a table of its own: one table read fewer than
// reversing the byte's bits.
HQS_DETAIL_ALWAYS_INLINE inline int append_set_bits(const std::uint64_t (&table)[256], unsigned char* out, int count,
                                                    unsigned mask, int start)
{
    const std::uint64_t offsets = table[mask] + static_cast<std::uint64_t>(start) * 0x0101010101010101U;
    std::memcpy(out + count, &offsets, sizeof offsets);
    return count + mask_tables.count[mask];
}

// Whether the layer stores the offsets of a chunk of L itself, in the order the scan needs them:
// left_offsets and right_offsets, which write a byte per value of the chunk.
template <typename Layer, typename L>
concept stores_own_offsets = Layer::template stores_offsets<L>;

// Whether the layer hands the rest of a stretch, less than a chunk, to a layer of narrower chunks
// (Layer::half_layer, Highway's Half) before the plain scans take what is left.
template <typename Layer>
concept has_half_layer = requires
{
    typename Layer::half_layer;
};

// The vector scans: from offset i on (the left one) or below it (the right one), a chunk of
// Layer::chunk values at a time (a multiple of 8, at most 64), one mask bit per value, lowest address
// lowest, in an unsigned integer wide enough for the chunk; the rest of the stretch by the narrower
// layer, if any, and value by value.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE inline int vector_left_offsets(const T* base, int i, int n, T pivot, unsigned char* out,
                                                        int count)
{
    using L = lane_t<T>;
    constexpr int chunk = Layer::template chunk<L>;
    const L lane_pivot = std::bit_cast<L>(pivot);
    for (; i + chunk <= n; i += chunk) {
        if constexpr (stores_own_offsets<Layer, L>) {
            count += Layer::template left_offsets<Rel>(base + i, lane_pivot, i, out + count);
        } else {
            const auto mask = Layer::template left_mask<Rel>(base + i, lane_pivot);
            for (int byte = 0; byte < chunk; byte += 8) {
                count = detail::append_set_bits(mask_tables.lowest_first, out, count,
                                                static_cast<unsigned>(mask >> static_cast<unsigned>(byte) & 255U),
                                                i + byte);
            }
        }
    }
    if constexpr (has_half_layer<Layer>) {
        return detail::vector_left_offsets<typename Layer::half_layer, Rel>(base, i, n, pivot, out, count);
    } else {
        return detail::plain_left_offsets<Rel>(base, i, n, pivot, out, count);
    }
}

template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE inline int vector_right_offsets(const T* base, int i, T pivot, unsigned char* out, int count)
{
    using L = lane_t<T>;
    constexpr int chunk = Layer::template chunk<L>;
    const L lane_pivot = std::bit_cast<L>(pivot);
    for (; i >= chunk; i -= chunk) {
        if constexpr (stores_own_offsets<Layer, L>) {
            count += Layer::template right_offsets<Rel>(base + i - chunk, lane_pivot, i - chunk, out + count);
        } else {
            // From the top byte of the chunk's mask down, each from its highest bit.
            const auto mask = Layer::template right_mask<Rel>(base + i - chunk, lane_pivot);
            for (int byte = chunk - 8; byte >= 0; byte -= 8) {
                count = detail::append_set_bits(mask_tables.highest_first, out, count,
                                                static_cast<unsigned>(mask >> static_cast<unsigned>(byte) & 255U),
                                                i - chunk + byte);
            }
        }
    }
    if constexpr (has_half_layer<Layer>) {
        return detail::vector_right_offsets<typename Layer::half_layer, Rel>(base, i, pivot, out, count);
    } else {
        return detail::plain_right_offsets<Rel>(base, i, pivot, out, count);
    }
}

// The offsets of the left-misplaced elements of [base, base + n), ascending.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr int left_offsets(const T* base, int n, T pivot, unsigned char* out)
{
    if constexpr (Layer::template handles<lane_t<T>>) {
        if (!std::is_constant_evaluated()) {
            return detail::vector_left_offsets<Layer, Rel>(base, 0, n, pivot, out, 0);
        }
    }
    return detail::plain_left_offsets<Rel>(base, 0, n, pivot, out, 0);
}

// The offsets, descending, of the right-misplaced elements of [base, base + n).
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr int right_offsets(const T* base, int n, T pivot, unsigned char* out)
{
    if constexpr (Layer::template handles<lane_t<T>>) {
        if (!std::is_constant_evaluated()) {
            return detail::vector_right_offsets<Layer, Rel>(base, n, pivot, out, 0);
        }
    }
    return detail::plain_right_offsets<Rel>(base, n, pivot, out, 0);
}

// The first x in [from, to) with Rel::left_misplaced(x, pivot), else to.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr T* find_left_misplaced(T* from, T* to, T pivot)
{
    if constexpr (Layer::template handles<lane_t<T>>) {
        if (!std::is_constant_evaluated()) {
            using L = lane_t<T>;
            constexpr int chunk = Layer::template chunk<L>;
            for (const L lane_pivot = std::bit_cast<L>(pivot); to - from >= chunk; from += chunk) {
                const auto mask = Layer::template left_mask<Rel>(from, lane_pivot);
                if (mask != 0) {
                    return from + std::countr_zero(mask);
                }
            }
        }
    }
    while (from != to && !Rel::left_misplaced(*from, pivot)) {
        ++from;
    }
    return from;
}

// The last x in (stop, to) with Rel::right_misplaced(x, pivot), else stop; to lies above stop.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr T* find_last_right_misplaced(T* stop, T* to, T pivot)
{
    if constexpr (Layer::template handles<lane_t<T>>) {
        if (!std::is_constant_evaluated()) {
            using L = lane_t<T>;
            constexpr int chunk = Layer::template chunk<L>;
            for (const L lane_pivot = std::bit_cast<L>(pivot); to - stop > chunk; to -= chunk) {
                const auto mask = Layer::template right_mask<Rel>(to - chunk, lane_pivot);
                if (mask != 0) {
                    return to - chunk + (std::bit_width(mask) - 1);
                }
            }
        }
    }
    T* at = to - 1;
    while (at != stop && !Rel::right_misplaced(*at, pivot)) {
        --at;
    }
    return at;
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_SCAN_HPP
