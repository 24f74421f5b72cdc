// The partition's lane operations with AVX2: integers of every width, float and double, 256 bits
// at a time. Part of <sort/sort.hpp>; include that header instead.
//
// The functions carry the target attribute, so the header needs no -mavx2; dispatch.hpp calls them
// only where the processor has AVX2, from functions that carry the same attribute, so that they are
// inlined there. Lambdas would not inherit the attribute, so there are none.
#ifndef SORT_DETAIL_SIMD_AVX2_HPP
#define SORT_DETAIL_SIMD_AVX2_HPP

#include <sort/detail/scan.hpp>

#include <bit>
#include <concepts>
#include <limits>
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

    // The leaves' operations (network.hpp): integers of 4 and 8 bytes, 4 or 8 to a register.
    template <typename L>
    static constexpr bool sorts_leaves = std::integral<L> && (sizeof(L) == 4 || sizeof(L) == 8);
    template <typename L>
    static constexpr int leaf_lanes = 32 / sizeof(L);
    using leaf_register = __m256i;

    // The bits of the first `count` values at `at` (0 to leaf_lanes<L>), values of L or of a
    // floating-point type of its size, and L's greatest value in the lanes after them; only those
    // values are read.
    template <typename L, typename T>
    SORT_DETAIL_AVX2_TARGET static void load_leaf(__m256i& v, const T* at, int count)
    {
        static_assert(sizeof(T) == sizeof(L));
        const __m256i greatest = splat<L>(std::numeric_limits<L>::max());
        if (count == leaf_lanes<L>) {
            v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        } else if (count == 0) {
            v = greatest;
        } else {
            const __m256i taken = first_lanes<L>(count);
            v = _mm256_blendv_epi8(greatest, masked_load(at, taken), taken);
        }
    }

    // Stores the first `count` lanes at `at`; only those values are written.
    template <typename L, typename T>
    SORT_DETAIL_AVX2_TARGET static void store_leaf(T* at, const __m256i& v, int count)
    {
        static_assert(sizeof(T) == sizeof(L));
        if (count == leaf_lanes<L>) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
        } else if (count != 0) {
            const __m256i taken = first_lanes<L>(count);
            if constexpr (std::same_as<T, float>) {
                _mm256_maskstore_ps(at, taken, _mm256_castsi256_ps(v));
            } else if constexpr (std::same_as<T, double>) {
                _mm256_maskstore_pd(at, taken, _mm256_castsi256_pd(v));
            } else if constexpr (sizeof(T) == 4) {
                _mm256_maskstore_epi32(reinterpret_cast<int*>(at), taken, v);
            } else {
                _mm256_maskstore_epi64(reinterpret_cast<long long*>(at), taken, v);
            }
        }
    }

    // Turns the bits of float or double values into integers that order as the values do, -0.0
    // just below +0.0, and back: negative values have all bits but the sign flipped.
    template <std::floating_point T>
    SORT_DETAIL_AVX2_TARGET static void flip_negative(__m256i& v)
    {
        if constexpr (sizeof(T) == 4) {
            v = _mm256_xor_si256(v, _mm256_and_si256(_mm256_srai_epi32(v, 31), _mm256_set1_epi32(0x7fffffff)));
        } else {
            const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), v);
            v = _mm256_xor_si256(v, _mm256_and_si256(negative, _mm256_set1_epi64x(0x7fffffffffffffff)));
        }
    }

    // Whether the first `count` lanes of the bits of float or double values hold a NaN, a -0.0
    // and a +0.0.
    struct floating_lanes {
        bool nan = false;
        bool negative_zero = false;
        bool positive_zero = false;
    };

    template <std::floating_point T>
    SORT_DETAIL_AVX2_TARGET static void find_nan_and_zeros(const __m256i& v, int count, floating_lanes& found)
    {
        const auto taken = static_cast<unsigned>((1 << count) - 1);
        unsigned nan = 0;
        unsigned zero = 0;
        unsigned negative = 0;
        if constexpr (sizeof(T) == 4) {
            const __m256 x = _mm256_castsi256_ps(v);
            nan = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(x, x, _CMP_UNORD_Q)));
            zero = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ)));
            negative = static_cast<unsigned>(_mm256_movemask_ps(x));
        } else {
            const __m256d x = _mm256_castsi256_pd(v);
            nan = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, x, _CMP_UNORD_Q)));
            zero = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ)));
            negative = static_cast<unsigned>(_mm256_movemask_pd(x));
        }
        found.nan |= (nan & taken) != 0;
        found.negative_zero |= (zero & negative & taken) != 0;
        found.positive_zero |= (zero & ~negative & taken) != 0;
    }

    // Lane by lane, the lesser value to low and the greater to high.
    template <typename L>
    SORT_DETAIL_AVX2_TARGET static void exchange(__m256i& low, __m256i& high)
    {
        const __m256i a = low;
        const __m256i b = high;
        if constexpr (sizeof(L) == 4 && std::is_signed_v<L>) {
            low = _mm256_min_epi32(a, b);
            high = _mm256_max_epi32(a, b);
        } else if constexpr (sizeof(L) == 4) {
            low = _mm256_min_epu32(a, b);
            high = _mm256_max_epu32(a, b);
        } else {
            const __m256i bias = splat_biased<L>(0);
            const __m256i swapped = _mm256_cmpgt_epi64(_mm256_xor_si256(a, bias), _mm256_xor_si256(b, bias));
            low = _mm256_blendv_epi8(a, b, swapped);
            high = _mm256_blendv_epi8(b, a, swapped);
        }
    }

    // Lane i against lane i ^ partner: the lower lane of each pair takes the lesser value.
    template <typename L, int partner>
    SORT_DETAIL_AVX2_TARGET static void exchange_within(__m256i& v)
    {
        __m256i low = v;
        __m256i high = permute<L, partner>(v);
        exchange<L>(low, high);
        constexpr int take_high = upper_of_pairs<L, partner>();  // a macro argument must not hold a comma
        v = _mm256_blend_epi32(low, high, take_high);
    }

    template <typename L>
    SORT_DETAIL_AVX2_TARGET static void reverse(__m256i& v)
    {
        v = permute<L, leaf_lanes<L> - 1>(v);
    }

