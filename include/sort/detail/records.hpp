// SPDX-License-Identifier: MIT
// isort on records by a projected key: where the key is an integer, float or double, in the default
// order or under a name for <, each stretch's keys are gathered and compared by the scalars' vector
// scans, and leaves that nobody can watch being moved are sorted by their keys. Part of
// <sort/sort.hpp>; include that header instead.
//
// The elements move as the block partition moves them (blocks.hpp): by the documented swaps, or
// through the pivot's slot where nobody can tell; the keys only find the misplaced ones.
#ifndef HQS_DETAIL_RECORDS_HPP
#define HQS_DETAIL_RECORDS_HPP

#include <sort/detail/blocks.hpp>
#include <sort/detail/config.hpp>
#include <sort/detail/insertion.hpp>
#include <sort/detail/network.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/scan.hpp>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// GCC 12 sees that the scans of a gathered stretch start at the start of its buffer, and takes
// their chunks from the top, and the last few values below them, for reads that could run on below
// it (-Waggressive-loop-optimizations, -Warray-bounds); they never do, since each chunk is read
// only while a whole chunk is left, and the values below the last one are fewer than a chunk.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waggressive-loop-optimizations"
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
// The loops that gather keys: unrolled, and never vectorised, since a vector gather and scatter of
// the keys (which clang makes on the AVX-512 path) takes several times as long as plain loads and
// stores.
#if defined(__clang__)
#define HQS_DETAIL_GATHER_LOOP _Pragma("clang loop vectorize(disable) unroll_count(8)")
#elif defined(__GNUC__)
#define HQS_DETAIL_GATHER_LOOP _Pragma("GCC unroll 8")
#else
#define HQS_DETAIL_GATHER_LOOP
#endif

// Asks the processor to fetch the n elements below at, where it would not fetch ahead by itself.
template <typename T>
HQS_DETAIL_ALWAYS_INLINE inline void prefetch_below([[maybe_unused]] const T* at, [[maybe_unused]] int n)
{
#if defined(__GNUC__) || defined(__clang__)
    constexpr int line = 64;
    const auto* const end = reinterpret_cast<const char*>(at);
    for (int i = 1; i <= n * static_cast<int>(sizeof(T)); i += line) {
        __builtin_prefetch(end - i);
    }
#endif
}

// The scans of the block partition on keys: each stretch's keys are gathered into a buffer and
// compared with the pivot's key by the vector scans of scalars (scan.hpp), which find the same
// offsets as comp's relations on the keys would (Rel is those relations, built in or derived
// from <). The projection is regular, so the pivot's key is taken once.
template <typename Layer, typename Rel, typename Iter, typename Proj>
struct key_scans {
    using key = key_t<Iter, Proj>;
    Proj& proj;
    key pivot;
    key* keys;  // room for 2 * partition_block keys

