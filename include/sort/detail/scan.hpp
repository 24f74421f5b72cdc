// The partition's scans: the offsets, within a stretch of integers, of the elements greater than the
// pivot (counted up from the start) and of those less than it (counted down from the end). Part of
// <sort/sort.hpp>; include that header instead.
//
// Two paths find the same offsets: plain C++, which is constexpr and works everywhere, and SSE2,
// which x86-64 always has, for elements of 1, 2 or 4 bytes. Define SORT_NO_VECTOR to take the plain
// path everywhere.
#ifndef SORT_DETAIL_SCAN_HPP
#define SORT_DETAIL_SCAN_HPP

#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if !defined(SORT_NO_VECTOR) && (defined(__SSE2__) || defined(_M_X64))
#define SORT_DETAIL_SSE2 1
#include <emmintrin.h>
#else
#define SORT_DETAIL_SSE2 0
#endif

namespace sort::detail {

// Both scans look at the offsets [from, n) and append to out[count...]; they store an offset for
// every element they look at and count it only if it is misplaced, so that no branch depends on the
// data. Offsets are bytes: n is at most 256.
template <std::integral T>
constexpr int plain_offsets_of_greater(const T* base, int from, int n, T pivot, unsigned char* out, int count)
{
    for (int i = from; i < n; ++i) {
        out[count] = static_cast<unsigned char>(i);
        count += int{base[i] > pivot};
    }
    return count;
}

template <std::integral T>
constexpr int plain_offsets_of_less_downwards(const T* top, int from, int n, T pivot, unsigned char* out, int count)
{
    for (int i = from; i < n; ++i) {
        out[count] = static_cast<unsigned char>(i);
        count += int{top[-1 - i] < pivot};
    }
    return count;
}

#if SORT_DETAIL_SSE2

template <typename T>
concept sse2_integer = std::integral<T> && !std::same_as<T, bool> && sizeof(T) <= 4;

// SSE2 compares signed lanes only: unsigned values are compared with their top bit flipped.
template <sse2_integer T>
inline __m128i sse2_splat(std::make_unsigned_t<T> value)
{
    if constexpr (sizeof(T) == 1) {
        return _mm_set1_epi8(static_cast<char>(value));
    } else if constexpr (sizeof(T) == 2) {
        return _mm_set1_epi16(static_cast<short>(value));
    } else {
        return _mm_set1_epi32(static_cast<int>(value));
    }
}

template <sse2_integer T>
inline __m128i sse2_greater(__m128i a, __m128i b)
{
    if constexpr (sizeof(T) == 1) {
        return _mm_cmpgt_epi8(a, b);
    } else if constexpr (sizeof(T) == 2) {
        return _mm_cmpgt_epi16(a, b);
    } else {
        return _mm_cmpgt_epi32(a, b);
    }
}

// One bit per lane, lane 0 lowest.
template <sse2_integer T>
inline unsigned sse2_lane_mask(__m128i lanes)
{
    if constexpr (sizeof(T) == 1) {
        return static_cast<unsigned>(_mm_movemask_epi8(lanes));
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes, _mm_setzero_si128())));
    } else {
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(lanes)));
    }
}

