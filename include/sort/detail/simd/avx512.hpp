// SPDX-License-Identifier: MIT
// The lane operations of the two AVX-512 paths. avx512_layer (F, BW, VL): integers of every width,
// float and double, 512 bits at a time, and the leaves' networks in zmm registers. At the end,
// avx512_vbmi2_layer, the layer of the path with VBMI and VBMI2 as well, which Skylake-X lacks: the
// stream partition of bytes and words, and the rest of their sort forwarded to avx512_layer. Part
// of <sort/sort.hpp>; include that header instead.
//
// As in the AVX2 layer, the functions carry the target attribute, so the header needs no -mavx512f,
// and there are no lambdas. Neither layer inherits another: each lists all that it offers. The
// compares give mask registers, one bit per lane. For 4-byte values a chunk's offsets come from its
// mask without the byte tables: vpcompressd packs a register of the lanes' indices by the mask, in
// a register, since its memory form is far slower, and vpshufb and vpermd bring the low byte of
// each index to the bottom, to be stored plainly (vpcompressb would pack bytes at once, but it is
// VBMI2's, which SIMDe 0.7.4 lacks too). The other widths keep the tables, which were faster for
// 8-byte values (docs/design.md), and bytes and words would take four or two compresses a register.
//
// Built with HQS_TEST_AVX512_WITH_SIMDE (the preset ci-avx512-simde, for the tests only), the
// intrinsics are SIMDe's portable ones and the attribute asks for AVX2 alone, which the leaves need:
// the compiler emits no AVX-512 instruction, and the path runs, with the same results, on a
// processor without it. So this layer uses only intrinsics that SIMDe 0.7.4 has: compares for <=
// and >= at every width, and no vpmovdb; the few it lacks (the expand, the leaves' masked loads and
// stores, the compresses and expands of bytes and words) are written out under that macro, as
// Intel defines them; the VBMI2 layer runs on them too, on the same processors.
#ifndef HQS_DETAIL_SIMD_AVX512_HPP
#define HQS_DETAIL_SIMD_AVX512_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/simd/avx2.hpp>
#include <sort/detail/simd/sse2.hpp>

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if HQS_DETAIL_AVX2
#define HQS_DETAIL_AVX512 1
#if defined(HQS_TEST_AVX512_WITH_SIMDE)
// SIMDe's names stand for the native ones from here on; every other layer is read by now.
#define HQS_DETAIL_AVX512_TARGET __attribute__((target("avx2,popcnt")))
#define HQS_DETAIL_AVX512_VBMI2_TARGET HQS_DETAIL_AVX512_TARGET
#define SIMDE_ENABLE_NATIVE_ALIASES
// Registers of 512 bits pass between functions built without AVX-512, which the ABI warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#include <simde/x86/avx512.h>
#pragma GCC diagnostic pop
#else
#define HQS_DETAIL_AVX512_TARGET __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl")))
#define HQS_DETAIL_AVX512_VBMI2_TARGET                                                                                 \
    __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))
#endif
#else
#define HQS_DETAIL_AVX512 0
#endif

#if HQS_DETAIL_AVX512

#pragma GCC diagnostic push
#if defined(HQS_TEST_AVX512_WITH_SIMDE)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's unmasked intrinsics here start from a register it leaves undefined on purpose, which
// -Wmaybe-uninitialized, or -Wuninitialized, reports where they are inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// The register of a chunk of L.
template <typename L>
struct avx512_vector {
    using type = __m512i;
};
template <>
struct avx512_vector<float> {
    using type = __m512;
};
template <>
struct avx512_vector<double> {
    using type = __m512d;
};

#if defined(HQS_TEST_AVX512_WITH_SIMDE)
// The compresses and expands that SIMDe 0.7.4 lacks (of 4-byte values in a register's expand, of
// bytes and words in both), lane by lane as Intel defines them, on lanes of the unsigned integer U;
// for this layer and the VBMI2 one.
template <typename U>
HQS_DETAIL_AVX512_TARGET inline void compress_by_lanes(__m512i& out, const __m512i& v, std::uint64_t mask)
{
    U lanes[64 / sizeof(U)];
    U packed[64 / sizeof(U)] = {};
    _mm512_storeu_si512(lanes, v);
    for (unsigned lane = 0, next = 0; lane < 64 / sizeof(U); ++lane) {
        if ((mask >> lane & 1U) != 0) {
            packed[next++] = lanes[lane];
        }
    }
    out = _mm512_loadu_si512(packed);
}

