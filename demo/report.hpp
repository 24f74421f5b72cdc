// SPDX-License-Identifier: MIT
// isort_demo's report writer: the values laid out as printf("%*d%c") lays them out, made in a 64 KiB
// buffer and written with write(2), every write checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace demo {

constexpr std::int32_t values_per_line = 16;

// Output filled in memory and written with write(2) to `fd` a buffer at a time. `error` is the errno
// of the first write that failed; from then on nothing more is written.
struct output_buffer {
    std::array<char, std::size_t{64} << 10U> bytes{};
    std::size_t used = 0;
    int error = 0;
    int fd = 1;  // standard output
};

// Writes out what the buffer holds and empties it, in as many calls as the system needs: a write may
// take only part of its bytes, or be interrupted before it takes any. A write that takes nothing and
// gives no reason counts as a full device (ENOSPC), so that it cannot be retried for ever.
void flush(output_buffer& out);

// Adds `text` to the buffer, flushing the buffer whenever it is full, so that every write but the
// last takes a whole buffer.
void put(output_buffer& out, std::string_view text);

// Writes every value as printf("%*d%c", max_len, value, c) writes it: right-aligned in max_len
// columns (left-aligned in -max_len when max_len is negative), with all its digits and its sign when
// it is wider, and c a space, or a newline when the value ends a line of `values_per_line`; so a
// short last line is left open. Each field is filled in place in the buffer: for widths up to 8 and
// values 0 to 10^width - 1, in one store of its columns, made from two four-digit groups; for other
// values up to 15 columns, over spaces, its digits from the right, two at a time. Only a field that
// would cross the buffer's end, or a wider one, goes through put.
void write_block(output_buffer& out, const std::vector<std::int32_t>& list, std::int32_t max_len);

}  // namespace demo
