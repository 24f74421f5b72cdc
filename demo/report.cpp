// SPDX-License-Identifier: MIT
#include "demo/report.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>

namespace demo {

namespace {

// "00", "01", ..., "99": the decimal digits of each value below 100, two characters each.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs.at(2 * i) = static_cast<char>('0' + i / 10);
        pairs.at(2 * i + 1) = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The four decimal digits of each value below 10^4 as the four characters that a little-endian load
// of them gives: "0042" is '0' | '0' << 8 | '4' << 16 | '2' << 24. In `padded_groups` with their
// leading zeros, for a group that follows another; in `leading_groups` with those zeros as spaces
// but the last digit, for the first group ("  42", "   0").
constexpr std::array<std::uint32_t, 10000> padded_groups = [] {
    std::array<std::uint32_t, 10000> groups{};
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
        groups.at(i) =
            (0x30U + i / 1000) | (0x30U + i / 100 % 10) << 8U | (0x30U + i / 10 % 10) << 16U | (0x30U + i % 10) << 24U;
    }
    return groups;
}();
constexpr std::array<std::uint32_t, 10000> leading_groups = [] {
    std::array<std::uint32_t, 10000> groups = padded_groups;
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
        // Below 1000 the first digit is a leading zero, below 100 the second, below 10 the third.
        std::uint32_t bound = 1000;
        for (unsigned digit = 0; digit < 3 && i < bound; ++digit, bound /= 10) {
            groups.at(i) -= std::uint32_t{'0' - ' '} << (8 * digit);
        }
    }
    return groups;
}();

// Fields of at most this many columns are filled with one store of their digits, for the values
// that fit them.
constexpr std::size_t packed_columns = 8;

constexpr std::size_t buffer_size = std::tuple_size_v<decltype(output_buffer::bytes)>;

// The value, below 10^8, right-aligned in eight columns, as the eight characters that a little-endian
// load of them gives: two groups of four digits, the first of them leading, or only spaces before a
// leading group when the value is below 10^4.
std::uint64_t eight_columns(std::uint32_t value)
{
    constexpr std::uint32_t four_spaces = 0x20202020U;
    const std::uint32_t high = value / 10000;  // below 10^4
    const std::uint32_t low = value % 10000;
    const std::uint32_t first = high != 0 ? leading_groups[high] : four_spaces;
    const std::uint32_t second = high != 0 ? padded_groups[low] : leading_groups[low];
    return first | std::uint64_t{second} << 32U;
}

// A field of at most this many columns, its separator included, is filled in place: first with
// spaces, in one store of this many bytes, then with its digits.
constexpr std::size_t in_place_bytes = 16;
constexpr std::array<char, in_place_bytes> spaces{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Writes the decimal digits of `magnitude` so that the last one lands just before `end`, two at a
// time from the right, and returns where the first one landed.
char* digits_before(char* end, std::uint32_t magnitude)
{
    while (magnitude >= 100) {
        const std::uint32_t pair = magnitude % 100;
        magnitude /= 100;
        end -= 2;
        std::memcpy(end, &digit_pairs[std::size_t{2} * pair], 2);
    }
    if (magnitude >= 10) {
        end -= 2;
        std::memcpy(end, &digit_pairs[std::size_t{2} * magnitude], 2);
    } else {
        --end;
        *end = static_cast<char>('0' + magnitude);
    }
    return end;
}

// |value|, which for the most negative value is one beyond the largest std::int32_t.
std::uint32_t magnitude_of(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return value < 0 ? 0U - bits : bits;
}

void put_spaces(output_buffer& out, std::uint64_t count)
{
    const std::string_view all(spaces.data(), spaces.size());
    for (; count > 0 && out.error == 0; count -= std::min<std::uint64_t>(count, all.size())) {
        put(out, all.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(count, all.size()))));
    }
}

// One field through put, for the cases that are not filled in place: any width, either alignment, and
// a field that crosses the end of the buffer.
void put_field(output_buffer& out, std::int32_t value, std::int32_t max_len, char separator)
{
    std::array<char, std::numeric_limits<std::int32_t>::digits10 + 2> text{};  // "-2147483648"
    char* const end = text.data() + text.size();
    char* start = digits_before(end, magnitude_of(value));
    if (value < 0) {
        --start;
        *start = '-';
    }
    const auto length = static_cast<std::uint64_t>(end - start);
    const std::uint64_t columns = magnitude_of(max_len);
    const std::uint64_t padding = columns > length ? columns - length : 0;
    if (max_len >= 0) {
        put_spaces(out, padding);
    }
    put(out, std::string_view(start, static_cast<std::size_t>(length)));
    if (max_len < 0) {
        put_spaces(out, padding);
    }
    put(out, std::string_view(&separator, 1));
}