template <typename U>
HQS_DETAIL_AVX512_TARGET inline void expand_by_lanes(__m512i& v, std::uint64_t mask, const __m512i& values)
{
    U lanes[64 / sizeof(U)];
    U taken[64 / sizeof(U)];
    _mm512_storeu_si512(lanes, v);
    _mm512_storeu_si512(taken, values);
    for (unsigned lane = 0, next = 0; lane < 64 / sizeof(U); ++lane) {
        if ((mask >> lane & 1U) != 0) {
            lanes[lane] = taken[next++];
        }
    }
    v = _mm512_loadu_si512(lanes);
}
#endif

// The layer lists all it offers, AVX2's traits that it shares among them: it inherits no other.
struct avx512_layer {
    template <typename L>
    static constexpr bool handles = avx2_layer::handles<L>;

    // A whole register; what is left of a stretch goes to AVX2's chunks of half the size, which
    // keeps short ranges, the most numerous, from being scanned value by value.
    template <typename L>
    static constexpr int chunk = 64 / sizeof(L);
    using half_layer = avx2_layer;

    // The scans take the offsets of 4-byte values from left_offsets and right_offsets.
    template <typename L>
    static constexpr bool stores_offsets = sizeof(L) == 4;

    template <typename Rel, typename L>
    HQS_DETAIL_AVX512_TARGET static std::uint64_t left_mask(const void* at, L pivot)
    {
        return misplaced<true, Rel>(load(static_cast<const L*>(at)), pivot);
    }

    template <typename Rel, typename L>
    HQS_DETAIL_AVX512_TARGET static std::uint64_t right_mask(const void* at, L pivot)
    {
        return misplaced<false, Rel>(load(static_cast<const L*>(at)), pivot);
    }

    // Stores start + i at out for each left-misplaced value i of the chunk at `at`, upwards, and
    // returns how many; writes a byte per value of the chunk.
    template <typename Rel, typename L>
    HQS_DETAIL_AVX512_TARGET static int left_offsets(const void* at, L pivot, int start, unsigned char* out)
    {
        const std::uint64_t mask = misplaced<true, Rel>(load(static_cast<const L*>(at)), pivot);
        return store_offsets(mask, _mm512_add_epi32(_mm512_set1_epi32(start), upwards()), out);
    }

    // The same for the right-misplaced values, downwards: the chunk is compared in reverse.
    template <typename Rel, typename L>
    HQS_DETAIL_AVX512_TARGET static int right_offsets(const void* at, L pivot, int start, unsigned char* out)
    {
        const std::uint64_t mask = misplaced<false, Rel>(reversed<L>(load(static_cast<const L*>(at))), pivot);
        return store_offsets(mask, _mm512_sub_epi32(_mm512_set1_epi32(start + chunk<L> - 1), upwards()), out);
    }

    // Value streams (streams.hpp) of 4-byte values, 16 to a register, by vpcompressd and
    // vpexpandd within registers, as vpcompressd to memory is far slower. Registers pass by
    // reference, as in the leaves. 8-byte values keep the offset lists, which were faster with 8
    // to a register (docs/design.md); bytes and words keep them on this path too, since their
    // compresses are VBMI2's (avx512_vbmi2_layer below).
    template <typename L>
    static constexpr bool streams_values = handles<L> && sizeof(L) == 4;

    // The compress partition (compress.hpp) of 4-byte values, on the same operations. 8-byte values
    // keep the offset lists, which were faster with 8 to a register, and on the VBMI2 path bytes and
    // words their stream partition, which was as fast (docs/design.md); both take the wide leaves.
    template <typename L>
    static constexpr bool compresses_values = handles<L> && sizeof(L) == 4;
    // Leaves of up to eight registers' values where nobody can tell how they move (loop.hpp).
    template <typename L>
    static constexpr bool sorts_wide_leaves = handles<L> && sizeof(L) >= 4;

    template <typename L>
    static constexpr int stream_width = 16;
    using stream_register = __m512i;

    HQS_DETAIL_AVX512_TARGET static void stream_load(__m512i& v, const void* at) { v = _mm512_loadu_si512(at); }
    HQS_DETAIL_AVX512_TARGET static void stream_store(void* at, const __m512i& v) { _mm512_storeu_si512(at, v); }