private:
    template <std::integral L>
    SORT_DETAIL_AVX2_TARGET static __m256i splat(L value)
    {
        if constexpr (sizeof(L) == 4) {
            return _mm256_set1_epi32(static_cast<int>(value));
        } else {
            return _mm256_set1_epi64x(static_cast<long long>(value));
        }
    }

    // All ones in the first `count` lanes.
    template <typename L>
    SORT_DETAIL_AVX2_TARGET static __m256i first_lanes(int count)
    {
        if constexpr (sizeof(L) == 4) {
            return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        } else {
            return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
        }
    }

    template <typename T>
    SORT_DETAIL_AVX2_TARGET static __m256i masked_load(const T* at, __m256i taken)
    {
        if constexpr (std::same_as<T, float>) {
            return _mm256_castps_si256(_mm256_maskload_ps(at, taken));
        } else if constexpr (std::same_as<T, double>) {
            return _mm256_castpd_si256(_mm256_maskload_pd(at, taken));
        } else if constexpr (sizeof(T) == 4) {
            return _mm256_maskload_epi32(reinterpret_cast<const int*>(at), taken);
        } else {
            return _mm256_maskload_epi64(reinterpret_cast<const long long*>(at), taken);
        }
    }

    // The blend mask, one bit per 4 bytes, of the lanes that are the upper of their pairs: those
    // with partner's highest bit set.
    template <typename L, int partner>
    static constexpr int upper_of_pairs()
    {
        constexpr auto upper = static_cast<int>(std::bit_floor(static_cast<unsigned>(partner)));
        constexpr int dwords = sizeof(L) / 4;
        int mask = 0;
        for (int lane = 0; lane < leaf_lanes<L>; ++lane) {
            if ((lane & upper) != 0) {
                mask |= ((1 << dwords) - 1) << (lane * dwords);
            }
        }
        return mask;
    }

    // Lane i takes lane i ^ partner.
    template <typename L, int partner>
    SORT_DETAIL_AVX2_TARGET static __m256i permute(__m256i v)
    {
        if constexpr (sizeof(L) == 4 && partner < 4) {
            constexpr int order = (0 ^ partner) | (1 ^ partner) << 2 | (2 ^ partner) << 4 | (3 ^ partner) << 6;
            return _mm256_shuffle_epi32(v, order);
        } else if constexpr (sizeof(L) == 4) {
            return _mm256_permutevar8x32_epi32(v,
                                               _mm256_setr_epi32(0 ^ partner, 1 ^ partner, 2 ^ partner, 3 ^ partner,
                                                                 4 ^ partner, 5 ^ partner, 6 ^ partner, 7 ^ partner));
        } else {
            constexpr int order = (0 ^ partner) | (1 ^ partner) << 2 | (2 ^ partner) << 4 | (3 ^ partner) << 6;
            return _mm256_permute4x64_epi64(v, order);
        }
    }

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
