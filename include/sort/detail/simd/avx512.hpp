// The partition's lane operations with AVX-512 (F, BW, VL): integers of every width, float and
// double, 512 bits at a time; the leaves are AVX2's, in 256-bit registers. Part of <sort/sort.hpp>;
// include that header instead.
//
// As in the AVX2 layer, the functions carry the target attribute, so the header needs no -mavx512f,
// and there are no lambdas. The compares give mask registers, one bit per lane. For 4-byte values a
// chunk's offsets come from its mask without the byte tables: vpcompressd packs a register of the
// lanes' indices by the mask, in a register, since its memory form is microcoded on Zen 4 and far
// slower, and vpshufb and vpermd bring the low byte of each index to the bottom, to be stored
// plainly. That narrowing is two uops, as vpmovdb is on Skylake-X and Ice Lake; vpcompressb (VBMI2)
// would pack bytes at once, but Skylake-X lacks it, and so does SIMDe 0.7.4. The other widths keep
// the tables: a byte of mask for 8 values of 8 bytes is one table read, against a compress and its
// narrowing for 8 offsets (isort on 10^6 int64 took 1.3 times as long that way, ad hoc, on an AMD
// EPYC with AVX-512), and bytes and words would take four or two compresses a register.
//
// Built with SORT_TEST_AVX512_WITH_SIMDE (the preset ci-avx512-simde, for the tests only), the
// intrinsics are SIMDe's portable ones and the attribute asks for AVX2 alone, which the leaves need:
// the compiler emits no AVX-512 instruction, and the path runs, with the same results, on a
// processor without it. So this layer uses only intrinsics that SIMDe 0.7.4 has: compares for <=
// and >= at every width, and no vpmovdb.
#ifndef SORT_DETAIL_SIMD_AVX512_HPP
#define SORT_DETAIL_SIMD_AVX512_HPP

#include <sort/detail/scan.hpp>
#include <sort/detail/simd/avx2.hpp>
#include <sort/detail/simd/sse2.hpp>

#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

#if SORT_DETAIL_AVX2
#define SORT_DETAIL_AVX512 1
#if defined(SORT_TEST_AVX512_WITH_SIMDE)
// SIMDe's names stand for the native ones from here on; every other layer is read by now.
#define SORT_DETAIL_AVX512_TARGET __attribute__((target("avx2,popcnt")))
#define SIMDE_ENABLE_NATIVE_ALIASES
// Registers of 512 bits pass between functions built without AVX-512, which the ABI warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#include <simde/x86/avx512.h>
#pragma GCC diagnostic pop
#else
#define SORT_DETAIL_AVX512_TARGET __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl")))
#endif
#else
#define SORT_DETAIL_AVX512 0
#endif

#if SORT_DETAIL_AVX512

#pragma GCC diagnostic push
#if defined(SORT_TEST_AVX512_WITH_SIMDE)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's unmasked intrinsics here start from a register it leaves undefined on purpose, which
// -Wmaybe-uninitialized, or -Wuninitialized, reports where they are inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace sort::detail {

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

struct avx512_lanes : avx2_lanes {
    template <typename L>
    static constexpr bool handles = avx2_lanes::handles<L>;

    // A whole register; what is left of a stretch goes to AVX2's chunks of half the size, which
    // keeps short ranges, the most numerous, from being scanned value by value.
    template <typename L>
    static constexpr int chunk = 64 / sizeof(L);
    using narrower = avx2_lanes;

    // The scans take the offsets of 4-byte values from left_offsets and right_offsets.
    template <typename L>
    static constexpr bool stores_offsets = sizeof(L) == 4;

    template <typename Rel, typename L>
    SORT_DETAIL_AVX512_TARGET static std::uint64_t left_mask(const void* at, L pivot)
    {
        return misplaced<true, Rel>(load(static_cast<const L*>(at)), pivot);
    }

    template <typename Rel, typename L>
    SORT_DETAIL_AVX512_TARGET static std::uint64_t right_mask(const void* at, L pivot)
    {
        return misplaced<false, Rel>(load(static_cast<const L*>(at)), pivot);
    }

    // Stores start + i at out for each left-misplaced value i of the chunk at `at`, upwards, and
    // returns how many; writes a byte per value of the chunk.
    template <typename Rel, typename L>
    SORT_DETAIL_AVX512_TARGET static int left_offsets(const void* at, L pivot, int start, unsigned char* out)
    {
        const std::uint64_t mask = misplaced<true, Rel>(load(static_cast<const L*>(at)), pivot);
        return store_offsets(mask, _mm512_add_epi32(_mm512_set1_epi32(start), upwards()), out);
    }

    // The same for the right-misplaced values, downwards: the chunk is compared in reverse.
    template <typename Rel, typename L>
    SORT_DETAIL_AVX512_TARGET static int right_offsets(const void* at, L pivot, int start, unsigned char* out)
    {
        const std::uint64_t mask = misplaced<false, Rel>(reversed<L>(load(static_cast<const L*>(at))), pivot);
        return store_offsets(mask, _mm512_sub_epi32(_mm512_set1_epi32(start + chunk<L> - 1), upwards()), out);
    }