    HQS_DETAIL_ALWAYS_INLINE constexpr void gather(Iter base, int n) const
    {
        HQS_DETAIL_ASSERT(n >= 0 && n <= 2 * partition_block);  // keys holds them
        if constexpr (std::is_member_object_pointer_v<Proj>) {
            // A member's offset, which the stores of keys could otherwise be taken to change.
            const Proj member = proj;
            HQS_DETAIL_GATHER_LOOP
            for (int i = 0; i < n; ++i) {
                keys[i] = (*(base + static_cast<std::iter_difference_t<Iter>>(i))).*member;
            }
        } else {
            HQS_DETAIL_GATHER_LOOP
            for (int i = 0; i < n; ++i) {
                keys[i] = std::invoke(proj, *(base + static_cast<std::iter_difference_t<Iter>>(i)));
            }
        }
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr int left(Iter base, int n, unsigned char* out) const
    {
        gather(base, n);
        return detail::left_offsets<Layer, Rel>(keys, n, pivot, out);
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr int right(Iter base, int n, unsigned char* out) const
    {
        // The right scan's stretches lie one below the other, and each is gathered upwards, so the
        // processor would fetch nothing ahead of the next one; asked to, it takes about a tenth off
        // the time on records.
        if constexpr (std::contiguous_iterator<Iter>) {
            if (!std::is_constant_evaluated()) {
                detail::prefetch_below(std::to_address(base), n);
            }
        }
        gather(base, n);
        return detail::right_offsets<Layer, Rel>(keys, n, pivot, out);
    }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool left_misplaced(Iter at) const
    {
        return Rel::left_misplaced(static_cast<key>(std::invoke(proj, *at)), pivot);
    }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool right_misplaced(Iter at) const
    {
        return Rel::right_misplaced(static_cast<key>(std::invoke(proj, *at)), pivot);
    }
    // Gathering keys costs a pass of its own, which a stretch in order need not take.
    static constexpr bool scans_ends_first = true;
};

// Leaves of records that nobody can watch being moved, by integer keys of at most four bytes,
// and not too large to copy aside: insertion leaves them ordered by key and, among equal keys, in
// the order they came, which is the order of (key, position) pairs. So the pairs are packed into
// 8-byte integers, sorted by the leaf networks, and the records put in their order.
template <typename Iter, typename Proj, typename K = key_t<Iter, Proj>>
concept leaf_by_packed_keys = swaps_unobserved<Iter> && std::integral<K> && sizeof(K) <= 4 &&
                              sizeof(std::iter_value_t<Iter>) <= 32;

template <typename Layer, typename Iter, typename Proj>
HQS_DETAIL_ALWAYS_INLINE inline void sort_leaf_by_packed_keys(Iter first, Iter last, Proj& proj)
{
    using key = key_t<Iter, Proj>;
    using value = std::iter_value_t<Iter>;
    using offset = std::iter_difference_t<Iter>;
    // A pair is the key, biased to unsigned, in the upper 32 bits, and the position, below
    // insert_sort_cutoff, in the lower.
    static_assert(sizeof(key) <= 4, "the biased key fits the upper half");
    HQS_DETAIL_ASSERT(first <= last && last - first <= insert_sort_cutoff);  // packed and aside hold them
    const auto size = static_cast<int>(last - first);
    std::uint64_t packed[insert_sort_cutoff];
    for (int i = 0; i < size; ++i) {
        const auto k = static_cast<std::int64_t>(std::invoke(proj, *(first + static_cast<offset>(i))));
        const auto biased = static_cast<std::uint64_t>(k - std::int64_t{std::numeric_limits<key>::min()});
        packed[i] = biased << 32U | static_cast<std::uint64_t>(i);
    }
    detail::sort_block_leaf<Layer>(packed, packed + size);
    alignas(value) unsigned char aside[insert_sort_cutoff * sizeof(value)];
    std::memcpy(aside, std::addressof(*first), static_cast<std::size_t>(size) * sizeof(value));
    for (int i = 0; i < size; ++i) {
        std::memcpy(std::addressof(*(first + static_cast<offset>(i))),
                    aside + (packed[i] & 0xffffffffU) * sizeof(value), sizeof(value));
    }
}

// Leaves of the other records that nobody can watch being moved. Insertion leaves them ordered by
// key and, among equal keys, in the order they came; where < on the keys is a strict weak order
// (integers, and floating point without NaN, -0.0 and +0.0 being equivalent), that puts each record
// at its rank: the number of keys less than its own, plus the number of equal ones before it. The
// ranks are counted over 32 slots whatever the leaf's size, the unused ones holding the greatest
// key (never less than a key, and when equal to one, after it), a loop without a branch that the
// compiler can vectorise; against insertion of the records themselves it takes about a quarter
// off the sort of 16- and 32-byte records. Returns false, having moved nothing, on a NaN key.
template <typename Iter, typename Proj>
HQS_DETAIL_ALWAYS_INLINE inline bool sort_leaf_by_ranks(Iter first, Iter last, Proj& proj)
{
    using key = key_t<Iter, Proj>;
    using value = std::iter_value_t<Iter>;
    using offset = std::iter_difference_t<Iter>;
    constexpr int slots = 32;
    static_assert(insert_sort_cutoff <= slots);
    HQS_DETAIL_ASSERT(first <= last && last - first <= insert_sort_cutoff);  // keys and aside hold them
    const auto size = static_cast<int>(last - first);
    key keys[slots];
    bool unordered = false;
    for (int i = 0; i < size; ++i) {
        keys[i] = std::invoke(proj, *(first + static_cast<offset>(i)));
        if constexpr (std::floating_point<key>) {
            unordered |= std::isnan(keys[i]);
        }
    }
    if (unordered) {
        return false;
    }
    std::fill(keys + size, keys + slots,
              std::numeric_limits<key>::has_infinity ? std::numeric_limits<key>::infinity()
                                                     : std::numeric_limits<key>::max());
    unsigned char ranks[slots];
    for (int i = 0; i < size; ++i) {
        const key own = keys[i];
        int rank = 0;
        for (int j = 0; j < slots; ++j) {
            rank += int{keys[j] < own} + int{keys[j] == own && j < i};
        }
        ranks[i] = static_cast<unsigned char>(rank);
    }
    alignas(value) unsigned char aside[insert_sort_cutoff * sizeof(value)];
    std::memcpy(aside, std::addressof(*first), static_cast<std::size_t>(size) * sizeof(value));
    for (int i = 0; i < size; ++i) {
        std::memcpy(std::addressof(*(first + static_cast<offset>(ranks[i]))),
                    aside + static_cast<std::size_t>(i) * sizeof(value), sizeof(value));
    }
    return true;
}

// The partition on keys, with Layer' scans; the elements move as partition_in_blocks_by moves them.
template <typename Layer, typename Rel, typename Comp, typename Proj>
struct partition_by_keys {
    Comp& comp;
    Proj& proj;
    template <typename Iter>
    HQS_DETAIL_ALWAYS_INLINE constexpr void leaf(Iter first, Iter last) const
    {
        if constexpr (leaf_by_packed_keys<Iter, Proj> && std::contiguous_iterator<Iter>) {
            if (!std::is_constant_evaluated() && last - first > 1) {
                detail::sort_leaf_by_packed_keys<Layer>(first, last, proj);
                return;
            }
        } else if constexpr (swaps_unobserved<Iter> && std::contiguous_iterator<Iter>) {
            if (!std::is_constant_evaluated() && last - first > 1 && detail::sort_leaf_by_ranks(first, last, proj)) {
                return;
            }
        }
        detail::insert_sort_range(first, last, comp, proj);
    }
    template <typename Iter>
    HQS_DETAIL_ALWAYS_INLINE constexpr Iter operator()(Iter first, Iter last) const
    {
        using key = key_t<Iter, Proj>;
        // A block shorter than a vector chunk is scanned plainly, as in partition_blocks.
        using layer = std::conditional_t<(partition_block >= Layer::template chunk<lane_t<key>>), Layer, plain_layer>;
        key keys[2 * partition_block];
        const key_scans<layer, Rel, Iter, Proj> scans{proj, std::invoke(proj, *first), keys};
        if constexpr (swaps_unobserved<Iter>) {
            moves_through_hole<Iter> mover(first);
            return detail::partition_through_hole(first, last, scans, mover);
        } else {
            moves_by_swaps<Iter> mover(first);
            return detail::partition_in_blocks<partition_block>(first, last, scans, mover);
        }
    }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_RECORDS_HPP
