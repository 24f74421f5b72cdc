// isort on contiguous integers, floating point, enumerations and pointers. Part of <sort/sort.hpp>;
// include that header instead.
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
#ifndef SORT_DETAIL_BLOCKS_HPP
#define SORT_DETAIL_BLOCKS_HPP

#include <sort/detail/insertion.hpp>
#include <sort/detail/network.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/shapes.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace sort::detail {

// How a partition's pairs move their elements. The hole: the pivot's value is held aside, and each
// pair takes two moves, as the slot where the pivot belongs walks along (see above): for scalars,
// and for trivially copyable values that nothing can watch being swapped.
template <typename Iter>
struct moves_through_hole {
    using value = std::iter_value_t<Iter>;
    value pivot;
    Iter hole;  // the pivot's slot: first, then the last l_k moved

    SORT_DETAIL_ALWAYS_INLINE constexpr explicit moves_through_hole(Iter first) : pivot(*first), hole(first) {}
    // Where the scans find the pivot's value: aside, in the mover.
    [[nodiscard]] SORT_DETAIL_ALWAYS_INLINE constexpr const value* pivot_at() const { return &pivot; }
    [[nodiscard]] SORT_DETAIL_ALWAYS_INLINE constexpr Iter pivot_place() const { return hole; }
    // Pair k: the hole takes r_k, r_k takes l_k, and l_k becomes the hole.
    SORT_DETAIL_ALWAYS_INLINE constexpr void pair(Iter l, Iter r)
    {
        *hole = *r;
        *r = *l;
        hole = l;
    }
    SORT_DETAIL_ALWAYS_INLINE constexpr void last(Iter r)
    {
        *hole = *r;
        hole = r;
    }
    SORT_DETAIL_ALWAYS_INLINE constexpr Iter finish()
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

    SORT_DETAIL_ALWAYS_INLINE constexpr explicit moves_by_swaps(Iter first) : index(first) {}
    [[nodiscard]] SORT_DETAIL_ALWAYS_INLINE constexpr Iter pivot_at() const { return index; }
    [[nodiscard]] SORT_DETAIL_ALWAYS_INLINE constexpr Iter pivot_place() const { return index; }
    SORT_DETAIL_ALWAYS_INLINE constexpr void pair(Iter l, Iter r)
    {
        std::ranges::iter_swap(index, r);
        std::ranges::iter_swap(r, l);
        index = l;
    }
    SORT_DETAIL_ALWAYS_INLINE constexpr void last(Iter r)
    {
        std::ranges::iter_swap(index, r);
        index = r;
    }
    [[nodiscard]] SORT_DETAIL_ALWAYS_INLINE constexpr Iter finish() const { return index; }
};

