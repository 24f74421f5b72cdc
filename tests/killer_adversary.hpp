// SPDX-License-Identifier: MIT
// The comparator that the tests and the benchmark set against the sorts.
#pragma once

#include <cstddef>
#include <vector>

// McIlroy's adversary ("A Killer Adversary for Quicksort", 1999): a comparator that fixes the
// values of the elements only as the sort asks about them, so as to make every pivot split badly.
struct killer_adversary {
    std::vector<int> value;
    int gas;
    int candidate = -1;
    int solid = 0;
    long comparisons = 0;

    // The second element is fixed first, as the least, so that the input is not found in order
    // before the first partition.
    explicit killer_adversary(int n) : value(static_cast<std::size_t>(n), n), gas(n) { value[1] = solid++; }
    bool less(int x, int y)
    {
        ++comparisons;
        int& vx = value[static_cast<std::size_t>(x)];
        int& vy = value[static_cast<std::size_t>(y)];
        if (vx == gas && vy == gas) {
            (x == candidate ? vx : vy) = solid++;
        }
        if (vx == gas) {
            candidate = x;
        } else if (vy == gas) {
            candidate = y;
        }
        return vx < vy;
    }
};