    template <typename L>
    HQS_DETAIL_AVX512_TARGET static void stream_reverse(__m512i& v)
    {
        v = _mm512_permutexvar_epi32(_mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
    }

    template <bool left, typename Rel, typename L>
    HQS_DETAIL_AVX512_TARGET static std::uint64_t stream_misplaced(const __m512i& v, L pivot)
    {
        if constexpr (std::same_as<L, float>) {
            return misplaced<left, Rel, L>(_mm512_castsi512_ps(v), pivot);
        } else {
            return misplaced<left, Rel, L>(v, pivot);
        }
    }

    // The lanes of mask, lowest first, to the bottom of out.
    template <typename L>
    HQS_DETAIL_AVX512_TARGET static void stream_compress(__m512i& out, const __m512i& v, std::uint64_t mask)
    {
        out = _mm512_maskz_compress_epi32(static_cast<__mmask16>(mask), v);
    }

    // The lanes of mask, lowest first, take the lanes of values from the bottom.
    template <typename L>
    HQS_DETAIL_AVX512_TARGET static void stream_expand(__m512i& v, std::uint64_t mask, const __m512i& values)
    {
#if defined(HQS_TEST_AVX512_WITH_SIMDE)
        expand_by_lanes<std::uint32_t>(v, mask, values);
#else
        v = _mm512_mask_expand_epi32(v, static_cast<__mmask16>(mask), values);
#endif
    }

    // A stream of `count` values, fewer than a register's worth, in head: the lanes of values join
    // after them. Lane j of the pair, from count on, takes lane j - count of values: the same lane
    // of values in head and in tail, since vpermd reads its indices modulo 16; every lane of tail
    // is at or past count.
    template <typename L>
    HQS_DETAIL_AVX512_TARGET static void stream_append(__m512i& head, __m512i& tail, int count, const __m512i& values)
    {
        const __m512i from = _mm512_sub_epi32(upwards(), _mm512_set1_epi32(count));
        const std::uint32_t taking = ~std::uint32_t{0} << static_cast<unsigned>(count);
        head = _mm512_mask_permutexvar_epi32(head, static_cast<__mmask16>(taking), from, values);
        tail = _mm512_permutexvar_epi32(from, values);
    }

    // The first count values of the stream, at most 16, leave it.
    template <typename L>
    HQS_DETAIL_AVX512_TARGET static void stream_drop(__m512i& head, __m512i& tail, int count)
    {
        const __m512i from = _mm512_add_epi32(upwards(), _mm512_set1_epi32(count));
        head = _mm512_permutex2var_epi32(head, from, tail);
        tail = _mm512_permutexvar_epi32(from, tail);
    }

    // The leaves' operations (network.hpp) in zmm registers, 64 bytes to a register: integers of
    // every width, which AVX-512 takes the minimum and maximum of signed and unsigned alike. A leaf
    // that fits one of AVX2's registers is sorted there (its half_layer), which sorts less padding.
    template <typename L>
    static constexpr bool sorts_leaves = avx2_layer::sorts_leaves<L>;
    template <typename L>
    static constexpr int leaf_lanes = 64 / sizeof(L);
    using leaf_register = __m512i;

    // The bits of the first `count` values at `at` (0 to leaf_lanes<L>), values of L or of a
    // floating-point type of its size, and L's greatest value in the lanes after them; only those
    // values are read.
    template <typename L, typename T>
    HQS_DETAIL_AVX512_TARGET static void load_leaf(__m512i& v, const T* at, int count)
    {
        static_assert(sizeof(T) == sizeof(L));
        // As void pointers, so that the calls look into no class of the caller's (pointers to an
        // incomplete class template).
        const void* const from = at;
        v = splat<L>(std::numeric_limits<L>::max());
#if defined(HQS_TEST_AVX512_WITH_SIMDE)
        // SIMDe 0.7.4 has no masked loads or stores of 512 bits: the same through memory.
        std::memcpy(&v, from, static_cast<std::size_t>(count) * sizeof(T));
#else
        const std::uint64_t taken = first_lanes(count);
        if constexpr (sizeof(L) == 1) {
            v = _mm512_mask_loadu_epi8(v, taken, from);
        } else if constexpr (sizeof(L) == 2) {
            v = _mm512_mask_loadu_epi16(v, static_cast<__mmask32>(taken), from);
        } else if constexpr (sizeof(L) == 4) {
            v = _mm512_mask_loadu_epi32(v, static_cast<__mmask16>(taken), from);
        } else {
            v = _mm512_mask_loadu_epi64(v, static_cast<__mmask8>(taken), from);
        }
#endif
    }

    // Stores the first `count` lanes at `at`; only those values are written.
    template <typename L, typename T>
    HQS_DETAIL_AVX512_TARGET static void store_leaf(T* at, const __m512i& v, int count)
    {
        static_assert(sizeof(T) == sizeof(L));
        void* const to = at;
#if defined(HQS_TEST_AVX512_WITH_SIMDE)
        std::memcpy(to, &v, static_cast<std::size_t>(count) * sizeof(T));
#else
        const std::uint64_t taken = first_lanes(count);
        if constexpr (sizeof(L) == 1) {
            _mm512_mask_storeu_epi8(to, taken, v);
        } else if constexpr (sizeof(L) == 2) {
            _mm512_mask_storeu_epi16(to, static_cast<__mmask32>(taken), v);
        } else if constexpr (sizeof(L) == 4) {
            _mm512_mask_storeu_epi32(to, static_cast<__mmask16>(taken), v);
        } else {
            _mm512_mask_storeu_epi64(to, static_cast<__mmask8>(taken), v);
        }
#endif
    }

    // As in the AVX2 layer: the bits of float or double values to integers that order as the
    // values do, and back; negative values have all bits but the sign flipped.
    template <std::floating_point T>
    HQS_DETAIL_AVX512_TARGET static void flip_negative(__m512i& v)
    {
        const __m512i zero = _mm512_setzero_si512();
        if constexpr (sizeof(T) == 4) {
            v = _mm512_mask_xor_epi32(v, _mm512_cmpgt_epi32_mask(zero, v), v, _mm512_set1_epi32(0x7fffffff));
        } else {
            v = _mm512_mask_xor_epi64(v, _mm512_cmpgt_epi64_mask(zero, v), v, _mm512_set1_epi64(0x7fffffffffffffff));
        }
    }

    // What find_nan_and_zeros finds, as in the AVX2 layer.
    using floating_lanes = avx2_layer::floating_lanes;

    template <std::floating_point T>
    HQS_DETAIL_AVX512_TARGET static void find_nan_and_zeros(const __m512i& v, int count, floating_lanes& found)
    {
        const std::uint64_t taken = first_lanes(count);
        std::uint64_t nan = 0;
        std::uint64_t zero = 0;
        std::uint64_t negative = 0;
        if constexpr (sizeof(T) == 4) {
            const __m512 x = _mm512_castsi512_ps(v);
            nan = _mm512_cmp_ps_mask(x, x, _CMP_UNORD_Q);
            zero = _mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_EQ_OQ);
            negative = _mm512_cmpgt_epi32_mask(_mm512_setzero_si512(), v);
        } else {
            const __m512d x = _mm512_castsi512_pd(v);
            nan = _mm512_cmp_pd_mask(x, x, _CMP_UNORD_Q);
            zero = _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_EQ_OQ);
            negative = _mm512_cmpgt_epi64_mask(_mm512_setzero_si512(), v);
        }
        found.nan |= (nan & taken) != 0;
        found.negative_zero |= (zero & negative & taken) != 0;
        found.positive_zero |= (zero & ~negative & taken) != 0;
    }

    // Lane by lane, the lesser value to low and the greater to high.
    template <typename L>
    HQS_DETAIL_AVX512_TARGET static void exchange(__m512i& low, __m512i& high)
    {
        const __m512i a = low;
        const __m512i b = high;
        if constexpr (sizeof(L) == 1 && std::is_signed_v<L>) {
            low = _mm512_min_epi8(a, b);
            high = _mm512_max_epi8(a, b);
        } else if constexpr (sizeof(L) == 1) {
            low = _mm512_min_epu8(a, b);
            high = _mm512_max_epu8(a, b);
        } else if constexpr (sizeof(L) == 2 && std::is_signed_v<L>) {
            low = _mm512_min_epi16(a, b);
            high = _mm512_max_epi16(a, b);
        } else if constexpr (sizeof(L) == 2) {
            low = _mm512_min_epu16(a, b);
            high = _mm512_max_epu16(a, b);
        } else if constexpr (sizeof(L) == 4 && std::is_signed_v<L>) {
            low = _mm512_min_epi32(a, b);
            high = _mm512_max_epi32(a, b);
        } else if constexpr (sizeof(L) == 4) {
            low = _mm512_min_epu32(a, b);
            high = _mm512_max_epu32(a, b);
        } else if constexpr (std::is_signed_v<L>) {
            low = _mm512_min_epi64(a, b);
            high = _mm512_max_epi64(a, b);
        } else {
            low = _mm512_min_epu64(a, b);
            high = _mm512_max_epu64(a, b);
        }
    }

    // Lane i against lane i ^ partner: the lower lane of each pair takes the lesser value.
    template <typename L, int partner>
    HQS_DETAIL_AVX512_TARGET static void exchange_within(__m512i& v)
    {
        __m512i low = v;
        __m512i high = permute<L, partner>(v);
        exchange<L>(low, high);
        v = take_upper<L, partner>(low, high);
    }

    // Lane i of a against lane i ^ partner of b: of each pair, the value in the lower lane takes
    // the lesser value.
    template <typename L, int partner>
    HQS_DETAIL_AVX512_TARGET static void exchange_across(__m512i& a, __m512i& b)
    {
        __m512i low = a;
        __m512i high = permute<L, partner>(b);
        exchange<L>(low, high);
        a = take_upper<L, partner>(low, high);
        b = permute<L, partner>(take_upper<L, partner>(high, low));
    }

    // Lane i of a and b to lanes 2i and 2i + 1 of a, and then of b.
    template <typename L>
    HQS_DETAIL_AVX512_TARGET static void interleave(__m512i& a, __m512i& b)
    {
        __m512i low{};
        __m512i high{};
        if constexpr (sizeof(L) == 1) {
            low = _mm512_unpacklo_epi8(a, b);
            high = _mm512_unpackhi_epi8(a, b);
        } else if constexpr (sizeof(L) == 2) {
            low = _mm512_unpacklo_epi16(a, b);
            high = _mm512_unpackhi_epi16(a, b);
        } else if constexpr (sizeof(L) == 4) {
            low = _mm512_unpacklo_epi32(a, b);
            high = _mm512_unpackhi_epi32(a, b);
        } else {
            low = _mm512_unpacklo_epi64(a, b);
            high = _mm512_unpackhi_epi64(a, b);
        }
        // Each unpack works within 128-bit blocks: block k of low holds the first half of block k
        // of a and b, interleaved, and block k of high the second half.
        a = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high);
        b = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high);
    }

