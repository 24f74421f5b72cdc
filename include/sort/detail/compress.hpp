// SPDX-License-Identifier: MIT
// isort's partition of scalars where nobody can tell how the elements move: in place, by
// compress-stores, vqsort's way. Part of <sort/sort.hpp>; include that header instead.
//
// Integers, enumerations and pointers equal in value are identical, and floating point without NaN
// or zeros of both signs sorts to one arrangement: under rules that may fall back (not isort_exact's)
// the arrangement a partition leaves on the way shows in no result. There the partition need not
// keep the documented one, and the registers' misplaced values need no streams back into holes.
//
// The first element stays the pivot p; the rest, [first + 1, last), is partitioned into the values
// below p and those not below it, and the pivot then swaps with the last value below it. The
// registers at both ends of the rest are held aside, which leaves a register's room at each end;
// each step reads the next register from the side with less room, and stores each kind of lane,
// compressed, at its write front: those below p upwards from the left, the others downwards from
// the right. Reading from the side with less room keeps at least a register's room on both sides
// after each read (the room is two registers before it, three after), so the left front may store
// the whole compressed register and the right one stores its lanes alone, or, where the layer's
// compress is a partition (compress_is_partition), the whole register too. What is left when less
// than a register is unread goes to a buffer; it and the two registers held aside then fill the
// room left, which is as large as they are.
//
// A layer that partitions values of L this way (Layer::template compresses_values<L>) gives the
// stream operations of streams.hpp on them (stream_register, stream_width, stream_load, stream_store,
// stream_misplaced, stream_compress) and store_leaf<L>(at, v, count), which writes the first count
// lanes alone.
#ifndef HQS_DETAIL_COMPRESS_HPP
#define HQS_DETAIL_COMPRESS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/scan.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

template <typename Layer, typename L>
concept compresses_values_of = requires
{
    requires Layer::template compresses_values<L>;
};

// Whether the layer's compress of values of L is a partition, as Highway's is where
// CompressIsPartition holds: the lanes of the mask at the bottom, and the others above them.
template <typename Layer, typename L>
concept compress_is_partition_of = requires
{
    requires Layer::template compress_is_partition<L>;
};

// Registers read from one side at a time, and held aside at each end: the side is chosen from the
// room that the stores before leave, so that a read waits for them, and a choice made for a few
// registers at once overlaps their work and mispredicts once for them all.
inline constexpr int compress_unroll = 4;

// The fewest elements that the partition below takes: the pivot and compress_unroll registers at
// each end.
template <typename Layer, typename L>
inline constexpr std::ptrdiff_t compress_partition_least =
    2 * std::ptrdiff_t{compress_unroll} * Layer::template stream_width<L> + 1;

// Stores the first `count` lanes of v, those below the pivot at `below`, the others ending at
// `not_below`, and moves both fronts. With whole_left, the left front stores the whole register,
// which the room in front of it takes; where the compress is a partition, one compress puts the
// values not below the pivot at the top of the same register, and the right front stores it whole
// as well, since it has the room too.
template <typename Layer, typename Rel, bool whole_left, typename T>
HQS_DETAIL_ALWAYS_INLINE inline void store_both_kinds(const typename Layer::stream_register& v, int count,
                                                      lane_t<T> pivot, T*& below, T*& not_below)
{
    using L = lane_t<T>;
    [[maybe_unused]] constexpr int width = Layer::template stream_width<L>;
    const std::uint64_t lanes = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    // !(x >= p): below the pivot, as the right scan finds them.
    const std::uint64_t low = Layer::template stream_misplaced<false, Rel>(v, pivot) & lanes;
    const int low_count = std::popcount(low);
    const int high_count = count - low_count;
    HQS_DETAIL_ASSERT(count >= 0 && count <= width);
    typename Layer::stream_register packed;
    Layer::template stream_compress<L>(packed, v, low);
    if constexpr (whole_left && compress_is_partition_of<Layer, L>) {
        Layer::stream_store(below, packed);
        below += low_count;
        Layer::stream_store(not_below - width, packed);
        not_below -= high_count;
        return;
    }
    if constexpr (whole_left) {
        Layer::stream_store(below, packed);
    } else {
        Layer::template store_leaf<L>(below, packed, low_count);
    }
    below += low_count;
    Layer::template stream_compress<L>(packed, v, lanes & ~low);
    not_below -= high_count;
    Layer::template store_leaf<L>(not_below, packed, high_count);
}

