// SPDX-License-Identifier: MIT
#include <sort/parallel.hpp>

#include <algorithm>
#include <execution>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

// Sorts a shuffled run of 1,048,576 distinct integers into descending order under the parallel
// policy and returns 0 only if that order holds.
int main()
{
    std::vector<int> values(1 << 20);
    std::iota(values.begin(), values.end(), 0);
    std::shuffle(values.begin(), values.end(), std::mt19937(1));
    hqs::isort(std::execution::par, values, std::greater<>{});
    return std::is_sorted(values.begin(), values.end(), std::greater<>{}) ? 0 : 1;
}