private:
    template <typename L>
    using vector_of = typename avx512_vector<L>::type;

    // One bit for each of the first `count` lanes, count at most 64.
    static std::uint64_t first_lanes(int count)
    {
        return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << static_cast<unsigned>(count)) - 1;
    }

    // Of each pair of lanes partner apart, the lower lane from x and the upper one from y: the
    // upper lane is the one with partner's highest bit set.
    template <typename L, int partner>
    HQS_DETAIL_AVX512_TARGET static __m512i take_upper(const __m512i& x, const __m512i& y)
    {
        constexpr std::uint64_t upper = upper_lanes<L, partner>();
        if constexpr (sizeof(L) == 1) {
            return _mm512_mask_blend_epi8(upper, x, y);
        } else if constexpr (sizeof(L) == 2) {
            return _mm512_mask_blend_epi16(static_cast<__mmask32>(upper), x, y);
        } else if constexpr (sizeof(L) == 4) {
            return _mm512_mask_blend_epi32(static_cast<__mmask16>(upper), x, y);
        } else {
            return _mm512_mask_blend_epi64(static_cast<__mmask8>(upper), x, y);
        }
    }

    template <typename L, int partner>
    static constexpr std::uint64_t upper_lanes()
    {
        const auto upper = std::bit_floor(static_cast<unsigned>(partner));
        std::uint64_t mask = 0;
        for (unsigned lane = 0; lane < leaf_lanes<L>; ++lane) {
            mask |= std::uint64_t{(lane & upper) != 0} << lane;
        }
        return mask;
    }

    // Within each 128-bit block, byte b of lane i takes byte b of lane i ^ partner.
    template <std::size_t size, int partner>
    static constexpr auto partner_bytes = [] {
        std::array<std::uint8_t, 64> bytes{};
        for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
            bytes[byte] = static_cast<std::uint8_t>(((byte % 16 / size) ^ partner) * size + byte % size);
        }
        return bytes;
    }();

    // Lane i takes lane i ^ partner: 128-bit blocks as a whole, then lanes within them.
    template <typename L, int partner>
    HQS_DETAIL_AVX512_TARGET static __m512i permute(const __m512i& v)
    {
        constexpr int per_block = 16 / sizeof(L);
        constexpr int blocks = partner / per_block;
        constexpr int within = partner % per_block;
        __m512i moved = v;
        if constexpr (blocks != 0) {
            constexpr int order = (0 ^ blocks) | (1 ^ blocks) << 2 | (2 ^ blocks) << 4 | (3 ^ blocks) << 6;
            moved = _mm512_shuffle_i32x4(moved, moved, order);
        }
        if constexpr (within != 0) {
            const auto& bytes = partner_bytes<sizeof(L), within>;
            moved = _mm512_shuffle_epi8(moved, _mm512_loadu_si512(bytes.data()));
        }
        return moved;
    }

    HQS_DETAIL_AVX512_TARGET static __m512i upwards()
    {
        return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }

    template <typename L>
    HQS_DETAIL_AVX512_TARGET static vector_of<L> load(const L* at)
    {
        if constexpr (std::same_as<L, float>) {
            return _mm512_loadu_ps(at);
        } else if constexpr (std::same_as<L, double>) {
            return _mm512_loadu_pd(at);
        } else {
            return _mm512_loadu_si512(at);
        }
    }

    // The lanes of a chunk of 4-byte values in reverse order.
    template <typename L>
    HQS_DETAIL_AVX512_TARGET static vector_of<L> reversed(vector_of<L> v)
    {
        const __m512i down = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        if constexpr (std::same_as<L, float>) {
            return _mm512_permutexvar_ps(down, v);
        } else {
            return _mm512_permutexvar_epi32(down, v);
        }
    }

    // Stores the low bytes of the dwords of `indices` that `mask` selects at out, lowest lane first,
    // and returns how many; writes 16 bytes.
    HQS_DETAIL_AVX512_TARGET static int store_offsets(std::uint64_t mask, __m512i indices, unsigned char* out)
    {
        const auto lanes = static_cast<__mmask16>(mask);
        const __m512i packed = _mm512_maskz_compress_epi32(lanes, indices);
        // The low bytes to the first dword of each 128 bits, then those four dwords to the bottom.
        const __m512i gathered = _mm512_shuffle_epi8(packed, _mm512_set1_epi32(0x0c080400));
        const __m512i bottom = _mm512_setr_epi32(0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm512_castsi512_si128(_mm512_permutexvar_epi32(bottom, gathered)));
        return std::popcount(lanes);
    }

    template <std::integral L>
    HQS_DETAIL_AVX512_TARGET static __m512i splat(L value)
    {
        if constexpr (sizeof(L) == 1) {
            return _mm512_set1_epi8(static_cast<char>(value));
        } else if constexpr (sizeof(L) == 2) {
            return _mm512_set1_epi16(static_cast<short>(value));
        } else if constexpr (sizeof(L) == 4) {
            return _mm512_set1_epi32(static_cast<int>(value));
        } else {
            return _mm512_set1_epi64(static_cast<long long>(value));
        }
    }

    // Whether x <= p (below = true) or x >= p, for each lane.
    template <bool below, std::integral L>
    HQS_DETAIL_AVX512_TARGET static std::uint64_t within(__m512i x, __m512i p)
    {
        constexpr bool is_signed = std::is_signed_v<L>;
        if constexpr (sizeof(L) == 1 && is_signed) {
            return below ? _mm512_cmple_epi8_mask(x, p) : _mm512_cmpge_epi8_mask(x, p);
        } else if constexpr (sizeof(L) == 1) {
            return below ? _mm512_cmple_epu8_mask(x, p) : _mm512_cmpge_epu8_mask(x, p);
        } else if constexpr (sizeof(L) == 2 && is_signed) {
            return below ? _mm512_cmple_epi16_mask(x, p) : _mm512_cmpge_epi16_mask(x, p);
        } else if constexpr (sizeof(L) == 2) {
            return below ? _mm512_cmple_epu16_mask(x, p) : _mm512_cmpge_epu16_mask(x, p);
        } else if constexpr (sizeof(L) == 4 && is_signed) {
            return below ? _mm512_cmple_epi32_mask(x, p) : _mm512_cmpge_epi32_mask(x, p);
        } else if constexpr (sizeof(L) == 4) {
            return below ? _mm512_cmple_epu32_mask(x, p) : _mm512_cmpge_epu32_mask(x, p);
        } else if constexpr (is_signed) {
            return below ? _mm512_cmple_epi64_mask(x, p) : _mm512_cmpge_epi64_mask(x, p);
        } else {
            return below ? _mm512_cmple_epu64_mask(x, p) : _mm512_cmpge_epu64_mask(x, p);
        }
    }

    // Left misplaced (left = true) or right misplaced, one bit per lane, lane 0 lowest. Integers
    // are the lanes that fail x <= p or x >= p. Floating point takes the predicates as they are:
    // the negated ones (NLE, NGE, unordered) hold for NaN, the ordered ones (LT, GT) do not.
    template <bool left, typename Rel, typename L>
    HQS_DETAIL_AVX512_TARGET static std::uint64_t misplaced(vector_of<L> x, L pivot)
    {
        constexpr bool built_in = std::same_as<Rel, built_in_relations>;
        if constexpr (std::same_as<L, float>) {
            const __m512 p = _mm512_set1_ps(pivot);
            if constexpr (built_in) {
                return _mm512_cmp_ps_mask(x, p, left ? _CMP_NLE_UQ : _CMP_NGE_UQ);
            } else {
                return _mm512_cmp_ps_mask(x, p, left ? _CMP_GT_OQ : _CMP_LT_OQ);
            }
        } else if constexpr (std::same_as<L, double>) {
            const __m512d p = _mm512_set1_pd(pivot);
            if constexpr (built_in) {
                return _mm512_cmp_pd_mask(x, p, left ? _CMP_NLE_UQ : _CMP_NGE_UQ);
            } else {
                return _mm512_cmp_pd_mask(x, p, left ? _CMP_GT_OQ : _CMP_LT_OQ);
            }
        } else {
            constexpr std::uint64_t lanes = chunk<L> == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << chunk<L>)-1;
            return ~within<left, L>(x, splat<L>(pivot)) & lanes;
        }
    }
};

