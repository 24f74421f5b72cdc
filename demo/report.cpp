#include "demo/report.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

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
    // In place: a right-aligned field of `width` columns and its separator, for the values whose sign
    // and digits take at most `width` columns, -(10^(width-1)) < value < 10^width.
    const bool in_place = max_len > 0 && static_cast<std::size_t>(max_len) < in_place_bytes;
    const auto width = static_cast<std::size_t>(in_place ? max_len : 0);
    std::int64_t power = 1;  // 10^(width-1)
    for (std::size_t i = 1; i < width; ++i) {
        power *= 10;
    }
    const std::int64_t lowest = in_place ? -power + 1 : 1;
    const std::int64_t highest = in_place ? power * 10 - 1 : 0;

    const auto list_size = static_cast<std::int32_t>(list.size());
    for (std::int32_t i = 0; i < list_size && out.error == 0; ++i) {
        const std::int32_t value = list.at(static_cast<std::size_t>(i));
        const char separator = endline[(i + 1) % values_per_line == 0 ? 1 : 0];
        if (value >= lowest && value <= highest && out.bytes.size() - out.used >= in_place_bytes) {
            char* const field = out.bytes.data() + out.used;
            std::memcpy(field, spaces.data(), in_place_bytes);
            field[width] = separator;
            char* const first = digits_before(field + width, magnitude_of(value));
            if (value < 0) {
                first[-1] = '-';
            }
            out.used += width + 1;
        } else {
            put_field(out, value, max_len, separator);
        }
    }
}

}  // namespace demo
