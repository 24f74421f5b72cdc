// SPDX-License-Identifier: MIT
// isort's partition on contiguous scalars, with its passes shared out over oneTBB's threads. Part
// of <sort/parallel.hpp>; include that header instead. The task loop that calls it is tasks.hpp.
//
// It ends in exactly the arrangement that the sequential partition's swaps give: each pass below
// is one function, and why their moves give that arrangement is in docs/parallel.md, "The shared
// partition". With L and R the left- and right-misplaced elements after first:
// 1. count_in_chunks counts the L and R elements of each chunk, writing nothing;
// 2. count_pairs finds K, the pairs that the swaps make, from the counts;
// 3. read_stretch_starts reads the value that each stretch of the walk hands to the one before;
// 4. shift_stretches shifts every stretch's values one place along the walk, all at once;
// then the walk's two ends: first takes r_1's value, and finish_walk (blocks.hpp) places the pivot.
// Passes 3 and 4 run in an isolated context, so that once any value has moved, a cancellation from
// outside cannot stop the others and lose elements.
#ifndef HQS_DETAIL_PARALLEL_PARTITION_HPP
#define HQS_DETAIL_PARALLEL_PARTITION_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/loop.hpp>
#include <sort/detail/parallel/steps.hpp>

#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// The place of the j-th (from 1) element of [first, last) for which misplaced holds, counted from
// the front, or from the back if downwards.
template <bool downwards, typename T, typename Pred>
T* nth_misplaced(T* first, T* last, std::size_t j, const Pred& misplaced)
{
    if constexpr (downwards) {
        for (T* at = last;;) {
            --at;
            j -= std::size_t{misplaced(*at)};
            if (j == 0) {
                return at;
            }
        }
    } else {
        for (T* at = first;; ++at) {
            j -= std::size_t{misplaced(*at)};
            if (j == 0) {
                return at;
            }
        }
    }
}

// One stretch of the walk: `pairs` L elements found upwards from l_low (below l_high), each paired
// with the R element found downwards from r_high (exclusive, above r_low). Each R place takes its
// L value, each L place the next R value, and the last L place takes `after`; the first R value has
// been read already. Offsets are found in blocks with the sequential partition's scans, on Layer.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE inline void shift_stretch(T* l_low, T* l_high, T* r_low, T* r_high, std::size_t pairs, T after,
                                                   T pivot)
{
    using offsets = std::array<unsigned char, std::size_t{2} * partition_block>;
    offsets left_found;
    offsets right_found;
    int left_count = 0;
    int left_used = 0;
    int right_count = 0;
    int right_used = 0;
    T* left_base = l_low;
    T* right_base = r_high;
    // The stretch is a walk of its own, which ends on `after`. The first R value belongs to the
    // stretch before, which has it already: it goes to a place of no consequence.
    T first_right{};
    moves_through_hole<T*> walk(after, std::addressof(first_right));
    while (pairs > 0) {
        // Scans that found fewer elements than the counts would run on past their bounds.
        if (left_used == left_count) {
            HQS_DETAIL_ASSERT(l_low < l_high);
            const auto length = static_cast<int>(std::min<std::ptrdiff_t>(partition_block, l_high - l_low));
            left_count = detail::left_offsets<Layer, Rel>(l_low, length, pivot, left_found.data());
            left_used = 0;
            left_base = l_low;
            l_low += length;
        }
        if (right_used == right_count) {
            HQS_DETAIL_ASSERT(r_low < r_high);
            const auto length = static_cast<int>(std::min<std::ptrdiff_t>(partition_block, r_high - r_low));
            r_high -= length;
            right_count = detail::right_offsets<Layer, Rel>(r_high, length, pivot, right_found.data());
            right_used = 0;
            right_base = r_high;
        }
        const auto now = static_cast<int>(std::min<std::size_t>(
            pairs, static_cast<std::size_t>(std::min(left_count - left_used, right_count - right_used))));
        // The round's last pair, the highest L place and the lowest R place, has not crossed.
        HQS_DETAIL_ASSERT(now == 0 || left_base + left_found[static_cast<std::size_t>(left_used + now - 1)] <
                                          right_base + right_found[static_cast<std::size_t>(right_used + now - 1)]);
        detail::make_pairs(walk, left_base, left_found.data() + left_used, right_base, right_found.data() + right_used,
                           now);
        left_used += now;
        right_used += now;
        pairs -= static_cast<std::size_t>(now);
    }
    walk.finish();
}