// The VBMI2 path's layer: AVX-512 with VBMI and VBMI2 as well, which Skylake-X lacks. It takes
// bytes and words, whose stream partition (streams.hpp), 64 and 32 values to a register, needs
// VBMI2's compresses and expands and VBMI's byte permutes; every other type stays on avx512_layer
// (handles), as run_on_path takes it. All else that a sort of bytes and words does on this path,
// the scans, the settling and the leaves (of 8-byte keys too, for records by a byte or word key),
// is avx512_layer', forwarded. The appends and drops are those of 4-byte values, with vpermw or
// vpermb for vpermd.
struct avx512_vbmi2_layer {
    template <typename L>
    static constexpr bool handles = avx512_layer::handles<L> && sizeof(L) <= 2;

    // The scans and the settling: AVX-512's compares, the rest of a stretch in AVX2's chunks.
    template <typename L>
    static constexpr int chunk = avx512_layer::chunk<L>;
    using half_layer = avx512_layer::half_layer;
    template <typename L>
    static constexpr bool stores_offsets = false;

    template <typename Rel, typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static std::uint64_t left_mask(const void* at, L pivot)
    {
        return avx512_layer::left_mask<Rel>(at, pivot);
    }
    template <typename Rel, typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static std::uint64_t right_mask(const void* at, L pivot)
    {
        return avx512_layer::right_mask<Rel>(at, pivot);
    }

