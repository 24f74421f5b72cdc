// SPDX-License-Identifier: MIT
// The demo's work done with the standard library, for timing isort_demo against: the same list,
// std::shuffle with the same engine, std::sort, and the same printf calls.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

void write_block(const std::vector<std::int32_t>& list, int max_len)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::printf("%*d%c", max_len, list[i], (i + 1) % 16 == 0 ? '\n' : ' ');
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    const int list_size = argc > 1 ? std::atoi(argv[1]) : 256;
    std::vector<std::int32_t> list(static_cast<std::size_t>(list_size));
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i] = static_cast<std::int32_t>(i + 1);
    }
    std::random_device rd;
    std::mt19937_64 engine(rd());
    std::shuffle(list.begin(), list.end(), engine);

    std::puts("Pre-sorting:");
    const int max_len = std::snprintf(nullptr, 0, "%d", list_size);
    write_block(list, max_len);
    std::sort(list.begin(), list.end());
    std::puts("\nPost-sorting:");
    write_block(list, max_len);
    return 0;
}
