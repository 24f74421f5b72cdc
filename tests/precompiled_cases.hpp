// SPDX-License-Identifier: MIT
// The calls that the precompiled library holds, made by a file compiled as the library's users
// are (precompiled_test.cpp) and by one compiled with the header alone (precompiled_reference.cpp),
// so that the two builds meet in one program and their results can be held to each other.
#pragma once

#include <sort/sort.hpp>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace precompiled_cases {

enum class form { isort, isort_exact };
enum class order { natural, greater, greater_of_t, ranges_greater };

template <typename T, typename Sort>
void sort_as(std::vector<T>& values, form f, order o, Sort sort)
{
    switch (o) {
    case order::natural: sort(values, f, hqs::natural_order{}); break;
    case order::greater: sort(values, f, std::greater<>{}); break;
    case order::greater_of_t: sort(values, f, std::greater<T>{}); break;
    case order::ranges_greater: sort(values, f, std::ranges::greater{}); break;
    }
}

// The header-only build's sort, in precompiled_reference.cpp for the value types of the library,
// std::string and long double.
template <typename T>
void reference_sort(std::vector<T>& values, form f, order o);

// The header-only build's isort of the calls that the library does not hold: under std::less<>,
// by a projection onto a key, and through a deque's iterators.
void reference_by_less(std::vector<double>& values);
void reference_by_key(std::vector<std::pair<int, int>>& records);
void reference_deque(std::deque<int>& values);

}  // namespace precompiled_cases
