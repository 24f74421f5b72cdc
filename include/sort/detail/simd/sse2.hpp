// SPDX-License-Identifier: MIT
// The partition's lane operations with SSE2, which every x86-64 has: integers of 1, 2 and 4 bytes,
// float and double. Part of <sort/sort.hpp>; include that header instead.
#ifndef HQS_DETAIL_SIMD_SSE2_HPP
#define HQS_DETAIL_SIMD_SSE2_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/scan.hpp>

#include <concepts>
#include <type_traits>

#if HQS_DETAIL_VECTOR_LAYERS && (defined(__SSE2__) || defined(_M_X64))
#define HQS_DETAIL_SSE2 1
#include <emmintrin.h>
#else
#define HQS_DETAIL_SSE2 0
#endif

#if HQS_DETAIL_SSE2

namespace hqs::inline HQS_DETAIL_BUILD::detail {

struct sse2_layer {
    template <typename L>
    static constexpr bool handles = (std::integral<L> && !std::same_as<L, bool> && sizeof(L) <= 4) ||
                                    std::same_as<L, float> || std::same_as<L, double>;

    // Enough values for at least a byte of mask bits.
    template <typename L>
    static constexpr int chunk = sizeof(L) == 1 ? 16 : 8;

    // SSE2 has no minimum or maximum of 4- or 8-byte lanes: the leaves take the plain networks.
    template <typename L>
    static constexpr bool sorts_leaves = false;

    template <typename Rel, typename L>
    static unsigned left_mask(const void* at, L pivot)
    {
        return chunk_mask<true, Rel>(static_cast<const L*>(at), pivot);
    }

    template <typename Rel, typename L>
    static unsigned right_mask(const void* at, L pivot)
    {
        return chunk_mask<false, Rel>(static_cast<const L*>(at), pivot);
    }

private:
    // SSE2 compares signed lanes only: unsigned values are compared with their top bit flipped.
    template <std::integral L>
    static __m128i splat_biased(L value)
    {
        using U = std::make_unsigned_t<L>;
        constexpr U bias = std::is_signed_v<L> ? U{0} : static_cast<U>(U{1} << (8 * sizeof(L) - 1));
        const auto biased = static_cast<U>(static_cast<U>(value) ^ bias);
        if constexpr (sizeof(L) == 1) {
            return _mm_set1_epi8(static_cast<char>(biased));
        } else if constexpr (sizeof(L) == 2) {
            return _mm_set1_epi16(static_cast<short>(biased));
        } else {
            return _mm_set1_epi32(static_cast<int>(biased));
        }
    }

    template <std::integral L>
    static __m128i greater(__m128i a, __m128i b)
    {
        if constexpr (sizeof(L) == 1) {
            return _mm_cmpgt_epi8(a, b);
        } else if constexpr (sizeof(L) == 2) {
            return _mm_cmpgt_epi16(a, b);
        } else {
            return _mm_cmpgt_epi32(a, b);
        }
    }

    // One bit per lane, lane 0 lowest.
    template <std::integral L>
    static unsigned lane_mask(__m128i lanes)
    {
        if constexpr (sizeof(L) == 1) {
            return static_cast<unsigned>(_mm_movemask_epi8(lanes));
        } else if constexpr (sizeof(L) == 2) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes, _mm_setzero_si128())));
        } else {
            return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(lanes)));
        }
    }

    // Left misplaced (left = true) or right misplaced, for each value of the chunk at `at`.
    // Integers have no NaN: !(x <= p) is x > p and !(x >= p) is x < p under either relation.
    // Floating point takes the predicates as they are: the negated ones (cmpnle, cmpnge) hold for
    // NaN, the ordered ones (cmplt, cmpgt) do not.
    template <bool left, typename Rel, typename L>
    static unsigned chunk_mask(const L* at, L pivot)
    {
        constexpr bool built_in = std::same_as<Rel, built_in_relations>;
        if constexpr (std::same_as<L, float>) {
            const __m128 p = _mm_set1_ps(pivot);
            const auto compare = [&](const float* lanes) {
                const __m128 x = _mm_loadu_ps(lanes);
                if constexpr (left) {
                    return static_cast<unsigned>(_mm_movemask_ps(built_in ? _mm_cmpnle_ps(x, p) : _mm_cmpgt_ps(x, p)));
                } else {
                    return static_cast<unsigned>(_mm_movemask_ps(built_in ? _mm_cmpnge_ps(x, p) : _mm_cmplt_ps(x, p)));
                }
            };
            return compare(at) | compare(at + 4) << 4U;
        } else if constexpr (std::same_as<L, double>) {
            const __m128d p = _mm_set1_pd(pivot);
            const auto compare = [&](const double* lanes) {
                const __m128d x = _mm_loadu_pd(lanes);
                if constexpr (left) {
                    return static_cast<unsigned>(_mm_movemask_pd(built_in ? _mm_cmpnle_pd(x, p) : _mm_cmpgt_pd(x, p)));
                } else {
                    return static_cast<unsigned>(_mm_movemask_pd(built_in ? _mm_cmpnge_pd(x, p) : _mm_cmplt_pd(x, p)));
                }
            };
            return compare(at) | compare(at + 2) << 2U | compare(at + 4) << 4U | compare(at + 6) << 6U;
        } else {
            const __m128i bias = splat_biased<L>(0);
            const __m128i p = splat_biased<L>(pivot);
            const auto compare = [&](const L* lanes) {
                const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)), bias);
                return lane_mask<L>(left ? greater<L>(x, p) : greater<L>(p, x));
            };
            if constexpr (sizeof(L) == 4) {
                return compare(at) | compare(at + 4) << 4U;
            } else {
                return compare(at);
            }
        }
    }
};

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_SSE2

#endif  // HQS_DETAIL_SIMD_SSE2_HPP