// Fills packed fields of `width` columns (at most `packed_columns`), starting with list[i] at
// bytes[used], for as long as the values are below `end` (10^width) and the buffer has room for the
// eight characters and the separator. Returns the index of the first value it did not write. Kept
// out of line: on its own the loop keeps all it needs in registers.
[[gnu::noinline]] std::size_t packed_fields(const std::vector<std::int32_t>& list, std::size_t i, std::size_t width,
                                            std::uint32_t end, char* bytes, std::size_t& used)
{
    const auto dropped_bits = static_cast<unsigned>(8 * (packed_columns - width));
    const std::size_t last_start = buffer_size - (packed_columns + 1);
    std::size_t at = used;
    for (; i < list.size(); ++i) {
        const auto value = static_cast<std::uint32_t>(list.at(i));  // a negative one becomes >= 2^31
        if (value >= end || at > last_start) {
            break;
        }
        const std::uint64_t text = eight_columns(value) >> dropped_bits;
        std::memcpy(bytes + at, &text, sizeof text);
        const bool ends_line = (i + 1) % values_per_line == 0;
        bytes[at + width] = ends_line ? '\n' : ' ';
        at += width + 1;
    }
    used = at;
    return i;
}

}  // namespace

void flush(output_buffer& out)
{
    const char* data = out.bytes.data();
    std::size_t left = out.used;
    out.used = 0;
    while (left > 0 && out.error == 0) {
        const ssize_t written = ::write(out.fd, data, left);
        if (written > 0) {
            data += written;
            left -= static_cast<std::size_t>(written);
        } else if (written == 0) {
            out.error = ENOSPC;  // no progress and no reason given: retrying could loop for ever
        } else if (errno != EINTR) {
            out.error = errno;
        }
    }
}

void put(output_buffer& out, std::string_view text)
{
    while (!text.empty() && out.error == 0) {
        if (out.used == out.bytes.size()) {
            flush(out);
        }
        const std::size_t piece = std::min(text.size(), out.bytes.size() - out.used);
        std::memcpy(out.bytes.data() + out.used, text.data(), piece);
        out.used += piece;
        text.remove_prefix(piece);
    }
}

void write_block(output_buffer& out, const std::vector<std::int32_t>& list, std::int32_t max_len)
{
    static constexpr char endline[] = " \n";
    if (out.error != 0) {
        return;
    }
    // Packed: the values 0 <= value < 10^width in a field of at most `packed_columns`, each in one
    // store of its eight columns (packed_fields). In place: any value whose sign and digits take at
    // most `width` columns, -(10^(width-1)) < value < 10^width, in a field of fewer than
    // `in_place_bytes` columns, filled with spaces and then with its digits from the right. Anything
    // else, and every field that would not fit before the buffer's end, goes through put.
    const bool in_place = max_len > 0 && static_cast<std::size_t>(max_len) < in_place_bytes;
    const auto width = static_cast<std::size_t>(in_place ? max_len : 0);
    const bool packed = std::endian::native == std::endian::little && in_place && width <= packed_columns;
    std::int64_t power = 1;  // 10^(width-1)
    for (std::size_t i = 1; i < width; ++i) {
        power *= 10;
    }
    const std::int64_t lowest = in_place ? -power + 1 : 1;
    const std::int64_t highest = in_place ? power * 10 - 1 : 0;
    const auto packed_end = static_cast<std::uint32_t>(packed ? power * 10 : 0);

    // The fill is kept here, not in `out`, while fields are filled in place: the compiler must assume
    // that a store into the buffer may change any member of `out`.
    char* const bytes = out.bytes.data();
    const std::size_t last_in_place = out.bytes.size() - in_place_bytes;  // the last start with room
    std::size_t used = out.used;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (packed) {
            i = packed_fields(list, i, width, packed_end, bytes, used);
            if (i == list.size()) {
                break;
            }
        }
        const std::int32_t value = list.at(i);
        const char separator = endline[(i + 1) % values_per_line == 0 ? 1 : 0];
        if (value >= lowest && value <= highest && used <= last_in_place) {
            char* const field = bytes + used;
            std::memcpy(field, spaces.data(), in_place_bytes);
            field[width] = separator;
            char* const first = digits_before(field + width, magnitude_of(value));
            if (value < 0) {
                first[-1] = '-';
            }
            used += width + 1;
        } else {
            out.used = used;
            put_field(out, value, max_len, separator);
            if (out.error != 0) {
                return;
            }
            used = out.used;
        }
    }
    out.used = used;
}

}  // namespace demo
