// SPDX-License-Identifier: MIT
#include <sort/sort.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

struct entry {
    int key;
    char tag;
};

int main()
{
    std::array<int, 40> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>((i * 17) % values.size());
    }
    hqs::isort(values.begin(), values.end());
    bool sorted = std::is_sorted(values.begin(), values.end());

    // The other forms: a whole range with a comparator, and a projection in the default order.
    hqs::isort(values, std::greater<>{});
    sorted = sorted && std::is_sorted(values.begin(), values.end(), std::greater<>{});
    std::array<entry, 3> entries{{{3, 'c'}, {1, 'a'}, {2, 'b'}}};
    hqs::insert_sort(entries, {}, &entry::key);
    sorted = sorted && entries[0].tag == 'a' && entries[2].tag == 'c';

    std::printf("sorted %zu values: %s\n", values.size(), sorted ? "yes" : "no");
    return sorted ? 0 : 1;
}
