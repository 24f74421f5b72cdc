// SPDX-License-Identifier: MIT
// isort's partition, for every element type: the misplaced elements found a block at a time, then
// moved. Part of <sort/sort.hpp>; include that header instead.
//
// The partition finds the misplaced elements in blocks, without a branch per element, and then
// moves them; it ends in exactly the arrangement, and with the pivot in exactly the place, that the
// documented scans and swaps give. The scan from the right stops at x when !(x >= p), the one from
// the left when !(x <= p), with <= and >= the relations of the order in use (scan.hpp); call these
// elements right misplaced and left misplaced. Each scan steps past the element a swap has just
// brought to it, so every position is looked at by one scan only, with the value it first held.
// The arrangement then follows from three facts about the swaps, with pivot p = *first,
// l_1 < l_2 < ... the positions after first of the left-misplaced elements, and r_1 > r_2 > ... the
// positions of the right-misplaced ones:
// - Elements that are neither never move (on floating point: those equal to p, -0.0 and +0.0 alike,
//   and under a name for <, NaN), and the pivot's slot walks first -> r_1 -> l_1 -> r_2 -> l_2 ...:
//   *first = *r_1, *r_k = *l_k, *l_k = *r_(k+1). Two moves per pair, no swap needed.
// - Pair k is made while l_k < r_k. Since l rises and r falls, the pairs made are the first K.
// - After them one more move *l_K = *r_(K+1) is made iff r_(K+1) exists and r_(K+1) > l_K
//   (l_0 = first). The pivot then ends at r_(K+1), else at l_K.
// Pairs found in a left block and a right block that do not overlap always have l_k < r_k, so whole
// blocks need no test; only the last few blocks' worth of elements take the crossing rule. Nothing
// here asks that the relations be an order: they are only evaluated, each on one element's first
// value and the pivot, so NaN, as an element or as the pivot, ends where the swaps take it. The
// pivot's value is carried and stored back as it was.
#ifndef HQS_DETAIL_BLOCKS_HPP
#define HQS_DETAIL_BLOCKS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/streams.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// How a partition's pairs move their elements. The hole: the pivot's value is held aside, and each
// pair takes two moves, as the slot where the pivot belongs walks along (see above): for scalars,
// and for trivially copyable values that nothing can watch being swapped.
template <typename Iter>
struct moves_through_hole {
    using value = std::iter_value_t<Iter>;
    value pivot;
    Iter hole;  // the pivot's slot: first, then the last l_k moved

