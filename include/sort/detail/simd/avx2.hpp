// SPDX-License-Identifier: MIT
// The partition's lane operations with AVX2: integers of every width, float and double, 256 bits
// at a time. Part of <sort/sort.hpp>; include that header instead.
//
// The functions carry the target attribute, so the header needs no -mavx2; they are called only
// where the processor has AVX2, from the layer's entry in dispatch.hpp, which carries the same
// attribute, so that they are inlined there. Lambdas would not inherit the attribute, so there are none
// but the one that builds a table during compilation.
#ifndef HQS_DETAIL_SIMD_AVX2_HPP
#define HQS_DETAIL_SIMD_AVX2_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/scan.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#if HQS_DETAIL_VECTOR_LAYERS && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define HQS_DETAIL_AVX2 1
#define HQS_DETAIL_AVX2_TARGET __attribute__((target("avx2")))
#include <immintrin.h>
#else
#define HQS_DETAIL_AVX2 0
#endif

#if HQS_DETAIL_AVX2

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// For each mask of eight lanes, the indices of its lanes, lowest first, then of the others, a
// nibble each, the first lowest: the permutes of the AVX2 layer's compress.
inline constexpr auto avx2_compress_indices = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t mask = 0; mask < table.size(); ++mask) {
        std::uint32_t packed = 0;
        unsigned next = 0;
        for (const bool taken : {true, false}) {
            for (std::uint32_t lane = 0; lane < 8; ++lane) {
                if (((mask >> lane & 1U) != 0) == taken) {
                    packed |= lane << (4 * next++);
                }
            }
        }
        table[mask] = packed;
    }
    return table;
}();

struct avx2_layer {
    template <typename L>
    static constexpr bool
        handles = (std::integral<L> && !std::same_as<L, bool>) || std::same_as<L, float> || std::same_as<L, double>;

    // A whole register of bytes, else at least a byte of mask bits.
    template <typename L>
    static constexpr int chunk = sizeof(L) == 1   ? 32
                                 : sizeof(L) == 2 ? 16
                                                  : 8;

    template <typename Rel, typename L>
    HQS_DETAIL_AVX2_TARGET static unsigned left_mask(const void* at, L pivot)
    {
        return chunk_mask<true, Rel>(static_cast<const L*>(at), pivot);
    }

    template <typename Rel, typename L>
    HQS_DETAIL_AVX2_TARGET static unsigned right_mask(const void* at, L pivot)
    {
        return chunk_mask<false, Rel>(static_cast<const L*>(at), pivot);
    }

    // The leaves' operations (network.hpp): integers of every width, 32 bytes to a register. AVX2
    // has no minimum or maximum of 8-byte lanes and compares them signed only, so unsigned 8-byte
    // values are held with their top bit flipped from load to store.
    template <typename L>
    static constexpr bool sorts_leaves = std::integral<L> && !std::same_as<L, bool>;
    template <typename L>
    static constexpr int leaf_lanes = 32 / sizeof(L);
    using leaf_register = __m256i;

    // The bits of the first `count` values at `at` (0 to leaf_lanes<L>), values of L or of a
    // floating-point type of its size, and L's greatest value in the lanes after them; only those
    // values are read.
    template <typename L, typename T>
    HQS_DETAIL_AVX2_TARGET static void load_leaf(__m256i& v, const T* at, int count)
    {
        load_values<L>(v, at, count);
        if constexpr (sizeof(L) == 8) {
            v = _mm256_xor_si256(v, splat_biased<L>(0));
        }
    }

    // Stores the first `count` lanes at `at`; only those values are written.
    template <typename L, typename T>
    HQS_DETAIL_AVX2_TARGET static void store_leaf(T* at, const __m256i& v, int count)
    {
        if constexpr (sizeof(L) == 8) {
            store_values<L>(at, _mm256_xor_si256(v, splat_biased<L>(0)), count);
        } else {
            store_values<L>(at, v, count);
        }
    }