// shift_stretch on a layer.
template <typename Rel>
struct shift_stretch_kernel {
    template <typename Layer, typename T>
    HQS_DETAIL_ALWAYS_INLINE static void run(T* l_low, T* l_high, T* r_low, T* r_high, std::size_t pairs, T after,
                                             T pivot)
    {
        detail::shift_stretch<Layer, Rel>(l_low, l_high, r_low, r_high, pairs, after, pivot);
    }
};

// shift_stretch on `path`, as partition_on_path takes it; values that the sequential isort does
// not scan in vectors (long double, pointers under a comparator) are scanned plainly.
template <typename Comp, typename T>
void shift_stretch_on_path(vector_path path, T* l_low, T* l_high, T* r_low, T* r_high, std::size_t pairs, T after,
                           T pivot)
{
    using kernel = shift_stretch_kernel<relations_of<Comp>>;
    const vector_path on = block_sortable<T*, Comp, std::identity> ? path : vector_path::plain;
    detail::run_kernel_on_path<void, kernel, lane_t<T>>(on, l_low, l_high, r_low, r_high, pairs, after, pivot);
}

// The L and R elements among the `length` elements from at. Whole groups of 64 have a fixed
// count, which compilers turn into vector compares where they can.
template <typename T, typename Left, typename Right>
void count_misplaced(const T* at, std::size_t length, const Left& left, const Right& right, std::size_t& l,
                     std::size_t& r)
{
    constexpr std::size_t group = 64;
    unsigned ls = 0;
    unsigned rs = 0;
    for (; length >= group; length -= group, at += group) {
        for (std::size_t i = 0; i < group; ++i) {
            ls += unsigned{left(at[i])};
            rs += unsigned{right(at[i])};
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        ls += unsigned{left(at[i])};
        rs += unsigned{right(at[i])};
    }
    l = ls;
    r = rs;
}

// How partition_in_chunks cuts the elements after the pivot: chunks of `subs` sub-blocks of `sub`
// elements, the last ones shorter where the range ends, and the counts that the first pass takes.
// The counts of each sub-block are kept, so that finding the k-th L or R element looks at one
// sub-block's elements only.
template <typename T>
struct chunk_counts {
    T* body;  // the first element after the pivot
    T* last;
    std::size_t sub;
    std::size_t subs;
    std::size_t chunk;
    std::size_t chunks;
    std::size_t sub_blocks;
    // left_before[c]: L elements before chunk c; right_from[c]: R elements in chunk c and after;
    // sub_left[s], sub_right[s]: those in sub-block s.
    std::vector<std::size_t> left_before;
    std::vector<std::size_t> right_from;
    std::vector<std::uint16_t> sub_left;
    std::vector<std::uint16_t> sub_right;

    chunk_counts(T* from, T* to, std::size_t sub_size, std::size_t sub_count)
        : body(from), last(to), sub(sub_size), subs(sub_count), chunk(sub_size * sub_count),
          chunks((static_cast<std::size_t>(to - from) + chunk - 1) / chunk),
          sub_blocks((static_cast<std::size_t>(to - from) + sub_size - 1) / sub_size), left_before(chunks + 1),
          right_from(chunks + 1), sub_left(sub_blocks), sub_right(sub_blocks)
    {
    }

    [[nodiscard]] T* sub_first(std::size_t s) const { return body + s * sub; }
    [[nodiscard]] T* sub_last(std::size_t s) const { return s + 1 == sub_blocks ? last : body + (s + 1) * sub; }
    [[nodiscard]] T* chunk_first(std::size_t c) const { return body + c * chunk; }
    [[nodiscard]] T* chunk_last(std::size_t c) const { return c + 1 == chunks ? last : body + (c + 1) * chunk; }
    [[nodiscard]] std::size_t subs_end(std::size_t c) const { return std::min((c + 1) * subs, sub_blocks); }

    // The k-th L element (from the left), k from 1.
    template <typename Left>
    [[nodiscard]] T* nth_left(std::size_t k, const Left& left) const
    {
        HQS_DETAIL_ASSERT(k >= 1 && k <= left_before[chunks]);
        const auto c = static_cast<std::size_t>(std::upper_bound(left_before.begin(), left_before.end(), k - 1) -
                                                left_before.begin() - 1);
        std::size_t j = k - left_before[c];
        std::size_t s = c * subs;
        for (; j > sub_left[s]; ++s) {
            j -= sub_left[s];
        }
        return detail::nth_misplaced<false>(sub_first(s), sub_last(s), j, left);
    }
    // The k-th R element (from the right), k from 1.
    template <typename Right>
    [[nodiscard]] T* nth_right(std::size_t k, const Right& right) const
    {
        HQS_DETAIL_ASSERT(k >= 1 && k <= right_from[0]);
        const auto c = static_cast<std::size_t>(
            std::partition_point(right_from.begin() + 1, right_from.end(), [k](std::size_t n) { return n >= k; }) -
            (right_from.begin() + 1));
        std::size_t j = k - right_from[c + 1];
        std::size_t s = subs_end(c) - 1;
        for (; j > sub_right[s]; --s) {
            j -= sub_right[s];
        }
        return detail::nth_misplaced<true>(sub_first(s), sub_last(s), j, right);
    }
};

// Pass 1: counts the L and R elements of every sub-block and chunk, writing nothing, and sums them
// over the chunks; false if the counting was cancelled from outside.
template <typename T, typename Left, typename Right>
bool count_in_chunks(chunk_counts<T>& counts, const Left& left, const Right& right, bool parallel)
{
    {
        tbb::task_group_context counting;  // bound to the caller's: cancelled with it
        detail::for_each_chunk(counts.chunks, parallel, counting, [&](std::size_t c) {
            std::size_t ls = 0;
            std::size_t rs = 0;
            for (std::size_t s = c * counts.subs; s < counts.subs_end(c); ++s) {
                std::size_t l = 0;
                std::size_t r = 0;
                const auto length = static_cast<std::size_t>(counts.sub_last(s) - counts.sub_first(s));
                detail::count_misplaced(counts.sub_first(s), length, left, right, l, r);
                HQS_DETAIL_ASSERT(l <= length && r <= length);
                counts.sub_left[s] = static_cast<std::uint16_t>(l);
                counts.sub_right[s] = static_cast<std::uint16_t>(r);
                ls += l;
                rs += r;
            }
            counts.left_before[c + 1] = ls;
            counts.right_from[c] = rs;
        });
        if (counting.is_group_execution_cancelled()) {
            return false;
        }
    }
    for (std::size_t c = 0; c < counts.chunks; ++c) {
        counts.left_before[c + 1] += counts.left_before[c];
    }
    for (std::size_t c = counts.chunks; c-- > 0;) {
        counts.right_from[c] += counts.right_from[c + 1];
    }
    return true;
}

// Pass 2: K, the number of pairs that the swaps make. min(#L before t, #R from t on) is largest
// where the two counts cross: in the last chunk, then the last sub-block of it, that they enter
// with #L <= #R; only that sub-block is looked at element by element.
template <typename T, typename Left, typename Right>
std::size_t count_pairs(const chunk_counts<T>& counts, const Left& left, const Right& right)
{
    std::size_t crossing = 0;
    while (crossing + 1 < counts.chunks && counts.left_before[crossing + 1] <= counts.right_from[crossing + 1]) {
        ++crossing;
    }
    std::size_t l = counts.left_before[crossing];
    std::size_t r = counts.right_from[crossing];
    std::size_t s = crossing * counts.subs;
    while (s + 1 < counts.subs_end(crossing) && l + counts.sub_left[s] <= r - counts.sub_right[s]) {
        l += counts.sub_left[s];
        r -= counts.sub_right[s];
        ++s;
    }
    [[maybe_unused]] const std::size_t l_after = l + counts.sub_left[s];
    [[maybe_unused]] const std::size_t r_after = r - counts.sub_right[s];
    std::size_t pairs = std::min(l, r);
    for (T* at = counts.sub_first(s); at != counts.sub_last(s); ++at) {
        l += std::size_t{left(*at)};
        r -= std::size_t{right(*at)};
        pairs = std::max(pairs, std::min(l, r));
    }
    // The sub-block's elements, one by one, agree with its counts on both sides.
    HQS_DETAIL_ASSERT(l == l_after && r == r_after);
    HQS_DETAIL_ASSERT(pairs <= counts.left_before[counts.chunks] && pairs <= counts.right_from[0]);
    return pairs;
}

// The stretches of the walk, one for each chunk up to l_K's that holds L elements. Its R elements
// start at r_(k+1) for the k L elements before the chunk, and its first R value goes to the
// stretch before it.
template <typename T>
struct walk_stretches {
    std::size_t count;
    // Not std::vector: libstdc++ 12 destroys its elements by an unqualified call, whose
    // argument-dependent lookup on a pointer to a class template's specialization instantiates it,
    // which fails where the class cannot be completed.
    std::unique_ptr<T*[]> right_start;
    std::unique_ptr<T[]> first_value;
    std::vector<std::size_t> next;  // the next stretch after c that holds L elements, or count

    walk_stretches(const chunk_counts<T>& counts, T* last_left)
        : count(static_cast<std::size_t>(last_left - counts.body) / counts.chunk + 1),
          right_start(std::make_unique<T*[]>(count)), first_value(std::make_unique<T[]>(count)), next(count)
    {
        for (std::size_t c = count, after = count; c-- > 0;) {
            next[c] = after;
            if (counts.left_before[c + 1] > counts.left_before[c]) {
                after = c;
            }
        }
    }
    // The first stretch, which takes r_1.
    [[nodiscard]] std::size_t front(const chunk_counts<T>& counts) const
    {
        return counts.left_before[1] > 0 ? 0 : next[0];
    }
};

// Pass 3: the first R place of each stretch, and the value there, read before anything moves.
template <typename T, typename Right>
void read_stretch_starts(const chunk_counts<T>& counts, walk_stretches<T>& stretches, const Right& right, bool parallel,
                         tbb::task_group_context& moving)
{
    detail::for_each_chunk(stretches.count, parallel, moving, [&](std::size_t c) {
        if (counts.left_before[c + 1] > counts.left_before[c]) {
            stretches.right_start[c] = counts.nth_right(counts.left_before[c] + 1, right);
            stretches.first_value[c] = *stretches.right_start[c];
        }
    });
}

// Pass 4: every stretch shifts its values one place along the walk, all at once; the last one
// leaves the pivot's value at l_K, last_left.
template <typename Comp, typename T>
void shift_stretches(const chunk_counts<T>& counts, const walk_stretches<T>& stretches, std::size_t pairs, T* last_left,
                     T pivot, bool parallel, tbb::task_group_context& moving)
{
    const vector_path path = detail::current_path();
    detail::for_each_chunk(stretches.count, parallel, moving, [&](std::size_t c) {
        if (counts.left_before[c + 1] == counts.left_before[c]) {
            return;
        }
        const std::size_t n = std::min(counts.left_before[c + 1], pairs) - counts.left_before[c];
        const std::size_t d = stretches.next[c];
        const bool ends = d == stretches.count;
        T* const l_high = ends ? last_left + 1 : counts.chunk_last(c);
        T* const r_low = ends ? last_left + 1 : stretches.right_start[d] + 1;
        // Each stretch's L places lie below its R places, and its R places above the next one's.
        HQS_DETAIL_ASSERT(n > 0 && counts.chunk_first(c) < l_high && l_high <= r_low &&
                          r_low <= stretches.right_start[c]);
        detail::shift_stretch_on_path<Comp>(path, counts.chunk_first(c), l_high, r_low, stretches.right_start[c] + 1, n,
                                            ends ? pivot : stretches.first_value[d], pivot);
    });
}

// isort's partition of [first, last), at least two elements, pivot *first, by the passes above,
// with chunks of `subs` sub-blocks of `sub` elements (at most 65535), over the threads if parallel.
// Returns the pivot's final place, or nullptr if the counting was cancelled from outside, in which
// case nothing has moved.
template <typename Comp, typename T>
T* partition_in_chunks(T* first, T* last, std::size_t sub, std::size_t subs, bool parallel)
{
    HQS_DETAIL_ASSERT(last - first >= 2);
    HQS_DETAIL_ASSERT(sub > 0 && sub <= 65535 && subs > 0);
    using Rel = relations_of<Comp>;
    const T pivot = *first;
    const auto left = [pivot](T x) { return Rel::left_misplaced(x, pivot); };
    const auto right = [pivot](T x) { return Rel::right_misplaced(x, pivot); };
    chunk_counts<T> counts(first + 1, last, sub, subs);
    if (!detail::count_in_chunks(counts, left, right, parallel)) {
        return nullptr;
    }
    const std::size_t pairs = detail::count_pairs(counts, left, right);
    // l_K, where the stretches leave the pivot's slot, and r_(K+1), from which the walk may make
    // one more move (first where there is none).
    T* const last_left = pairs == 0 ? first : counts.nth_left(pairs, left);
    T* const next_right = counts.right_from[0] > pairs ? counts.nth_right(pairs + 1, right) : first;
    // The K-th pair is made: l_K < r_K.
    HQS_DETAIL_ASSERT(pairs == 0 || last_left < counts.nth_right(pairs, right));
    if (pairs > 0) {
        tbb::task_group_context moving(tbb::task_group_context::isolated);
        walk_stretches<T> stretches(counts, last_left);
        detail::read_stretch_starts(counts, stretches, right, parallel, moving);
        detail::shift_stretches<Comp>(counts, stretches, pairs, last_left, pivot, parallel, moving);
        *first = stretches.first_value[stretches.front(counts)];
    }
    moves_through_hole<T*> walk(pivot, last_left);
    T* const end = detail::finish_walk(walk, next_right);
    HQS_DETAIL_ASSERT(first <= end && end < last);
    return end;
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_PARALLEL_PARTITION_HPP
