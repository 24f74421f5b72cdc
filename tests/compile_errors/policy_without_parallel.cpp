// SPDX-License-Identifier: MIT
// The parallel form called with <sort/sort.hpp> alone: one message that names <sort/parallel.hpp>.
#include <sort/sort.hpp>

#include <execution>
#include <vector>

void sort_them(std::vector<int>& values)
{
    hqs::isort(std::execution::par, values);
}
