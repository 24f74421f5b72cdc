// SPDX-License-Identifier: MIT
// isort's partition, for every element type: the misplaced elements found a block at a time, then
// moved. Part of <sort/sort.hpp>; include that header instead.
//
// It finds the misplaced elements in blocks, without a branch per element, and then moves them,
// ending in exactly the arrangement and pivot's place of the documented scans and swaps. With
// p = *first, l_1 < l_2 < ... the places after first of the left-misplaced elements, !(x <= p), and
// r_1 > r_2 > ... those of the right-misplaced ones, !(x >= p), under the relations of the order in
// use (scan.hpp): the pivot's slot walks first -> r_1 -> l_1 -> r_2 -> ... over the pairs k = 1..K
// with l_k < r_k, then makes one more move to r_(K+1) if that lies above l_K (l_0 = first), and
// the pivot ends where the walk does. Why, and why whole blocks need no test: docs/design.md, "The
// block partition".
#ifndef HQS_DETAIL_BLOCKS_HPP
#define HQS_DETAIL_BLOCKS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/streams.hpp>
#include <sort/detail/tuning.hpp>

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
    // A walk taken up at slot, whose last hole is to take value.
    HQS_DETAIL_ALWAYS_INLINE constexpr moves_through_hole(value last_value, Iter slot) : pivot(last_value), hole(slot)
    {
    }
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

// Makes `pairs` pairs with mover, the k-th with the elements left_base[left[k]] (left misplaced)
// and right_base[right[k]] (right misplaced).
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
template <typename Layer, typename Rel, typename T>
struct value_scans {
    T pivot;

    HQS_DETAIL_ALWAYS_INLINE constexpr int left(T* base, int n, unsigned char* out) const
    {
        return detail::left_offsets<Layer, Rel>(base, n, pivot, out);
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr int right(T* base, int n, unsigned char* out) const
    {
        return detail::right_offsets<Layer, Rel>(base, n, pivot, out);
    }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool right_misplaced(T* at) const
    {
        return Rel::right_misplaced(*at, pivot);
    }
    // The vector compares pass a stretch in order as fast as a plain scan would.
    static constexpr bool scans_ends_first = false;
};

// Where the scans stand between the block loop and the crossing: [low, high) not scanned yet, and
// each side's last block: its base and how many of its misplaced elements it holds and pairs have
// taken.
template <typename Iter>
struct block_fronts {
    Iter low;
    Iter high;
    Iter left_base;
    Iter right_base;
    int left_count = 0;
    int left_used = 0;
    int right_count = 0;
    int right_used = 0;