    // The compress partition (compress.hpp) of 4-byte values, 8 to a register: AVX2 has no
    // compress, so vpermd takes the lanes' indices from a table by the mask, as vqsort and
    // x86-simd-sort do, 256 entries of eight 3-bit indices packed in nibbles, a kilobyte. Its
    // registers hold the values' bits as they are in memory; the stores of store_leaf are plain
    // for 4-byte lanes.
    template <typename L>
    static constexpr bool compresses_values = handles<L> && sizeof(L) == 4;
    // The compress puts the other lanes above those of the mask, in order: a partition.
    template <typename L>
    static constexpr bool compress_is_partition = true;
    // Leaves of up to eight registers' values where nobody can tell how they move (loop.hpp): 64
    // values of 4 bytes, which the compress partition takes from 65 on, or 32 of 8, which keep the
    // block partition (docs/benchmarks.md).
    template <typename L>
    static constexpr bool sorts_wide_leaves = handles<L> && sizeof(L) >= 4;

    template <typename L>
    static constexpr int stream_width = 32 / sizeof(L);
    using stream_register = __m256i;

    HQS_DETAIL_AVX2_TARGET static void stream_load(__m256i& v, const void* at)
    {
        v = _mm256_loadu_si256(static_cast<const __m256i*>(at));
    }
    HQS_DETAIL_AVX2_TARGET static void stream_store(void* at, const __m256i& v)
    {
        _mm256_storeu_si256(static_cast<__m256i*>(at), v);
    }

    // Left misplaced (left = true) or right misplaced, one bit per lane, lane 0 lowest.
    template <bool left, typename Rel, typename L>
    HQS_DETAIL_AVX2_TARGET static std::uint64_t stream_misplaced(const __m256i& v, L pivot)
    {
        return register_mask<left, Rel>(v, pivot);
    }

    // The lanes of mask, lowest first, to the bottom of out; the others after them.
    template <typename L>
    HQS_DETAIL_AVX2_TARGET static void stream_compress(__m256i& out, const __m256i& v, std::uint64_t mask)
    {
        static_assert(sizeof(L) == 4);
        HQS_DETAIL_ASSERT(std::bit_width(mask) <= stream_width<L>);
        const __m256i packed = _mm256_set1_epi32(static_cast<int>(avx2_compress_indices[mask]));
        // vpermd reads the low three bits of each lane's index.
        const __m256i indices = _mm256_srlv_epi32(packed, _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28));
        out = _mm256_permutevar8x32_epi32(v, indices);
    }

