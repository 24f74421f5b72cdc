// isort_demo: builds the list 1..N, shuffles it, and prints it before and after sorting it with isort.
// Usage: isort_demo [N], with N = 256 when it is left out.
#include <sort/sort.hpp>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int32_t default_list_size = 256;
constexpr std::int32_t values_per_line = 16;

// Puts [first, last) into random order by Fisher-Yates, settling positions from the back. The engine
// is seeded once per process from one draw of the random device, and both live until exit. Throws
// what the random device throws when it cannot be opened or read.
template <std::random_access_iterator Iter>
    requires std::indirectly_swappable<Iter>
void shuffling(Iter first, Iter last)
{
    static std::random_device rd;
    static std::mt19937_64 mt_rd(rd());
    const auto length = static_cast<std::size_t>(last - first);
    // An empty range gives -1 here, and so no draw.
    for (auto i = static_cast<std::int32_t>(length - 1); i > 0; --i) {
        std::uniform_int_distribution<std::int32_t> distribution(0, i);
        const std::int32_t index = distribution(mt_rd);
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

// Writes every value right-aligned in max_len columns, 16 to a line. Each value is followed by a
// space, or by a newline when it ends a line; a short last line is left open.
void write_block(const std::vector<std::int32_t>& list, std::int32_t max_len)
{
    static constexpr char endline[] = " \n";
    const auto list_size = static_cast<std::int32_t>(list.size());
    for (std::int32_t i = 0; i < list_size; ++i) {
        const bool ends_line = (i + 1) % values_per_line == 0;
        std::printf("%*d%c", max_len, list.at(static_cast<std::size_t>(i)), endline[ends_line ? 1 : 0]);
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

    std::puts("Pre-sorting:");
    const std::int32_t max_len = std::snprintf(nullptr, 0, "%d", list_size);
    write_block(list, max_len);

    sort::isort(list.begin(), list.end());

    std::puts("\nPost-sorting:");
    write_block(list, max_len);

    // A write can fail after printf has returned, when the buffer is flushed: check the stream once
    // the report is complete, so that a truncated report never ends with status 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno;
        return fail(error != 0 ? std::string("write error: ") + std::strerror(error) : "write error");
    }
    return 0;
}
