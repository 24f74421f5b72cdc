// SPDX-License-Identifier: MIT
// isort_demo: builds the list 1..N, shuffles it, and prints it before and after sorting it with isort.
// Usage: isort_demo [N], with N = 256 when it is left out; isort_demo --help (or -h) and
// isort_demo --version print the usage and the version instead.
//
// The parts are in demo/: reading the first argument, a flag or the count (count.hpp), the shuffle
// (shuffle.hpp) and the report writer (report.hpp). This file holds the run's order and its messages.
#include "demo/count.hpp"
#include "demo/report.hpp"
#include "demo/shuffle.hpp"

#include <sort/sort.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "isort_demo: %s\n", message.c_str());
    return 1;
}

// Writes out the rest of the buffer. A write that failed, now or before, is the run's error.
int finish(demo::output_buffer& out)
{
    demo::flush(out);
    if (out.error != 0) {
        return fail(std::string("write error: ") + std::strerror(out.error));
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::int32_t list_size = demo::default_list_size;
    if (argc > 1) {
        // ISORT_DEMO_VERSION is the CMake project's version, set for this program in CMakeLists.txt.
        if (const std::optional<std::string> text = demo::flag_text(argv[1], ISORT_DEMO_VERSION)) {
            demo::output_buffer out;
            demo::put(out, *text);
            return finish(out);
        }
        const std::optional<std::int32_t> count = demo::read_count(argv[1]);
        if (!count) {
            return fail("count must be between 0 and " + std::to_string(std::numeric_limits<std::int32_t>::max()) +
                        ": '" + demo::printable(argv[1]) + "'");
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
        demo::shuffling(list.begin(), list.end());
    } catch (const std::exception& error) {
        return fail(std::string("cannot seed the shuffle from the random device: ") + error.what());
    }

    demo::output_buffer out;
    demo::put(out, "Pre-sorting:\n");
    const std::int32_t max_len = std::snprintf(nullptr, 0, "%d", list_size);
    demo::write_block(out, list, max_len);
    // A report that can no longer be complete is not worth sorting for.
    if (out.error == 0) {
        hqs::isort(list.begin(), list.end());
        demo::put(out, "\nPost-sorting:\n");
        demo::write_block(out, list, max_len);
    }
    return finish(out);
}