private:
    template <typename L, typename T>
    HQS_DETAIL_AVX2_TARGET static void load_values(__m256i& v, const T* at, int count)
    {
        static_assert(sizeof(T) == sizeof(L));
        const __m256i greatest = splat<L>(std::numeric_limits<L>::max());
        if (count == leaf_lanes<L>) {
            v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        } else if (count == 0) {
            v = greatest;
        } else if constexpr (sizeof(L) <= 2) {
            // No masked loads of bytes or words: whole dwords are loaded masked, and the last one
            // to three values one by one.
            constexpr int per_dword = 4 / sizeof(L);
            const int dwords = count / per_dword;
            __m256i loaded = _mm256_maskload_epi32(reinterpret_cast<const int*>(at), first_lanes<std::int32_t>(dwords));
            for (int i = dwords * per_dword; i < count; ++i) {
                loaded = _mm256_blendv_epi8(loaded, splat<L>(std::bit_cast<L>(at[i])), lane<L>(i));
            }
            v = _mm256_blendv_epi8(greatest, loaded, first_lanes<L>(count));
        } else {
            const __m256i taken = first_lanes<L>(count);
            v = _mm256_blendv_epi8(greatest, masked_load(at, taken), taken);
        }
    }

    template <typename L, typename T>
    HQS_DETAIL_AVX2_TARGET static void store_values(T* at, const __m256i& v, int count)
    {
        static_assert(sizeof(T) == sizeof(L));
        if (count == leaf_lanes<L>) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
        } else if (count == 0) {
            return;
        } else if constexpr (sizeof(L) <= 2) {
            constexpr int per_dword = 4 / sizeof(L);
            const int dwords = count / per_dword;
            _mm256_maskstore_epi32(reinterpret_cast<int*>(at), first_lanes<std::int32_t>(dwords), v);
            alignas(32) T sorted[leaf_lanes<L>];
            _mm256_store_si256(reinterpret_cast<__m256i*>(sorted), v);
            std::copy(sorted + dwords * per_dword, sorted + count, at + dwords * per_dword);
        } else {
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

public:
    // Turns the bits of float or double values into integers that order as the values do, -0.0
    // just below +0.0, and back: negative values have all bits but the sign flipped.
    template <std::floating_point T>
    HQS_DETAIL_AVX2_TARGET static void flip_negative(__m256i& v)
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
    HQS_DETAIL_AVX2_TARGET static void find_nan_and_zeros(const __m256i& v, int count, floating_lanes& found)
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
    HQS_DETAIL_AVX2_TARGET static void exchange(__m256i& low, __m256i& high)
    {
        const __m256i a = low;
        const __m256i b = high;
        if constexpr (sizeof(L) == 1 && std::is_signed_v<L>) {
            low = _mm256_min_epi8(a, b);
            high = _mm256_max_epi8(a, b);
        } else if constexpr (sizeof(L) == 1) {
            low = _mm256_min_epu8(a, b);
            high = _mm256_max_epu8(a, b);
        } else if constexpr (sizeof(L) == 2 && std::is_signed_v<L>) {
            low = _mm256_min_epi16(a, b);
            high = _mm256_max_epi16(a, b);
        } else if constexpr (sizeof(L) == 2) {
            low = _mm256_min_epu16(a, b);
            high = _mm256_max_epu16(a, b);
        } else if constexpr (sizeof(L) == 4 && std::is_signed_v<L>) {
            low = _mm256_min_epi32(a, b);
            high = _mm256_max_epi32(a, b);
        } else if constexpr (sizeof(L) == 4) {
            low = _mm256_min_epu32(a, b);
            high = _mm256_max_epu32(a, b);
        } else {
            const __m256i swapped = _mm256_cmpgt_epi64(a, b);
            low = _mm256_blendv_epi8(a, b, swapped);
            high = _mm256_blendv_epi8(b, a, swapped);
        }
    }

    // Lane i against lane i ^ partner: the lower lane of each pair takes the lesser value.
    template <typename L, int partner>
    HQS_DETAIL_AVX2_TARGET static void exchange_within(__m256i& v)
    {
        const __m256i other = permute<L, partner>(v);
        if constexpr (sizeof(L) == 8) {
            // One blend: a lower lane takes its partner's value where that is less, an upper lane
            // where it is not (where the two are equal, either will do).
            const __m256i upper = take_upper<L, partner>(_mm256_setzero_si256(), _mm256_set1_epi8(-1));
            v = _mm256_blendv_epi8(v, other, _mm256_xor_si256(_mm256_cmpgt_epi64(v, other), upper));
        } else {
            __m256i low = v;
            __m256i high = other;
            exchange<L>(low, high);
            v = take_upper<L, partner>(low, high);
        }
    }

    // Lane i of a against lane i ^ partner of b: of each pair, the value in the lower lane takes
    // the lesser value.
    template <typename L, int partner>
    HQS_DETAIL_AVX2_TARGET static void exchange_across(__m256i& a, __m256i& b)
    {
        __m256i low = a;
        __m256i high = permute<L, partner>(b);
        exchange<L>(low, high);
        a = take_upper<L, partner>(low, high);
        b = permute<L, partner>(take_upper<L, partner>(high, low));
    }

    // Lane i of a and b to lanes 2i and 2i + 1 of a, and then of b.
    template <typename L>
    HQS_DETAIL_AVX2_TARGET static void interleave(__m256i& a, __m256i& b)
    {
        __m256i low{};
        __m256i high{};
        if constexpr (sizeof(L) == 1) {
            low = _mm256_unpacklo_epi8(a, b);
            high = _mm256_unpackhi_epi8(a, b);
        } else if constexpr (sizeof(L) == 2) {
            low = _mm256_unpacklo_epi16(a, b);
            high = _mm256_unpackhi_epi16(a, b);
        } else if constexpr (sizeof(L) == 4) {
            low = _mm256_unpacklo_epi32(a, b);
            high = _mm256_unpackhi_epi32(a, b);
        } else {
            low = _mm256_unpacklo_epi64(a, b);
            high = _mm256_unpackhi_epi64(a, b);
        }
        // Each unpack works within halves: the low halves hold the first quarters, and so on.
        a = _mm256_permute2x128_si256(low, high, 0x20);
        b = _mm256_permute2x128_si256(low, high, 0x31);
    }

private:
    template <std::integral L>
    HQS_DETAIL_AVX2_TARGET static __m256i splat(L value)
    {
        if constexpr (sizeof(L) == 1) {
            return _mm256_set1_epi8(static_cast<char>(value));
        } else if constexpr (sizeof(L) == 2) {
            return _mm256_set1_epi16(static_cast<short>(value));
        } else if constexpr (sizeof(L) == 4) {
            return _mm256_set1_epi32(static_cast<int>(value));
        } else {
            return _mm256_set1_epi64x(static_cast<long long>(value));
        }
    }

    // All ones in the first `count` lanes.
    template <typename L>
    HQS_DETAIL_AVX2_TARGET static __m256i first_lanes(int count)
    {
        if constexpr (sizeof(L) == 1) {
            return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(count)),
                                     lane_indices<L>(std::make_index_sequence<32>{}));
        } else if constexpr (sizeof(L) == 2) {
            return _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(count)),
                                      lane_indices<L>(std::make_index_sequence<16>{}));
        } else if constexpr (sizeof(L) == 4) {
            return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        } else {
            return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
        }
    }

    // All ones in lane `index` alone.
    template <typename L>
    HQS_DETAIL_AVX2_TARGET static __m256i lane(int index)
    {
        return _mm256_andnot_si256(first_lanes<L>(index), first_lanes<L>(index + 1));
    }

    template <typename L, std::size_t... i>
    HQS_DETAIL_AVX2_TARGET static __m256i lane_indices(std::index_sequence<i...> /*lanes*/)
    {
        if constexpr (sizeof(L) == 1) {
            return _mm256_setr_epi8(static_cast<char>(i)...);
        } else {
            return _mm256_setr_epi16(static_cast<short>(i)...);
        }
    }

    template <typename T>
    HQS_DETAIL_AVX2_TARGET static __m256i masked_load(const T* at, __m256i taken)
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

    // Of each pair of lanes partner apart, the lower lane from x and the upper one from y: the upper
    // lane is the one with partner's highest bit set.
    template <typename L, int partner>
    HQS_DETAIL_AVX2_TARGET static __m256i take_upper(__m256i x, __m256i y)
    {
        constexpr auto upper = static_cast<int>(std::bit_floor(static_cast<unsigned>(partner)));
        if constexpr (sizeof(L) >= 4) {
            constexpr int from_y = upper_lanes<L, upper>(sizeof(L) / 4);  // one bit per 4 bytes
            return _mm256_blend_epi32(x, y, from_y);
        } else if constexpr (upper * sizeof(L) == 16) {
            return _mm256_blend_epi32(x, y, 0xf0);  // the upper half
        } else if constexpr (sizeof(L) == 2) {
            constexpr int from_y = upper_lanes<L, upper>(1) & 0xff;  // the same in either half
            return _mm256_blend_epi16(x, y, from_y);
        } else {
            return _mm256_blendv_epi8(x, y, upper_bytes<upper>(std::make_index_sequence<32>{}));
        }
    }

    // A blend mask with `bits` bits for each lane that has the bit `upper` set in its index.
    template <typename L, int upper>
    static constexpr int upper_lanes(int bits)
    {
        int mask = 0;
        for (int lane = 0; lane < leaf_lanes<L>; ++lane) {
            if ((lane & upper) != 0) {
                mask |= ((1 << bits) - 1) << (lane * bits);
            }
        }
        return mask;
    }

    template <int upper, std::size_t... byte>
    HQS_DETAIL_AVX2_TARGET static __m256i upper_bytes(std::index_sequence<byte...> /*bytes*/)
    {
        return _mm256_setr_epi8(static_cast<char>((byte & upper) != 0 ? -1 : 0)...);
    }

    // Within each half, byte b of lane i takes byte b of lane i ^ partner.
    template <typename L, int partner, std::size_t... byte>
    HQS_DETAIL_AVX2_TARGET static __m256i shuffle_lanes(__m256i v, std::index_sequence<byte...> /*bytes*/)
    {
        constexpr std::size_t size = sizeof(L);
        return _mm256_shuffle_epi8(
            v, _mm256_setr_epi8(static_cast<char>(((byte % 16 / size) ^ partner) * size + byte % size)...));
    }

    // Lane i takes lane i ^ partner.
    template <typename L, int partner>
    HQS_DETAIL_AVX2_TARGET static __m256i permute(__m256i v)
    {
        constexpr int half = 16 / sizeof(L);  // lanes in 128 bits
        if constexpr (sizeof(L) <= 2 && partner >= half) {
            const __m256i swapped = _mm256_permute4x64_epi64(v, 0x4e);
            return permute<L, partner - half>(swapped);
        } else if constexpr (sizeof(L) <= 2 && partner == 0) {
            return v;
        } else if constexpr (sizeof(L) <= 2) {
            return shuffle_lanes<L, partner>(v, std::make_index_sequence<32>{});
        } else if constexpr (sizeof(L) == 4 && partner < 4) {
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
    HQS_DETAIL_AVX2_TARGET static __m256i splat_biased(L value)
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
    HQS_DETAIL_AVX2_TARGET static unsigned greater_mask(__m256i a, __m256i b)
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

    // Floating point takes the predicates as they are: the negated ones (NLE, NGE, unordered) hold
    // for NaN, the ordered ones (LT, GT) do not.
    template <bool left, typename Rel>
    HQS_DETAIL_AVX2_TARGET static unsigned float_mask(__m256 x, __m256 p)
    {
        if constexpr (std::same_as<Rel, built_in_relations>) {
            return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(x, p, left ? _CMP_NLE_UQ : _CMP_NGE_UQ)));
        } else {
            return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(x, p, left ? _CMP_GT_OQ : _CMP_LT_OQ)));
        }
    }

    template <bool left, typename Rel>
    HQS_DETAIL_AVX2_TARGET static unsigned double_mask(__m256d x, __m256d p)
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
    HQS_DETAIL_AVX2_TARGET static unsigned chunk_mask(const L* at, L pivot)
    {
        if constexpr (std::same_as<L, float>) {
            return float_mask<left, Rel>(_mm256_loadu_ps(at), _mm256_set1_ps(pivot));
        } else if constexpr (std::same_as<L, double>) {
            const __m256d p = _mm256_set1_pd(pivot);
            return double_mask<left, Rel>(_mm256_loadu_pd(at), p) | double_mask<left, Rel>(_mm256_loadu_pd(at + 4), p)
                                                                        << 4U;
        } else if constexpr (sizeof(L) == 8) {
            const auto* const from = reinterpret_cast<const __m256i*>(at);
            return register_mask<left, Rel>(_mm256_loadu_si256(from), pivot) |
                   register_mask<left, Rel>(_mm256_loadu_si256(from + 1), pivot) << 4U;
        } else {
            return register_mask<left, Rel>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), pivot);
        }
    }

    // The same for one register of the bits of integers of L (unbiased), or of float or double.
    template <bool left, typename Rel, typename L>
    HQS_DETAIL_AVX2_TARGET static unsigned register_mask(const __m256i& v, L pivot)
    {
        if constexpr (std::same_as<L, float>) {
            return float_mask<left, Rel>(_mm256_castsi256_ps(v), _mm256_set1_ps(pivot));
        } else if constexpr (std::same_as<L, double>) {
            return double_mask<left, Rel>(_mm256_castsi256_pd(v), _mm256_set1_pd(pivot));
        } else {
            const __m256i x = _mm256_xor_si256(v, splat_biased<L>(0));
            const __m256i p = splat_biased<L>(pivot);
            return left ? greater_mask<L>(x, p) : greater_mask<L>(p, x);
        }
    }
};

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_AVX2

#endif  // HQS_DETAIL_SIMD_AVX2_HPP