// The partition of isort on contiguous scalars [first, last), at least compress_partition_least
// elements, pivot *first, under the relations Rel, where nobody can tell how the elements move;
// returns the pivot's place, with every value before it below it and none after it below it.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE inline T* partition_by_compress(T* first, T* last)
{
    using L = lane_t<T>;
    constexpr int width = Layer::template stream_width<L>;
    HQS_DETAIL_ASSERT((last - first >= compress_partition_least<Layer, L>));
    const T pivot = *first;
    const L lane_pivot = std::bit_cast<L>(pivot);
    T* below = first + 1;  // the write fronts: [first + 1, below) is below the pivot, [not_below, last) not
    T* not_below = last;
    constexpr int unroll = compress_unroll;
    constexpr std::ptrdiff_t step = std::ptrdiff_t{unroll} * width;
    T* read_left = below + step;  // [read_left, read_right) is yet to be read
    T* read_right = last - step;
    constexpr auto registers = static_cast<std::size_t>(unroll);
    typename Layer::stream_register held_left[registers];
    typename Layer::stream_register held_right[registers];
    typename Layer::stream_register v[registers];
    for (int i = 0; i < unroll; ++i) {
        Layer::stream_load(held_left[i], below + i * width);
        Layer::stream_load(held_right[i], read_right + i * width);
    }
    // The room is `step` at each end before each read, together 2 * step: the side with less takes
    // the read, which leaves at least `step` on both, as much as the stores that follow can take.
    while (read_right - read_left >= step) {
        T* from = read_left;
        if (read_left - below <= not_below - read_right) {
            read_left += step;
        } else {
            read_right -= step;
            from = read_right;
        }
        for (int i = 0; i < unroll; ++i) {
            Layer::stream_load(v[i], from + i * width);
        }
        for (const auto& read : v) {
            detail::store_both_kinds<Layer, Rel, true>(read, width, lane_pivot, below, not_below);
        }
    }
    while (read_right - read_left >= width) {
        if (read_left - below <= not_below - read_right) {
            Layer::stream_load(v[0], read_left);
            read_left += width;
        } else {
            read_right -= width;
            Layer::stream_load(v[0], read_right);
        }
        detail::store_both_kinds<Layer, Rel, true>(v[0], width, lane_pivot, below, not_below);
    }
    // The rest, less than a register, and the registers held aside fill [below, not_below) exactly.
    const auto rest = static_cast<int>(read_right - read_left);
    T buffer[static_cast<std::size_t>(width)] = {};
    // As bytes, so that the copy looks into no class of the caller's (pointers to an incomplete
    // class template).
    std::memcpy(static_cast<void*>(buffer), static_cast<const void*>(read_left),
                static_cast<std::size_t>(rest) * sizeof(T));
    Layer::stream_load(v[0], buffer);
    detail::store_both_kinds<Layer, Rel, false>(v[0], rest, lane_pivot, below, not_below);
    for (int i = 0; i < unroll; ++i) {
        detail::store_both_kinds<Layer, Rel, false>(held_left[i], width, lane_pivot, below, not_below);
        detail::store_both_kinds<Layer, Rel, false>(held_right[i], width, lane_pivot, below, not_below);
    }
    HQS_DETAIL_ASSERT(below == not_below);
    T* const place = below - 1;
    *first = *place;
    *place = pivot;
    return place;
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_COMPRESS_HPP