    HQS_DETAIL_ALWAYS_INLINE constexpr explicit moves_through_hole(Iter first) : pivot(*first), hole(first) {}
    // Where the scans find the pivot's value: aside, in the mover.
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr const value* pivot_at() const { return std::addressof(pivot); }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr Iter pivot_place() const { return hole; }
    // Pair k: the hole takes r_k, r_k takes l_k, and l_k becomes the hole.
    HQS_DETAIL_ALWAYS_INLINE constexpr void pair(Iter l, Iter r)
    {
        *hole = *r;
        *r = *l;
        hole = l;
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr void last(Iter r)
    {
        *hole = *r;
        hole = r;
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr Iter finish()
    {
        *hole = pivot;
        return hole;
    }
};

// The same walk by the documented swaps themselves, for elements with a swap of their own (or
// whose iterators have one): the pivot is swapped with r_k and then with l_k, as the scans would.
template <typename Iter>
struct moves_by_swaps {
    Iter index;  // where the pivot stands

    HQS_DETAIL_ALWAYS_INLINE constexpr explicit moves_by_swaps(Iter first) : index(first) {}
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr Iter pivot_at() const { return index; }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr Iter pivot_place() const { return index; }
    HQS_DETAIL_ALWAYS_INLINE constexpr void pair(Iter l, Iter r)
    {
        std::ranges::iter_swap(index, r);
        std::ranges::iter_swap(r, l);
        index = l;
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr void last(Iter r)
    {
        std::ranges::iter_swap(index, r);
        index = r;
    }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr Iter finish() const { return index; }
};

// Makes `pairs` pairs of moves, the k-th with the elements left_base[left[k]] (left misplaced) and
// right_base[right[k]] (right misplaced): the hole takes the right-misplaced one, its place takes
// the left-misplaced one, and the left-misplaced one's place becomes the hole, which is returned.
template <typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr T* move_pairs(T* hole, T* left_base, const unsigned char* left, T* right_base,
                                                 const unsigned char* right, int pairs)
{
    for (int k = 0; k < pairs; ++k) {
        T* const l = left_base + left[k];
        T* const r = right_base + right[k];
        *hole = *r;
        *r = *l;
        hole = l;
    }
    return hole;
}

// The same with mover, whichever way it moves them.
template <typename Iter, typename Mover>
HQS_DETAIL_ALWAYS_INLINE constexpr void make_pairs(Mover& mover, Iter left_base, const unsigned char* left,
                                                   Iter right_base, const unsigned char* right, int pairs)
{
    using offset = std::iter_difference_t<Iter>;
    for (int k = 0; k < pairs; ++k) {
        mover.pair(left_base + static_cast<offset>(left[k]), right_base + static_cast<offset>(right[k]));
    }
}

// The scans of scalars against the pivot's value, with a layer's vector compares (scan.hpp).
template <typename Lanes, typename Rel, typename T>
struct value_scans {
    T pivot;

    HQS_DETAIL_ALWAYS_INLINE constexpr int left(T* base, int n, unsigned char* out) const
    {
        return detail::left_offsets<Lanes, Rel>(base, n, pivot, out);
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr int right(T* base, int n, unsigned char* out) const
    {
        return detail::right_offsets<Lanes, Rel>(base, n, pivot, out);
    }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool right_misplaced(T* at) const
    {
        return Rel::right_misplaced(*at, pivot);
    }
    // The vector compares pass a stretch in order as fast as a plain scan would.
    static constexpr bool scans_ends_first = false;
};

// Elements scanned at a time from each end. Offsets within the last window, which spans less than
// two blocks, are stored in bytes, so a block holds at most 128 elements. 128 is a whole number of
// vectors for every element size; against 64 it takes about a tenth off the time of isort on 10^6
// shuffled int32, float or double (both compilers, AVX2), and 32 is slower again.
inline constexpr int partition_block = 128;

// The partition of isort on [first, last), at least two elements, pivot *first: finds the
// misplaced elements a block at a time with scans (their offsets, as the scans of scan.hpp give
// them) and makes the pairs with mover; returns the pivot's final place. block is at most 128.
template <int block, typename Iter, typename Scans, typename Mover>
HQS_DETAIL_ALWAYS_INLINE constexpr Iter partition_in_blocks(Iter first, Iter last, const Scans& scans, Mover& mover)
{
    static_assert(block > 0 && 2 * block <= 256, "offsets are stored in bytes");
    using offsets = std::array<unsigned char, std::size_t{2} * block>;
    using offset = std::iter_difference_t<Iter>;
    offsets left_found;   // offsets from left_base of left-misplaced elements, ascending
    offsets right_found;  // offsets from right_base of right-misplaced elements, descending
    Iter low = std::ranges::next(first);
    Iter high = last;  // [low, high) has not been scanned
    if constexpr (Scans::scans_ends_first) {
        // The documented scans themselves up to the first misplaced element from each end: on input
        // in order, or nearly, they pass long stretches at a predictable branch an element, where
        // the blocks would write an offset for each; on shuffled input they stop at once. Below low
        // nothing is left misplaced, from high on nothing right misplaced, as the loop leaves them.
        while (low < high && !scans.left_misplaced(low)) {
            ++low;
        }
        while (low < high && !scans.right_misplaced(std::ranges::prev(high))) {
            --high;
        }
    }
    Iter left_base = low;
    Iter right_base = high;
    int left_count = 0;
    int left_used = 0;
    int right_count = 0;
    int right_used = 0;

    for (;;) {
        const bool need_left = left_used == left_count;
        const bool need_right = right_used == right_count;
        if (high - low < (int{need_left} + int{need_right}) * block) {
            break;
        }
        if (need_left) {
            left_count = scans.left(low, block, left_found.data());
            left_used = 0;
            left_base = low;
            low += offset{block};
        }
        if (need_right) {
            high -= offset{block};
            right_count = scans.right(high, block, right_found.data());
            right_used = 0;
            right_base = high;
        }
        const int pairs = std::min(left_count - left_used, right_count - right_used);
        detail::make_pairs(mover, left_base, left_found.data() + left_used, right_base, right_found.data() + right_used,
                           pairs);
        left_used += pairs;
        right_used += pairs;
    }

    // The rest: (pivot's place, last r moved) still holds its first values. Below window_low it
    // holds no left-misplaced element, and from window_high on no right-misplaced one, so only
    // [window_low, window_high) can make pairs; it spans less than two blocks.
    const Iter window_low =
        left_used < left_count ? left_base + static_cast<offset>(left_found.data()[left_used]) : low;
    const Iter window_high =
        right_used < right_count ? right_base + static_cast<offset>(right_found.data()[right_used] + 1) : high;
    const auto window = static_cast<int>(window_high - window_low);
    left_count = scans.left(window_low, window, left_found.data());
    right_count = scans.right(window_low, window, right_found.data());
    int pairs = 0;
    for (int k = 0, candidates = std::min(left_count, right_count); k < candidates; ++k) {
        // True for a prefix of k only; summing avoids a branch per pair.
        pairs += int{left_found.data()[k] < right_found.data()[k]};
    }
    detail::make_pairs(mover, window_low, left_found.data(), window_low, right_found.data(), pairs);
    if (pairs < right_count) {
        // r_(K+1) is in the window: the last move is made iff it lies above l_K, the pivot's place.
        const Iter r = window_low + static_cast<offset>(right_found.data()[pairs]);
        if (r > mover.pivot_place()) {
            mover.last(r);
        }
    } else if (pairs == 0) {
        // r_(K+1), if any, lies below the window, past elements that are not right misplaced.
        Iter r = std::ranges::prev(window_low);
        while (r > mover.pivot_place() && !scans.right_misplaced(r)) {
            --r;
        }
        if (r > mover.pivot_place()) {
            mover.last(r);
        }
    }
    return mover.finish();
}

// The partition of isort on contiguous scalars [first, last), at least two elements, pivot *first,
// under the relations Rel; returns the pivot's final place. block (at most 128) is a parameter so
// that tests can make short ranges cross many blocks; Lanes picks the scans (see scan.hpp), which
// find the same offsets whatever the layer, and by its trait whether the values move in its
// registers instead, which Streams runs (streams.hpp).
template <int block, typename Lanes, typename Rel, typename Streams = streams_inlined, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr T* partition_blocks(T* first, T* last)
{
    // A block shorter than a vector chunk is scanned plainly (the tests' short blocks): a chunk
    // would hardly ever fit, and the compiler would see its eight-byte stores of offsets overrun the
    // short buffers.
    using lanes = std::conditional_t<(block >= Lanes::template chunk<lane_t<T>>), Lanes, plain_lanes>;
    if constexpr (block == partition_block && streams_values_of<Lanes, lane_t<T>>) {
        if (last - first >= stream_partition_least) {
            return Streams::template partition<Lanes, Rel>(first, last);
        }
    }
    moves_through_hole<T*> mover(first);
    return detail::partition_in_blocks<block>(first, last, value_scans<lanes, Rel, T>{*first}, mover);
}

// The scans of the block partition for any element type: comp's relations, called on each element
// of a block and the pivot (where mover keeps it), the offsets written without a branch on the
// answers, as scan.hpp's plain scans write them.
template <typename Comp, typename Proj, typename Mover>
struct comparison_scans {
    Comp& comp;
    Proj& proj;
    const Mover& mover;

    template <typename Iter>
    constexpr int left(Iter base, int n, unsigned char* out) const
    {
        const auto pivot = mover.pivot_at();
        int count = 0;
        for (int i = 0; i < n; ++i) {
            out[count] = static_cast<unsigned char>(i);
            count +=
                int{!detail::is_less_equal(comp, proj, base + static_cast<std::iter_difference_t<Iter>>(i), pivot)};
        }
        return count;
    }
    template <typename Iter>
    constexpr int right(Iter base, int n, unsigned char* out) const
    {
        const auto pivot = mover.pivot_at();
        int count = 0;
        for (int i = n; i-- > 0;) {
            out[count] = static_cast<unsigned char>(i);
            count +=
                int{!detail::is_greater_equal(comp, proj, base + static_cast<std::iter_difference_t<Iter>>(i), pivot)};
        }
        return count;
    }
    template <typename Iter>
    [[nodiscard]] constexpr bool left_misplaced(Iter at) const
    {
        return !detail::is_less_equal(comp, proj, at, mover.pivot_at());
    }
    template <typename Iter>
    [[nodiscard]] constexpr bool right_misplaced(Iter at) const
    {
        return !detail::is_greater_equal(comp, proj, at, mover.pivot_at());
    }
    static constexpr bool scans_ends_first = true;
};

// partition_in_blocks with the pivot's value held aside by mover. If a comparison or a projection
// throws, the value goes back to its slot, so that the range still holds every element once.
template <typename Iter, typename Scans>
constexpr Iter partition_through_hole(Iter first, Iter last, const Scans& scans, moves_through_hole<Iter>& mover)
{
#if defined(__cpp_exceptions)
    try {
        return detail::partition_in_blocks<partition_block>(first, last, scans, mover);
    } catch (...) {
        mover.finish();
        throw;
    }
#else
    return detail::partition_in_blocks<partition_block>(first, last, scans, mover);
#endif
}

// The partition of isort on [first, last), at least two elements, for any element type: the pairs
// above, found a block at a time without a branch on the comparisons, which the processor
// could not guess, and made by the documented swaps or, where nobody can tell, by moves through the
// pivot's slot. The arrangement and the pivot's place are those of the documented scans; comp and
// proj are called on every element of a block, and twice more on those of the last window (less
// than two blocks), so at most 4 * partition_block times more a partition than by those scans.
template <typename Iter, typename Comp, typename Proj>
constexpr Iter partition_in_blocks_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    if constexpr (swaps_unobserved<Iter>) {
        moves_through_hole<Iter> mover(first);
        return detail::partition_through_hole(
            first, last, comparison_scans<Comp, Proj, moves_through_hole<Iter>>{comp, proj, mover}, mover);
    } else {
        moves_by_swaps<Iter> mover(first);
        return detail::partition_in_blocks<partition_block>(
            first, last, comparison_scans<Comp, Proj, moves_by_swaps<Iter>>{comp, proj, mover}, mover);
    }
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_BLOCKS_HPP
