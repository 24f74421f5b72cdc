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

// Tables over a byte of mask bits: the positions of its set bits, lowest first, one per byte of a
// little-endian word; how many there are; and the byte with its bits in reverse order. Without
// -mpopcnt, std::popcount would be a library call.
struct byte_tables {
    std::uint64_t positions[256];
    unsigned char count[256];
    unsigned char reversed[256];
};

constexpr byte_tables make_byte_tables()
{
    byte_tables tables{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned count = 0;
        std::uint64_t positions = 0;
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1U) != 0) {
                positions |= std::uint64_t{bit} << (8 * count++);
                reversed |= 1U << (7 - bit);
            }
        }
        tables.positions[mask] = positions;
        tables.count[mask] = static_cast<unsigned char>(count);
        tables.reversed[mask] = static_cast<unsigned char>(reversed);
    }
    return tables;
}

inline constexpr byte_tables mask_tables = make_byte_tables();

// Appends start + b for every set bit b of the byte mask, lowest first; returns the new count.
// Writes eight bytes at out + count, so it needs room for start + 8 offsets at out, which holds
// when count is at most the number of offsets looked at before start.
inline int append_set_bits(unsigned char* out, int count, unsigned mask, int start)
{
    const std::uint64_t positions =
        mask_tables.positions[mask] + static_cast<std::uint64_t>(start) * 0x0101010101010101U;
    std::memcpy(out + count, &positions, sizeof positions);
    return count + mask_tables.count[mask];
}

template <sse2_integer T>
constexpr std::make_unsigned_t<T> sse2_bias()
{
    using U = std::make_unsigned_t<T>;
    return std::is_signed_v<T> ? U{0} : static_cast<U>(U{1} << (8 * sizeof(T) - 1));
}

// Elements compared at a time: enough for at least a byte of mask bits.
template <sse2_integer T>
inline constexpr int sse2_chunk = sizeof(T) == 1 ? 16 : 8;

// One bit per element of [at, at + sse2_chunk<T>), lowest address lowest: set where the element is
// greater than pivot (greater = true), or less than it.
template <bool greater, sse2_integer T>
inline unsigned sse2_chunk_mask(const T* at, T pivot)
{
    const __m128i bias = sse2_splat<T>(sse2_bias<T>());
    const __m128i biased_pivot = sse2_splat<T>(
        static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(pivot) ^ sse2_bias<T>()));
    const auto compare = [&](const T* lanes) {
        const __m128i values = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)), bias);
        return sse2_lane_mask<T>(greater ? sse2_greater<T>(values, biased_pivot)
                                         : sse2_greater<T>(biased_pivot, values));
    };
    if constexpr (sizeof(T) == 4) {
        return compare(at) | compare(at + 4) << 4U;
    } else {
        return compare(at);
    }
}

template <sse2_integer T>
int sse2_offsets_of_greater(const T* base, int n, T pivot, unsigned char* out)
{
    constexpr int chunk = sse2_chunk<T>;
    int count = 0;
    int i = 0;
    for (; i + chunk <= n; i += chunk) {
        const unsigned mask = sse2_chunk_mask<true>(base + i, pivot);
        for (int byte = 0; byte < chunk; byte += 8) {
            count = append_set_bits(out, count, mask >> static_cast<unsigned>(byte) & 255U, i + byte);
        }
    }
    return plain_offsets_of_greater(base, i, n, pivot, out, count);
}

template <sse2_integer T>
int sse2_offsets_of_less_downwards(const T* top, int n, T pivot, unsigned char* out)
{
    constexpr int chunk = sse2_chunk<T>;
    int count = 0;
    int i = 0;
    for (; i + chunk <= n; i += chunk) {
        // Bit b stands for offset i + chunk - 1 - b: take the bytes from the top one down, each
        // with its bits reversed.
        const unsigned mask = sse2_chunk_mask<false>(top - i - chunk, pivot);
        for (int byte = chunk - 8; byte >= 0; byte -= 8) {
            const unsigned bits = mask_tables.reversed[mask >> static_cast<unsigned>(byte) & 255U];
            count = append_set_bits(out, count, bits, i + chunk - 8 - byte);
        }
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
