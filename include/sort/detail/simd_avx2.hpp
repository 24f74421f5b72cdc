// The partition's lane operations with AVX2: integers of every width, float and double, 256 bits
// at a time. Part of <sort/sort.hpp>; include that header instead.
//
// The functions carry the target attribute, so the header needs no -mavx2; dispatch.hpp calls them
// only where the processor has AVX2, from functions that carry the same attribute, so that they are
// inlined there. Lambdas would not inherit the attribute, so there are none.
#ifndef SORT_DETAIL_SIMD_AVX2_HPP
#define SORT_DETAIL_SIMD_AVX2_HPP

#include <sort/detail/scan.hpp>

#include <concepts>
#include <type_traits>

#if !defined(SORT_NO_VECTOR) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SORT_DETAIL_AVX2 1
#define SORT_DETAIL_AVX2_TARGET __attribute__((target("avx2")))
#include <immintrin.h>
#else
#define SORT_DETAIL_AVX2 0
#endif

#if SORT_DETAIL_AVX2

namespace sort::detail {

struct avx2_lanes {
    template <typename L>
    static constexpr bool
        handles = (std::integral<L> && !std::same_as<L, bool>) || std::same_as<L, float> || std::same_as<L, double>;

    // A whole register of bytes, else at least a byte of mask bits.
    template <typename L>
    static constexpr int chunk = sizeof(L) == 1   ? 32
                                 : sizeof(L) == 2 ? 16
                                                  : 8;

    template <typename Rel, typename L>
    SORT_DETAIL_AVX2_TARGET static unsigned left_mask(const void* at, L pivot)
    {
        return chunk_mask<true, Rel>(static_cast<const L*>(at), pivot);
    }

    template <typename Rel, typename L>
    SORT_DETAIL_AVX2_TARGET static unsigned right_mask(const void* at, L pivot)
    {
        return chunk_mask<false, Rel>(static_cast<const L*>(at), pivot);
    }

private:
    // AVX2 compares signed lanes only: unsigned values are compared with their top bit flipped.
    template <std::integral L>
    SORT_DETAIL_AVX2_TARGET static __m256i splat_biased(L value)
    {
        using U = std::make_unsigned_t<L>;
        constexpr U bias = std::is_signed_v<L> ? U{0} : static_cast<U>(U{1} << (8 * sizeof(L) - 1));
        const auto biased = static_cast<U>(static_cast<U>(value) ^ bias);
        if constexpr (sizeof(L) == 1) {
            return _mm256_set1_epi8(static_cast<char>(biased));
        } else if constexpr (sizeof(L) == 2) {
            return _mm256_set1_epi16(static_cast<short>(biased));
        } else if constexpr (sizeof(L) == 4) {
            return _mm256_set1_epi32(static_cast<int>(biased));
        } else {
            return _mm256_set1_epi64x(static_cast<long long>(biased));
        }
    }

    // One bit per lane, lane 0 lowest, for a ... b.
    template <std::integral L>
    SORT_DETAIL_AVX2_TARGET static unsigned greater_mask(__m256i a, __m256i b)
    {
        if constexpr (sizeof(L) == 1) {
            return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(a, b)));
        } else if constexpr (sizeof(L) == 2) {
            const __m256i lanes = _mm256_cmpgt_epi16(a, b);
            const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
            return static_cast<unsigned>(_mm_movemask_epi8(bytes));
        } else if constexpr (sizeof(L) == 4) {
            return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b))));
        } else {
            return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(a, b))));
        }
    }

    template <std::integral L>
    SORT_DETAIL_AVX2_TARGET static __m256i load_biased(const L* at, __m256i bias)
    {
        return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), bias);
    }

    // Floating point takes the predicates as they are: the negated ones (NLE, NGE, unordered) hold
    // for NaN, the ordered ones (LT, GT) do not.
    template <bool left, typename Rel>
    SORT_DETAIL_AVX2_TARGET static unsigned float_mask(__m256 x, __m256 p)
    {
        if constexpr (std::same_as<Rel, built_in_relations>) {
            return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(x, p, left ? _CMP_NLE_UQ : _CMP_NGE_UQ)));
        } else {
            return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(x, p, left ? _CMP_GT_OQ : _CMP_LT_OQ)));
        }
    }

    template <bool left, typename Rel>
    SORT_DETAIL_AVX2_TARGET static unsigned double_mask(__m256d x, __m256d p)
    {
        if constexpr (std::same_as<Rel, built_in_relations>) {
            return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, p, left ? _CMP_NLE_UQ : _CMP_NGE_UQ)));
        } else {
            return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, p, left ? _CMP_GT_OQ : _CMP_LT_OQ)));
        }
    }

    // Left misplaced (left = true) or right misplaced, for each value of the chunk at `at`.
    // Integers have no NaN: !(x <= p) is x > p and !(x >= p) is x < p under either relation.
    template <bool left, typename Rel, typename L>
    SORT_DETAIL_AVX2_TARGET static unsigned chunk_mask(const L* at, L pivot)
    {
        if constexpr (std::same_as<L, float>) {
            return float_mask<left, Rel>(_mm256_loadu_ps(at), _mm256_set1_ps(pivot));
        } else if constexpr (std::same_as<L, double>) {
            const __m256d p = _mm256_set1_pd(pivot);
            return double_mask<left, Rel>(_mm256_loadu_pd(at), p) | double_mask<left, Rel>(_mm256_loadu_pd(at + 4), p)
                                                                        << 4U;
        } else {
            const __m256i bias = splat_biased<L>(0);
            const __m256i p = splat_biased<L>(pivot);
            if constexpr (sizeof(L) == 8) {
                const __m256i low = load_biased(at, bias);
                const __m256i high = load_biased(at + 4, bias);
                return left ? greater_mask<L>(low, p) | greater_mask<L>(high, p) << 4U
                            : greater_mask<L>(p, low) | greater_mask<L>(p, high) << 4U;
            } else {
                const __m256i x = load_biased(at, bias);
                return left ? greater_mask<L>(x, p) : greater_mask<L>(p, x);
            }
        }
    }
};

}  // namespace sort::detail

#endif  // SORT_DETAIL_AVX2

#endif  // SORT_DETAIL_SIMD_AVX2_HPP