// Makes `pairs` pairs of moves, the k-th with the elements left_base[left[k]] (left misplaced) and
// right_base[right[k]] (right misplaced): the hole takes the right-misplaced one, its place takes
// the left-misplaced one, and the left-misplaced one's place becomes the hole, which is returned.
template <typename T>
SORT_DETAIL_ALWAYS_INLINE constexpr T* move_pairs(T* hole, T* left_base, const unsigned char* left, T* right_base,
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
SORT_DETAIL_ALWAYS_INLINE constexpr void make_pairs(Mover& mover, Iter left_base, const unsigned char* left,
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

    SORT_DETAIL_ALWAYS_INLINE constexpr int left(T* base, int n, unsigned char* out) const
    {
        return detail::left_offsets<Lanes, Rel>(base, n, pivot, out);
    }
    SORT_DETAIL_ALWAYS_INLINE constexpr int right(T* base, int n, unsigned char* out) const
    {
        return detail::right_offsets<Lanes, Rel>(base, n, pivot, out);
    }
    [[nodiscard]] SORT_DETAIL_ALWAYS_INLINE constexpr bool right_misplaced(T* at) const
    {
        return Rel::right_misplaced(*at, pivot);
    }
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
SORT_DETAIL_ALWAYS_INLINE constexpr Iter partition_in_blocks(Iter first, Iter last, const Scans& scans, Mover& mover)
{
    static_assert(block > 0 && 2 * block <= 256, "offsets are stored in bytes");
    using offsets = std::array<unsigned char, std::size_t{2} * block>;
    using offset = std::iter_difference_t<Iter>;
    offsets left_found;   // offsets from left_base of left-misplaced elements, ascending
    offsets right_found;  // offsets from right_base of right-misplaced elements, descending
    Iter low = std::ranges::next(first);
    Iter high = last;  // [low, high) has not been scanned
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
// find the same offsets whatever the layer.
template <int block, typename Lanes, typename Rel, typename T>
SORT_DETAIL_ALWAYS_INLINE constexpr T* partition_blocks(T* first, T* last)
{
    // A block shorter than a vector chunk is scanned plainly (the tests' short blocks): a chunk
    // would hardly ever fit, and the compiler would see its eight-byte stores of offsets overrun the
    // short buffers.
    using lanes = std::conditional_t<(block >= Lanes::template chunk<lane_t<T>>), Lanes, plain_lanes>;
    moves_through_hole<T*> mover(first);
    return detail::partition_in_blocks<block>(first, last, value_scans<lanes, Rel, T>{*first}, mover);
}

// A leaf of isort on the block path. For integers every correct sort gives the same arrangement, so
// they go to a sorting network. Floating point must keep what insertion by neighbour swaps gives:
// -0.0 and +0.0 are equal but not the same, and NaN is equal to everything (sort_floating_leaf).
// Enumerations and pointers are equal only where their integers (lane_t) are, so they go to the
// network on those: in the layer's registers, which load them as integers, or as copies for the
// plain network; a pointer has no integer during constant evaluation, which inserts instead.
template <typename Lanes, typename T>
SORT_DETAIL_ALWAYS_INLINE constexpr void sort_block_leaf(T* first, T* last)
{
    if constexpr (std::integral<T>) {
        detail::sort_integer_leaf<Lanes>(first, last);
    } else if constexpr (std::floating_point<T>) {
        detail::sort_floating_leaf<Lanes>(first, last);
    } else {
        using L = lane_t<T>;
        if constexpr (Lanes::template sorts_leaves<L>) {
            if (!std::is_constant_evaluated() && detail::sort_leaf_in_registers<Lanes>(first, last)) {
                return;
            }
        }
        if constexpr (std::is_pointer_v<T>) {
            if (std::is_constant_evaluated()) {
                detail::insert_values(first, last);
                return;
            }
        }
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

// Makes the partitions at the front of [first, last) that its neighbours settle without a scan, a
// run of them at once, and narrows the range to what is left; returns whether it settled any (the
// caller asks again until it does not). A range that a partition made lies between pivots: the
// element before it is at most all of it, and the one after at least all of it. So a first element
// equal to the one before is the range's least, and its partition moves nothing: the range goes on
// from the next element, and so on past the whole run of that value. A first element equal to the
// one after is the greatest, and its partition swaps it with the last element below it; the
// elements above that are all equal to it, so each of their partitions moves nothing either, and
// the range ends at the pivot. [begin, end) is the range the sort was called on, whose neighbours
// bound nothing. Floating point only where the range is known to hold neither NaN, which breaks the
// bounds, nor zeros of both signs (unmixed); in the other types equal values are identical.
template <typename Lanes, typename Rel, typename T>
SORT_DETAIL_ALWAYS_INLINE constexpr bool settle_by_bounds(T*& first, T*& last, T* begin, T* end,
                                                          [[maybe_unused]] bool unmixed)
{
    if (std::floating_point<T> && !unmixed) {
        return false;
    }
    // Within the bounds, the elements other than the bound's value are the misplaced ones against it.
    if (first != begin && *first == first[-1]) {
        first = detail::find_left_misplaced<Lanes, Rel>(first + 1, last, first[-1]);
        return true;
    }
    if (last != end && *first == *last) {
        T* const below = detail::find_last_right_misplaced<Lanes, Rel>(first, last, *last);
        std::swap(*first, *below);
        last = below;
        return true;
    }
    return false;
}

// Whether a chain of ranges that split badly goes on another way (see shapes.hpp): from now on,
// where the values sort to one arrangement. Floating point is looked at once, when the chain first
// asks; a range found mixed stays with the documented partitions, and so do its sides.
template <typename T>
SORT_DETAIL_ALWAYS_INLINE constexpr bool may_finish_otherwise(T* first, T* last, split_history& history)
{
    if (history.mixed) {
        return false;
    }
    history.mixed = !detail::unmixed_values(first, last);
    return !history.mixed;
}

// The history that both sides of a partition of [first, last), which left its pivot at pivot, go on
// with: one more bad split where the split was bad, and the other way from now on where the split
// rules say so and the values allow it (may_finish_otherwise).
template <typename Rules, typename T>
SORT_DETAIL_ALWAYS_INLINE constexpr split_history history_after(T* first, T* last, T* pivot,
                                                                const split_history& history)
{
    const std::ptrdiff_t size = last - first;
    const std::ptrdiff_t smaller = std::min(pivot - first, last - (pivot + 1));
    split_history next = history;
    next.split_off_little = size >= Rules::little_min && smaller <= size / Rules::little_divisor;
    if (smaller < size / (history.otherwise ? Rules::bad_divisor_otherwise : Rules::bad_divisor)) {
        --next.bad_allowed;
    }
    if constexpr (sorts_to_one_arrangement<T>) {
        if (!history.otherwise && (next.bad_allowed < 0 || (next.split_off_little && history.split_off_little)) &&
            detail::may_finish_otherwise(first, last, next)) {
            next.otherwise = true;
            next.bad_allowed = Rules::budget_otherwise(size);
        }
    }
    return next;
}

// Whether a chain already finished the other way has spent its budget of bad splits, where isort
// heapsorts the range.
SORT_DETAIL_ALWAYS_INLINE constexpr bool budget_spent(const split_history& history, const split_history& next)
{
    return history.otherwise && next.bad_allowed < 0;
}

// isort on [first, last), part of the sort of [begin, end), with the block partition. Each
// partition is followed by a call of recurse on the smaller side and a loop on the larger one, so
// the stack holds at most log2(n) frames. Each instruction set's entry point (dispatch.hpp) passes
// itself as recurse, so that every level runs with its scans inlined. history is what the chain of
// ranges above this one has met (shapes.hpp), under the split rules Rules.
template <typename Lanes, typename Rel, typename Rules, typename T, typename Recurse>
SORT_DETAIL_ALWAYS_INLINE constexpr void isort_blocks_loop(T* first, T* last, T* begin, T* end, split_history history,
                                                           Recurse recurse)
{
    static_assert(insert_sort_cutoff <= 32, "the leaf networks sort up to 32 values");
    while (last - first > insert_sort_cutoff) {
        if (detail::settle_by_bounds<Lanes, Rel>(first, last, begin, end, history.otherwise)) {
            continue;
        }
        if (history.otherwise) {
            if (detail::finish_runs(first, last)) {
                return;
            }
            detail::median_to_front(first, last);
        }
        T* const pivot = detail::partition_blocks<partition_block, Lanes, Rel>(first, last);
        if (pivot == first && !history.otherwise) {
            // The rest lies above the pivot; in order, nothing would move again (shapes.hpp). In
            // reverse, it sorts to one arrangement whatever sorts it, and reversing is one.
            if (detail::values_in_order(first + 1, last)) {
                return;
            }
            if constexpr (sorts_to_one_arrangement<T>) {
                if (detail::values_in_reverse(first + 1, last)) {
                    detail::reverse_values(first + 1, last);
                    return;
                }
            }
        }
        const split_history next = detail::history_after<Rules>(first, last, pivot, history);
        if (detail::budget_spent(history, next)) {
            // Introsort's bound: whatever the values, n log n.
            std::make_heap(first, last);
            std::sort_heap(first, last);
            return;
        }
        const std::ptrdiff_t below = pivot - first;
        const std::ptrdiff_t above = last - (pivot + 1);
        if (below < above) {
            if (below > 1) {
                recurse(first, pivot, begin, end, next);
            }
            first = pivot + 1;
        } else {
            if (above > 1) {
                recurse(pivot + 1, last, begin, end, next);
            }
            last = pivot;
        }
        history = next;
    }
    if (last - first > 1) {
        detail::sort_block_leaf<Lanes>(first, last);
    }
}

// The history that the sort of a whole range starts with.
template <typename Rules, typename T>
constexpr split_history first_history(T* first, T* last)
{
    split_history history{.bad_allowed = Rules::budget(last - first)};
    if constexpr (Rules::starts_otherwise && sorts_to_one_arrangement<T>) {
        if (detail::may_finish_otherwise(first, last, history)) {
            history.otherwise = true;
            history.bad_allowed = Rules::budget_otherwise(last - first);
        }
    }
    return history;
}

// The plain path, which constant evaluation takes too.
template <typename Rel, typename Rules, typename T>
constexpr void isort_blocks_plain(T* first, T* last, T* begin, T* end, split_history history)
{
    detail::isort_blocks_loop<plain_lanes, Rel, Rules>(
        first, last, begin, end, history,
        [](T* f, T* l, T* b, T* e, split_history h) { detail::isort_blocks_plain<Rel, Rules>(f, l, b, e, h); });
}

}  // namespace sort::detail

#endif  // SORT_DETAIL_BLOCKS_HPP