    HQS_DETAIL_ALWAYS_INLINE constexpr block_fronts(Iter from, Iter to)
        : low(from), high(to), left_base(from), right_base(to)
    {
    }
};

// The offsets from a block's base of its misplaced elements: the left side's ascending, the right
// side's descending, each in an array of its own (held in one object, the pairs' loop spent an
// instruction a pair reaching the second from the first).
template <int block>
using block_offsets = std::array<unsigned char, std::size_t{2} * block>;

// The fronts of the scans of (first, last), before any block. With Scans::scans_ends_first, the
// documented scans themselves up to the first misplaced element from each end: on input in order,
// or nearly, they pass long stretches at a predictable branch an element, where the blocks would
// write an offset for each; on shuffled input they stop at once. Below low nothing is then left
// misplaced, from high on nothing right misplaced, as the block loop leaves them.
template <typename Iter, typename Scans>
HQS_DETAIL_ALWAYS_INLINE constexpr block_fronts<Iter> first_fronts(Iter first, Iter last, const Scans& scans)
{
    Iter low = std::ranges::next(first);
    Iter high = last;
    if constexpr (Scans::scans_ends_first) {
        while (low < high && !scans.left_misplaced(low)) {
            ++low;
        }
        while (low < high && !scans.right_misplaced(std::ranges::prev(high))) {
            --high;
        }
    }
    return block_fronts<Iter>(low, high);
}

// The block loop: scans whole blocks from both ends and makes their pairs with mover while
// [low, high) still holds the blocks that the next round needs. A left block lies wholly below a
// right one, so every pair it makes has l_k < r_k.
template <int block, typename Iter, typename Scans, typename Mover>
HQS_DETAIL_ALWAYS_INLINE constexpr void pair_blocks(block_fronts<Iter>& at, block_offsets<block>& left_found,
                                                    block_offsets<block>& right_found, const Scans& scans, Mover& mover)
{
    using offset = std::iter_difference_t<Iter>;
    for (;;) {
        const bool need_left = at.left_used == at.left_count;
        const bool need_right = at.right_used == at.right_count;
        if (at.high - at.low < (int{need_left} + int{need_right}) * block) {
            break;
        }
        if (need_left) {
            at.left_count = scans.left(at.low, block, left_found.data());
            at.left_used = 0;
            at.left_base = at.low;
            at.low += offset{block};
        }
        if (need_right) {
            at.high -= offset{block};
            at.right_count = scans.right(at.high, block, right_found.data());
            at.right_used = 0;
            at.right_base = at.high;
        }
        HQS_DETAIL_ASSERT(0 <= at.left_count && at.left_count <= block && 0 <= at.right_count &&
                          at.right_count <= block);
        HQS_DETAIL_ASSERT(at.low <= at.high);
        const int pairs = std::min(at.left_count - at.left_used, at.right_count - at.right_used);
        // The last pair of the round stays within its blocks, below the fronts' unscanned middle.
        HQS_DETAIL_ASSERT(pairs == 0 || (left_found.data()[at.left_used + pairs - 1] < block &&
                                         right_found.data()[at.right_used + pairs - 1] < block));
        detail::make_pairs(mover, at.left_base, left_found.data() + at.left_used, at.right_base,
                           right_found.data() + at.right_used, pairs);
        at.left_used += pairs;
        at.right_used += pairs;
    }
}

// The end of the walk, once its K pairs are made and the pivot's slot is at l_K (first if K is 0):
// one more move from next_right, r_(K+1), if it lies above l_K (where there is none, pass l_K or any
// place below it), and the pivot goes where the walk ends, which is returned. The parallel
// partition ends its walk here too.
template <typename Iter, typename Mover>
HQS_DETAIL_ALWAYS_INLINE constexpr Iter finish_walk(Mover& mover, Iter next_right)
{
    if (next_right > mover.pivot_place()) {
        mover.last(next_right);
    }
    return mover.finish();
}

// The crossing, after the block loop: (pivot's place, last r moved) still holds its first values.
// Below window_low it holds no left-misplaced element, and from window_high on no right-misplaced
// one, so only [window_low, window_high), less than two blocks, can make pairs: those for which
// l_k < r_k. Then the walk ends by finish_walk; returns the pivot's final place.
template <int block, typename Iter, typename Scans, typename Mover>
HQS_DETAIL_ALWAYS_INLINE constexpr Iter cross_window(block_fronts<Iter>& at, block_offsets<block>& left_found,
                                                     block_offsets<block>& right_found, const Scans& scans,
                                                     Mover& mover)
{
    using offset = std::iter_difference_t<Iter>;
    const Iter window_low =
        at.left_used < at.left_count ? at.left_base + static_cast<offset>(left_found.data()[at.left_used]) : at.low;
    const Iter window_high = at.right_used < at.right_count
                                 ? at.right_base + static_cast<offset>(right_found.data()[at.right_used] + 1)
                                 : at.high;
    const auto window = static_cast<int>(window_high - window_low);
    HQS_DETAIL_ASSERT(0 <= window && window < 2 * block);
    HQS_DETAIL_ASSERT(mover.pivot_place() < window_low);
    const int left_count = scans.left(window_low, window, left_found.data());
    const int right_count = scans.right(window_low, window, right_found.data());
    HQS_DETAIL_ASSERT(0 <= left_count && left_count <= window && 0 <= right_count && right_count <= window);
    int pairs = 0;
    for (int k = 0, candidates = std::min(left_count, right_count); k < candidates; ++k) {
        // True for a prefix of k only; summing avoids a branch per pair.
        pairs += int{left_found.data()[k] < right_found.data()[k]};
    }
    detail::make_pairs(mover, window_low, left_found.data(), window_low, right_found.data(), pairs);
    // Each way to r_(K+1) ends the walk on its own: joined into one call, the scans of the whole
    // partition lost a register on SSE2.
    if (pairs < right_count) {
        // r_(K+1) is in the window.
        return detail::finish_walk(mover, window_low + static_cast<offset>(right_found.data()[pairs]));
    }
    if (pairs == 0) {
        // r_(K+1), if any, lies below the window, past elements that are not right misplaced.
        Iter next_right = std::ranges::prev(window_low);
        while (next_right > mover.pivot_place() && !scans.right_misplaced(next_right)) {
            --next_right;
        }
        return detail::finish_walk(mover, next_right);
    }
    return mover.finish();  // the pairs took every right-misplaced element: no r_(K+1)
}

// The partition of isort on [first, last), at least two elements, pivot *first: finds the
// misplaced elements a block at a time with scans (their offsets, as the scans of scan.hpp give
// them) and makes the pairs with mover; returns the pivot's final place. block is at most 128.
template <int block, typename Iter, typename Scans, typename Mover>
HQS_DETAIL_ALWAYS_INLINE constexpr Iter partition_in_blocks(Iter first, Iter last, const Scans& scans, Mover& mover)
{
    HQS_DETAIL_ASSERT(last - first >= 2);
    static_assert(block > 0 && 2 * block <= 256, "offsets are stored in bytes");
    block_offsets<block> left_found;
    block_offsets<block> right_found;
    block_fronts<Iter> at = detail::first_fronts(first, last, scans);
    detail::pair_blocks<block>(at, left_found, right_found, scans, mover);
    const Iter pivot = detail::cross_window<block>(at, left_found, right_found, scans, mover);
    HQS_DETAIL_ASSERT(first <= pivot && pivot < last);
    return pivot;
}

// The partition of isort on contiguous scalars [first, last), at least two elements, pivot *first,
// under the relations Rel; returns the pivot's final place. block (at most 128) is a parameter so
// that tests can make short ranges cross many blocks; Layer picks the scans (see scan.hpp), which
// find the same offsets whatever the layer, and by its trait whether the values move in its
// registers instead, which Streams runs (streams.hpp).
template <int block, typename Layer, typename Rel, typename Streams = streams_inlined, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr T* partition_blocks(T* first, T* last)
{
    // A block shorter than a vector chunk is scanned plainly (the tests' short blocks): a chunk
    // would hardly ever fit, and the compiler would see its eight-byte stores of offsets overrun the
    // short buffers.
    using layer = std::conditional_t<(block >= Layer::template chunk<lane_t<T>>), Layer, plain_layer>;
    if constexpr (block == partition_block && streams_values_of<Layer, lane_t<T>>) {
        if (last - first >= stream_partition_least) {
            return Streams::template partition<Layer, Rel>(first, last);
        }
    }
    moves_through_hole<T*> mover(first);
    return detail::partition_in_blocks<block>(first, last, value_scans<layer, Rel, T>{*first}, mover);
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