// For each nibble, the positions of its set bits, lowest first, one per byte (little-endian).
inline constexpr std::uint32_t nibble_positions[16] = {
    0x00000000, 0x00000000, 0x00000001, 0x00000100, 0x00000002, 0x00000200, 0x00000201, 0x00020100,
    0x00000003, 0x00000300, 0x00000301, 0x00030100, 0x00000302, 0x00030200, 0x00030201, 0x03020100,
};
// Without -mpopcnt, std::popcount is a library call.
inline constexpr unsigned char nibble_count[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
inline constexpr unsigned char nibble_reversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Appends start + b for every set bit b among the low `bits` bits of mask, lowest first; returns
// the new count. Writes four bytes per nibble at out + count, so it needs count + bits <= the room
// left at out, which holds when count is at most the number of offsets looked at before start.
inline int append_set_bits(unsigned char* out, int count, unsigned mask, int bits, int start)
{
    for (int nibble = 0; nibble < bits; nibble += 4) {
        const unsigned set = (mask >> static_cast<unsigned>(nibble)) & 15U;
        const std::uint32_t positions =
            nibble_positions[set] + static_cast<std::uint32_t>(start + nibble) * 0x01010101U;
        std::memcpy(out + count, &positions, sizeof positions);
        count += nibble_count[set];
    }
    return count;
}

// Bit b becomes bit bits - 1 - b.
inline unsigned reverse_bits(unsigned mask, int bits)
{
    unsigned reversed = 0;
    for (int nibble = 0; nibble < bits; nibble += 4) {
        const unsigned set = (mask >> static_cast<unsigned>(nibble)) & 15U;
        reversed |= unsigned{nibble_reversed[set]} << static_cast<unsigned>(bits - 4 - nibble);
    }
    return reversed;
}

template <sse2_integer T>
inline __m128i sse2_load_biased(const T* at, __m128i bias)
{
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), bias);
}

template <sse2_integer T>
constexpr std::make_unsigned_t<T> sse2_bias()
{
    using U = std::make_unsigned_t<T>;
    return std::is_signed_v<T> ? U{0} : static_cast<U>(U{1} << (8 * sizeof(T) - 1));
}

template <sse2_integer T>
int sse2_offsets_of_greater(const T* base, int n, T pivot, unsigned char* out)
{
    constexpr int lanes = 16 / sizeof(T);
    const __m128i bias = sse2_splat<T>(sse2_bias<T>());
    const __m128i biased_pivot = sse2_splat<T>(
        static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(pivot) ^ sse2_bias<T>()));
    int count = 0;
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        const unsigned mask = sse2_lane_mask<T>(sse2_greater<T>(sse2_load_biased(base + i, bias), biased_pivot));
        count = append_set_bits(out, count, mask, lanes, i);
    }
    return plain_offsets_of_greater(base, i, n, pivot, out, count);
}

template <sse2_integer T>
int sse2_offsets_of_less_downwards(const T* top, int n, T pivot, unsigned char* out)
{
    constexpr int lanes = 16 / sizeof(T);
    const __m128i bias = sse2_splat<T>(sse2_bias<T>());
    const __m128i biased_pivot = sse2_splat<T>(
        static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(pivot) ^ sse2_bias<T>()));
    int count = 0;
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        // Lane j holds the element at offset i + lanes - 1 - j down from the top.
        const unsigned mask = sse2_lane_mask<T>(sse2_greater<T>(biased_pivot, sse2_load_biased(top - i - lanes, bias)));
        count = append_set_bits(out, count, reverse_bits(mask, lanes), lanes, i);
    }
    return plain_offsets_of_less_downwards(top, i, n, pivot, out, count);
}

#endif  // SORT_DETAIL_SSE2

// The offsets of the elements of [base, base + n) greater than pivot, ascending.
template <bool vector, std::integral T>
constexpr int offsets_of_greater(const T* base, int n, T pivot, unsigned char* out)
{
#if SORT_DETAIL_SSE2
    if constexpr (vector && sse2_integer<T>) {
        if (!std::is_constant_evaluated()) {
            return sse2_offsets_of_greater(base, n, pivot, out);
        }
    }
#endif
    return plain_offsets_of_greater(base, 0, n, pivot, out, 0);
}

// The offsets d, ascending, of the elements top[-1 - d] of [top - n, top) less than pivot.
template <bool vector, std::integral T>
constexpr int offsets_of_less_downwards(const T* top, int n, T pivot, unsigned char* out)
{
#if SORT_DETAIL_SSE2
    if constexpr (vector && sse2_integer<T>) {
        if (!std::is_constant_evaluated()) {
            return sse2_offsets_of_less_downwards(top, n, pivot, out);
        }
    }
#endif
    return plain_offsets_of_less_downwards(top, 0, n, pivot, out, 0);
}

}  // namespace sort::detail

#endif  // SORT_DETAIL_SCAN_HPP
