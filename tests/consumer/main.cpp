#include <sort/sort.hpp>

#include <algorithm>
#include <array>
#include <cstdio>

int main()
{
    std::array<int, 40> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>((i * 17) % values.size());
    }
    sort::isort(values.begin(), values.end());
    const bool sorted = std::is_sorted(values.begin(), values.end());
    std::printf("sorted %zu values: %s\n", values.size(), sorted ? "yes" : "no");
    return sorted ? 0 : 1;
}