    // The leaves, in zmm registers or, where one of AVX2's holds them, in that.
    template <typename L>
    static constexpr bool sorts_leaves = avx512_layer::sorts_leaves<L>;
    template <typename L>
    static constexpr int leaf_lanes = avx512_layer::leaf_lanes<L>;
    using leaf_register = avx512_layer::leaf_register;

    template <typename L, typename T>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void load_leaf(__m512i& v, const T* at, int count)
    {
        HQS_DETAIL_ASSERT(count >= 0 && count <= leaf_lanes<L>);
        avx512_layer::load_leaf<L>(v, at, count);
    }
    template <typename L, typename T>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void store_leaf(T* at, const __m512i& v, int count)
    {
        HQS_DETAIL_ASSERT(count >= 0 && count <= leaf_lanes<L>);
        avx512_layer::store_leaf<L>(at, v, count);
    }
    template <typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void exchange(__m512i& low, __m512i& high)
    {
        avx512_layer::exchange<L>(low, high);
    }
    template <typename L, int partner>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void exchange_within(__m512i& v)
    {
        avx512_layer::exchange_within<L, partner>(v);
    }
    template <typename L, int partner>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void exchange_across(__m512i& a, __m512i& b)
    {
        avx512_layer::exchange_across<L, partner>(a, b);
    }
    template <typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void interleave(__m512i& a, __m512i& b)
    {
        avx512_layer::interleave<L>(a, b);
    }

