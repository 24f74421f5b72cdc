// SPDX-License-Identifier: MIT
// Compiled as C++17, where the header stops with one #error that says it needs C++20.
#include <sort/sort.hpp>

#include <vector>

void sort_them(std::vector<int>& values)
{
    hqs::isort(values);
}
