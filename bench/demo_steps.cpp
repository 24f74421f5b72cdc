// SPDX-License-Identifier: MIT
// Times the steps of isort_demo's run with the program's own parts (demo/), in the program's order:
// fill, shuffle, first block, sort, second block. The report goes to standard output, as the
// program's does; one line of seconds per step goes to standard error.
//
//     demo_steps [N] > /dev/null
//
// Built with the benchmarks (the bench and bench-clang presets); bench/whole_run.py runs it.
#include "demo/count.hpp"
#include "demo/report.hpp"
#include "demo/shuffle.hpp"

#include <sort/sort.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char* argv[])
{
    const std::int32_t list_size = argc > 1 ? std::atoi(argv[1]) : demo::default_list_size;
    std::array<double, 5> seconds{};
    auto mark = std::chrono::steady_clock::now();
    const auto lap = [&](std::size_t step) {
        const auto now = std::chrono::steady_clock::now();
        seconds.at(step) = std::chrono::duration<double>(now - mark).count();
        mark = now;
    };

    std::vector<std::int32_t> list(static_cast<std::size_t>(list_size));
    for (std::int32_t i = 0; i < list_size; ++i) {
        list.at(static_cast<std::size_t>(i)) = i + 1;
    }
    lap(0);
    demo::shuffling(list.begin(), list.end());
    lap(1);
    demo::output_buffer out;
    demo::put(out, "Pre-sorting:\n");
    const std::int32_t max_len = std::snprintf(nullptr, 0, "%d", list_size);
    demo::write_block(out, list, max_len);
    lap(2);
    hqs::isort(list.begin(), list.end());
    lap(3);
    demo::put(out, "\nPost-sorting:\n");
    demo::write_block(out, list, max_len);
    demo::flush(out);
    lap(4);
    std::fprintf(stderr, "fill %.6f shuffle %.6f first_block %.6f sort %.6f second_block %.6f\n", seconds[0],
                 seconds[1], seconds[2], seconds[3], seconds[4]);
    return out.error == 0 ? 0 : 1;
}