    // The stream partition: registers loaded, stored and compared as AVX-512's, the lanes moved here.
    template <typename L>
    static constexpr bool streams_values = handles<L>;
    template <typename L>
    static constexpr int stream_width = 64 / sizeof(L);
    using stream_register = __m512i;

    HQS_DETAIL_AVX512_VBMI2_TARGET static void stream_load(__m512i& v, const void* at)
    {
        avx512_layer::stream_load(v, at);
    }
    HQS_DETAIL_AVX512_VBMI2_TARGET static void stream_store(void* at, const __m512i& v)
    {
        avx512_layer::stream_store(at, v);
    }
    template <bool left, typename Rel, typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static std::uint64_t stream_misplaced(const __m512i& v, L pivot)
    {
        return avx512_layer::stream_misplaced<left, Rel>(v, pivot);
    }

    template <typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void stream_reverse(__m512i& v)
    {
        if constexpr (sizeof(L) == 1) {
            v = _mm512_permutexvar_epi8(_mm512_sub_epi8(_mm512_set1_epi8(63), lane_indices<L>()), v);
        } else {
            v = _mm512_permutexvar_epi16(_mm512_sub_epi16(_mm512_set1_epi16(31), lane_indices<L>()), v);
        }
    }

    template <typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void stream_compress(__m512i& out, const __m512i& v, std::uint64_t mask)
    {
        HQS_DETAIL_ASSERT(std::bit_width(mask) <= stream_width<L>);
#if defined(HQS_TEST_AVX512_WITH_SIMDE)
        compress_by_lanes<std::make_unsigned_t<L>>(out, v, mask);
#else
        if constexpr (sizeof(L) == 1) {
            out = _mm512_maskz_compress_epi8(mask, v);
        } else {
            out = _mm512_maskz_compress_epi16(static_cast<__mmask32>(mask), v);
        }
#endif
    }

