// isort on contiguous integers. Part of <sort/sort.hpp>; include that header instead.
//
// The partition finds the misplaced elements in blocks, without a branch per element, and then
// moves them; it ends in exactly the arrangement, and with the pivot in exactly the place, that the
// documented scans and swaps give. That arrangement follows from three facts about the swaps, with
// pivot p = *first, l_1 < l_2 < ... the positions after first of the elements > p, and
// r_1 > r_2 > ... the positions of the elements < p:
// - Elements equal to p never move, and the pivot's slot walks first -> r_1 -> l_1 -> r_2 -> l_2 ...:
//   *first = *r_1, *r_k = *l_k, *l_k = *r_(k+1). Two moves per pair, no swap needed.
// - Pair k is made while l_k < r_k. Since l rises and r falls, the pairs made are the first K.
// - After them one more move *l_K = *r_(K+1) is made iff r_(K+1) exists and r_(K+1) > l_K
//   (l_0 = first). The pivot then ends at r_(K+1), else at l_K.
// Pairs found in a left block and a right block that do not overlap always have l_k < r_k, so whole
// blocks need no test; only the last few blocks' worth of elements take the crossing rule.
#ifndef SORT_DETAIL_INTEGERS_HPP
#define SORT_DETAIL_INTEGERS_HPP

#include <sort/detail/insertion.hpp>
#include <sort/detail/network.hpp>
#include <sort/detail/scan.hpp>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>

namespace sort::detail {

// Makes `pairs` pairs of moves, the k-th with the elements left_base[left[k]] (> pivot) and
// right_top[-1 - right[k]] (< pivot): the hole takes the smaller one, its place takes the greater
// one, and the greater one's place becomes the hole, which is returned.
template <typename T>
constexpr T* move_pairs(T* hole, T* left_base, const unsigned char* left, T* right_top, const unsigned char* right,
                        int pairs)
{
    for (int k = 0; k < pairs; ++k) {
        T* const l = left_base + left[k];
        T* const r = right_top - 1 - right[k];
        *hole = *r;
        *r = *l;
        hole = l;
    }
    return hole;
}

// Elements scanned at a time from each end. Offsets within the last window, which spans less than
// two blocks, are stored in bytes, so a block holds at most 128 elements; 64 is a whole number of
// vectors for every element size, and keeps both offset buffers within a few cache lines.
inline constexpr int partition_block = 64;

// The partition of isort on [first, last), at least two elements, pivot *first; returns the pivot's
// final place. block (at most 128) is a parameter so that tests can make short ranges cross many
// blocks; vector picks the scan (see scan.hpp), which finds the same offsets either way.
template <int block = partition_block, bool vector = true, std::integral T>
constexpr T* partition_integers(T* first, T* last)
{
    static_assert(block > 0 && 2 * block <= 256, "offsets are stored in bytes");
    using offsets = std::array<unsigned char, std::size_t{2} * block>;
    offsets left_found;   // offsets from left_base of elements > pivot, ascending
    offsets right_found;  // offsets down from right_top - 1 of elements < pivot
    const T pivot = *first;
    T* hole = first;  // the pivot's slot: first, then the last l_k moved
    T* low = first + 1;
    T* high = last;  // [low, high) has not been scanned
    T* left_base = low;
    T* right_top = high;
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
            left_count = offsets_of_greater<vector>(low, block, pivot, left_found.data());
            left_used = 0;
            left_base = low;
            low += block;
        }
        if (need_right) {
            right_count = offsets_of_less_downwards<vector>(high, block, pivot, right_found.data());
            right_used = 0;
            right_top = high;
            high -= block;
        }
        const int pairs = std::min(left_count - left_used, right_count - right_used);
        hole = move_pairs(hole, left_base, left_found.data() + left_used, right_top, right_found.data() + right_used,
                          pairs);
        left_used += pairs;
        right_used += pairs;
    }

    // The rest: (hole, last r moved) still holds its first values. Below window_low it holds no
    // element > pivot, and from window_high on no element < pivot, so only [window_low,
    // window_high) can make pairs; it spans less than two blocks.
    T* const window_low = left_used < left_count ? left_base + left_found.data()[left_used] : low;
    T* const window_high = right_used < right_count ? right_top - right_found.data()[right_used] : high;
    const auto window = static_cast<int>(window_high - window_low);
    left_count = offsets_of_greater<vector>(window_low, window, pivot, left_found.data());
    right_count = offsets_of_less_downwards<vector>(window_high, window, pivot, right_found.data());
    int pairs = 0;
    for (int k = 0, candidates = std::min(left_count, right_count); k < candidates; ++k) {
        // True for a prefix of k only; summing avoids a branch per pair.
        pairs += int{left_found.data()[k] < window - 1 - right_found.data()[k]};
    }
    hole = move_pairs(hole, window_low, left_found.data(), window_high, right_found.data(), pairs);
    if (pairs < right_count) {
        // r_(K+1) is in the window: the last move is made iff it lies above l_K, the hole.
        T* const r = window_high - 1 - right_found.data()[pairs];
        if (r > hole) {
            *hole = *r;
            hole = r;
        }
    } else if (pairs == 0) {
        // r_(K+1), if any, lies below the window, past elements equal to the pivot.
        T* r = window_low - 1;
        while (r > hole && *r >= pivot) {
            --r;
        }
        if (r > hole) {
            *hole = *r;
            hole = r;
        }
    }
    *hole = pivot;
    return hole;
}

// isort on [first, last). Each partition is followed by a recursive call on the smaller side and a
// loop on the larger one, so the stack holds at most log2(n) frames. The leaves go to a sorting
// network: for integers every correct sort gives the same arrangement.
template <std::integral T>
constexpr void isort_integers(T* first, T* last)
{
    static_assert(insert_sort_cutoff <= 32, "the leaf networks sort up to 32 values");
    while (last - first > insert_sort_cutoff) {
        T* const pivot = partition_integers(first, last);
        if (pivot - first < last - (pivot + 1)) {
            isort_integers(first, pivot);
            first = pivot + 1;
        } else {
            isort_integers(pivot + 1, last);
            last = pivot;
        }
    }
    if (last - first > 1) {
        sort_leaf(first, last);
    }
}

}  // namespace sort::detail

#endif  // SORT_DETAIL_INTEGERS_HPP