    // Value streams (streams.hpp) of 4-byte values, 16 to a register, by vpcompressd and
    // vpexpandd within registers (vpcompressd to memory is microcoded on Zen 4). Registers pass by
    // reference, as in the leaves. 8-byte values keep the offset lists: with 8 to a register, a
    // sort of 10^6 int64 or double took 1.1 to 1.3 times as long the stream way on an AMD EPYC.
    // Bytes and words would need VBMI2's compresses, which Skylake-X and SIMDe 0.7.4 lack.
    template <typename L>
    static constexpr bool streams_values = handles<L> && sizeof(L) == 4;
    template <typename L>
    static constexpr int stream_width = 16;
    using stream_register = __m512i;

    SORT_DETAIL_AVX512_TARGET static void stream_load(__m512i& v, const void* at) { v = _mm512_loadu_si512(at); }
    SORT_DETAIL_AVX512_TARGET static void stream_store(void* at, const __m512i& v) { _mm512_storeu_si512(at, v); }

    template <typename L>
    SORT_DETAIL_AVX512_TARGET static void stream_reverse(__m512i& v)
    {
        v = _mm512_permutexvar_epi32(_mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
    }

    template <bool left, typename Rel, typename L>
    SORT_DETAIL_AVX512_TARGET static std::uint32_t stream_misplaced(const __m512i& v, L pivot)
    {
        if constexpr (std::same_as<L, float>) {
            return static_cast<std::uint32_t>(misplaced<left, Rel, L>(_mm512_castsi512_ps(v), pivot));
        } else {
            return static_cast<std::uint32_t>(misplaced<left, Rel, L>(v, pivot));
        }
    }

    // The lanes of mask, lowest first, to the bottom of out.
    template <typename L>
    SORT_DETAIL_AVX512_TARGET static void stream_compress(__m512i& out, const __m512i& v, std::uint32_t mask)
    {
        out = _mm512_maskz_compress_epi32(static_cast<__mmask16>(mask), v);
    }

    // The lanes of mask, lowest first, take the lanes of values from the bottom.
    template <typename L>
    SORT_DETAIL_AVX512_TARGET static void stream_expand(__m512i& v, std::uint32_t mask, const __m512i& values)
    {
#if defined(SORT_TEST_AVX512_WITH_SIMDE)
        // SIMDe 0.7.4 has no expand of 512 bits: the same, lane by lane, as Intel defines it.
        std::uint32_t lanes[16];
        std::uint32_t taken[16];
        _mm512_storeu_si512(lanes, v);
        _mm512_storeu_si512(taken, values);
        for (unsigned lane = 0, next = 0; lane < 16; ++lane) {
            if ((mask >> lane & 1U) != 0) {
                lanes[lane] = taken[next++];
            }
        }
        v = _mm512_loadu_si512(lanes);
#else
        v = _mm512_mask_expand_epi32(v, static_cast<__mmask16>(mask), values);
#endif
    }

    // A stream of `count` values, at most 31, the first ones in head: the lanes of values join
    // after them. Lane j of the pair, from count on, takes lane j - count of values: the same lane
    // of values in head and in tail, since vpermd reads its indices modulo 16.
    template <typename L>
    SORT_DETAIL_AVX512_TARGET static void stream_append(__m512i& head, __m512i& tail, int count, const __m512i& values)
    {
        const __m512i from = _mm512_sub_epi32(upwards(), _mm512_set1_epi32(count));
        const std::uint32_t taking = ~std::uint32_t{0} << static_cast<unsigned>(count);
        head = _mm512_mask_permutexvar_epi32(head, static_cast<__mmask16>(taking), from, values);
        tail = _mm512_mask_permutexvar_epi32(tail, static_cast<__mmask16>(taking >> 16U), from, values);
    }

    // The first count values of the stream, at most 16, leave it.
    template <typename L>
    SORT_DETAIL_AVX512_TARGET static void stream_drop(__m512i& head, __m512i& tail, int count)
    {
        const __m512i from = _mm512_add_epi32(upwards(), _mm512_set1_epi32(count));
        head = _mm512_permutex2var_epi32(head, from, tail);
        tail = _mm512_permutexvar_epi32(from, tail);
    }

private:
    template <typename L>
    using vector_of = typename avx512_vector<L>::type;

    SORT_DETAIL_AVX512_TARGET static __m512i upwards()
    {
        return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }

    template <typename L>
    SORT_DETAIL_AVX512_TARGET static vector_of<L> load(const L* at)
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
    SORT_DETAIL_AVX512_TARGET static vector_of<L> reversed(vector_of<L> v)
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
    SORT_DETAIL_AVX512_TARGET static int store_offsets(std::uint64_t mask, __m512i indices, unsigned char* out)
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
    SORT_DETAIL_AVX512_TARGET static __m512i splat(L value)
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
    SORT_DETAIL_AVX512_TARGET static std::uint64_t within(__m512i x, __m512i p)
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
    SORT_DETAIL_AVX512_TARGET static std::uint64_t misplaced(vector_of<L> x, L pivot)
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

}  // namespace sort::detail

#pragma GCC diagnostic pop

#endif  // SORT_DETAIL_AVX512

#endif  // SORT_DETAIL_SIMD_AVX512_HPP