    template <typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void stream_expand(__m512i& v, std::uint64_t mask, const __m512i& values)
    {
        HQS_DETAIL_ASSERT(std::bit_width(mask) <= stream_width<L>);
#if defined(HQS_TEST_AVX512_WITH_SIMDE)
        expand_by_lanes<std::make_unsigned_t<L>>(v, mask, values);
#else
        if constexpr (sizeof(L) == 1) {
            v = _mm512_mask_expand_epi8(v, mask, values);
        } else {
            v = _mm512_mask_expand_epi16(v, static_cast<__mmask32>(mask), values);
        }
#endif
    }

    // A stream of `count` values, fewer than a register's worth, in head: as avx512_layer', the
    // permutes reading their indices modulo the register's lanes.
    template <typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void stream_append(__m512i& head, __m512i& tail, int count,
                                                             const __m512i& values)
    {
        HQS_DETAIL_ASSERT(count >= 0 && count < stream_width<L>);
        const std::uint64_t taking = ~std::uint64_t{0} << static_cast<unsigned>(count);
        if constexpr (sizeof(L) == 1) {
            const __m512i from = _mm512_sub_epi8(lane_indices<L>(), _mm512_set1_epi8(static_cast<char>(count)));
            head = _mm512_mask_permutexvar_epi8(head, taking, from, values);
            tail = _mm512_permutexvar_epi8(from, values);
        } else {
            const __m512i from = _mm512_sub_epi16(lane_indices<L>(), _mm512_set1_epi16(static_cast<short>(count)));
            head = _mm512_mask_permutexvar_epi16(head, static_cast<__mmask32>(taking), from, values);
            tail = _mm512_permutexvar_epi16(from, values);
        }
    }

    // The first count values of the stream, at most a register's worth, leave it.
    template <typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static void stream_drop(__m512i& head, __m512i& tail, int count)
    {
        HQS_DETAIL_ASSERT(count >= 0 && count <= stream_width<L>);
        if constexpr (sizeof(L) == 1) {
            const __m512i from = _mm512_add_epi8(lane_indices<L>(), _mm512_set1_epi8(static_cast<char>(count)));
            head = _mm512_permutex2var_epi8(head, from, tail);
            tail = _mm512_permutexvar_epi8(from, tail);
        } else {
            const __m512i from = _mm512_add_epi16(lane_indices<L>(), _mm512_set1_epi16(static_cast<short>(count)));
            head = _mm512_permutex2var_epi16(head, from, tail);
            tail = _mm512_permutexvar_epi16(from, tail);
        }
    }

private:
    // 0, 1, 2, ... in the lanes of a register.
    template <typename L>
    static constexpr auto lane_bytes = [] {
        std::array<std::uint8_t, 64> bytes{};
        for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
            bytes[byte] = static_cast<std::uint8_t>(byte % sizeof(L) == 0 ? byte / sizeof(L) : 0);
        }
        return bytes;
    }();

    template <typename L>
    HQS_DETAIL_AVX512_VBMI2_TARGET static __m512i lane_indices()
    {
        const auto& bytes = lane_bytes<L>;
        return _mm512_loadu_si512(bytes.data());
    }
};

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#pragma GCC diagnostic pop

#endif  // HQS_DETAIL_AVX512

#endif  // HQS_DETAIL_SIMD_AVX512_HPP
