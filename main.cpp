// isort_demo: builds the list 1..N, shuffles it, and prints it before and after sorting it with isort.
// Usage: isort_demo [N], with N = 256 when it is left out.
#include <sort/sort.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int32_t default_list_size = 256;
constexpr std::int32_t values_per_line = 16;

// Asks for the cache line of the element at `position`, which a swap will soon write. Only where the
// element has an address and the compiler offers the hint; elsewhere the swap simply waits for memory.
template <std::random_access_iterator Iter>
void prefetch_for_swap([[maybe_unused]] Iter position)
{
#if defined(__GNUC__) || defined(__clang__)
    if constexpr (std::contiguous_iterator<Iter>) {
        __builtin_prefetch(std::to_address(position), 1);
    }
#endif
}

// Puts [first, last) into random order by Fisher-Yates, settling positions from the back. The engine
// is seeded once per process from one draw of the random device, and both live until exit. Throws
// what the random device throws when it cannot be opened or read.
//
// The draws do not depend on the swaps, so they are made `draws_ahead` positions early and the
// element each one names is prefetched: on a list larger than the caches, each swap would otherwise
// wait on memory. Draws and swaps happen in the same order as in the plain loop, so the permutation
// is the same for the same engine state.
template <std::random_access_iterator Iter>
    requires std::indirectly_swappable<Iter>
void shuffling(Iter first, Iter last)
{
    static std::random_device rd;
    static std::mt19937_64 mt_rd(rd());
    constexpr std::int32_t draws_ahead = 32;
    std::array<std::int32_t, draws_ahead> pending{};
    const auto slot = [](std::int32_t i) { return static_cast<std::size_t>(i) % draws_ahead; };  // i > 0
    const auto draw = [&](std::int32_t i) {
        std::uniform_int_distribution<std::int32_t> distribution(0, i);
        const std::int32_t index = distribution(mt_rd);
        prefetch_for_swap(first + index);
        pending[slot(i)] = index;
    };

    const auto length = static_cast<std::size_t>(last - first);
    // An empty range gives -1 here, and so no draw.
    const auto top = static_cast<std::int32_t>(length - 1);
    for (std::int32_t i = top; i > 0 && i > top - draws_ahead; --i) {
        draw(i);
    }
    for (std::int32_t i = top; i > 0; --i) {
        const std::int32_t index = pending[slot(i)];
        if (i > draws_ahead) {
            draw(i - draws_ahead);
        }
        std::ranges::iter_swap(first + index, last - 1);  // last - 1 is position i
        --last;
    }
}

// Reads a count as "%d" does: optional white space, an optional sign, then decimal digits; whatever
// follows them is ignored. Without digits the count is the default. A negative count, or digits beyond
// the range of std::int32_t, give no count at all.
std::optional<std::int32_t> read_count(std::string_view arg)
{
    const auto start = arg.find_first_not_of(" \t\n\v\f\r");
    arg.remove_prefix(start == std::string_view::npos ? arg.size() : start);
    const bool negative = arg.starts_with('-');
    if (negative || arg.starts_with('+')) {
        arg.remove_prefix(1);
    }
    if (arg.empty() || arg.front() < '0' || arg.front() > '9') {
        return default_list_size;
    }
    std::int32_t count = 0;
    const auto result = std::from_chars(arg.data(), arg.data() + arg.size(), count);
    if (result.ec == std::errc::result_out_of_range || (negative && count != 0)) {
        return std::nullopt;
    }
    return count;
}

// The argument as it can be shown on one line: control characters become \xHH.
std::string printable(std::string_view arg)
{
    std::string shown;
    for (const char c : arg) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "isort_demo: %s\n", message.c_str());
    return 1;
}

// Standard output, filled in memory and written with write(2) a buffer at a time. `error` is the
// errno of the first write that failed; from then on nothing more is written.
struct output_buffer {
    std::array<char, std::size_t{64} << 10U> bytes{};
    std::size_t used = 0;
    int error = 0;
};

// Writes out what the buffer holds, in as many calls as the system needs: a write may take only part
// of its bytes, or be interrupted before it takes any.
void flush(output_buffer& out)
{
    const char* data = out.bytes.data();
    std::size_t left = out.used;
    out.used = 0;
    while (left > 0 && out.error == 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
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

// Writes every value right-aligned in max_len columns, 16 to a line. Each value is followed by a
// space, or by a newline when it ends a line; a short last line is left open. These are the bytes
// that printf("%*d%c") writes, a wider value included, at a fraction of its cost.
void write_block(output_buffer& out, const std::vector<std::int32_t>& list, std::int32_t max_len)
{
    static constexpr char endline[] = " \n";
    constexpr std::size_t widest_value = std::numeric_limits<std::int32_t>::digits10 + 2;  // "-2147483648"
    const auto width = static_cast<std::size_t>(std::max(max_len, 0));
    const std::size_t room = std::max(width, widest_value) + 1;
    const auto list_size = static_cast<std::int32_t>(list.size());
    for (std::int32_t i = 0; i < list_size && out.error == 0; ++i) {
        if (out.bytes.size() - out.used < room) {
            flush(out);
        }
        char* const field = out.bytes.data() + out.used;
        const char* const end = std::to_chars(field, field + widest_value, list.at(static_cast<std::size_t>(i))).ptr;
        const auto digits = static_cast<std::size_t>(end - field);
        if (digits < width) {
            std::memmove(field + (width - digits), field, digits);
            std::memset(field, ' ', width - digits);
        }
        const std::size_t field_width = std::max(digits, width);
        const bool ends_line = (i + 1) % values_per_line == 0;
        field[field_width] = endline[ends_line ? 1 : 0];
        out.used += field_width + 1;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    std::int32_t list_size = default_list_size;
    if (argc > 1) {
        const std::optional<std::int32_t> count = read_count(argv[1]);
        if (!count) {
            return fail("count must be between 0 and " + std::to_string(std::numeric_limits<std::int32_t>::max()) +
                        ": '" + printable(argv[1]) + "'");
        }
        list_size = *count;
    }

    std::vector<std::int32_t> list;
    try {
        list.resize(static_cast<std::size_t>(list_size));
    } catch (const std::bad_alloc&) {
        return fail("cannot allocate a list of " + std::to_string(list_size) + " elements");
    }
    for (std::int32_t i = 0; i < list_size; ++i) {
        list.at(static_cast<std::size_t>(i)) = i + 1;
    }

    try {
        shuffling(list.begin(), list.end());
    } catch (const std::exception& error) {
        return fail(std::string("cannot seed the shuffle from the random device: ") + error.what());
    }

    output_buffer out;
    put(out, "Pre-sorting:\n");
    const std::int32_t max_len = std::snprintf(nullptr, 0, "%d", list_size);
    write_block(out, list, max_len);
    // A report that can no longer be complete is not worth sorting for.
    if (out.error == 0) {
        sort::isort(list.begin(), list.end());
        put(out, "\nPost-sorting:\n");
        write_block(out, list, max_len);
        flush(out);
    }
    if (out.error != 0) {
        return fail(std::string("write error: ") + std::strerror(out.error));
    }
    return 0;
}
