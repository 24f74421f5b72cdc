// SPDX-License-Identifier: MIT
// insert_sort on its own: stable, and on contiguous scalars shifting values into the arrangement
// that its neighbour swaps make.
#include "inputs.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace {

TEST(InsertSort, IsStable)
{
    for (const std::size_t size : {2U, 31U, 200U}) {
        std::vector<tracked> actual = tracked_from(keys(size, pattern::few_distinct));
        std::vector<tracked> expected = tracked_from(keys(size, pattern::few_distinct));
        hqs::insert_sort(actual.begin(), actual.end());
        std::stable_sort(expected.begin(), expected.end());
        EXPECT_TRUE(actual == expected) << "size " << size;
    }
}

// On contiguous scalars insert_sort shifts values instead of swapping them. Signed zeros and NaN
// make any difference in the arrangement visible: a deque takes the swapping path on the same input.
TEST(InsertSort, ShiftsScalarsIntoTheArrangementThatSwapsMake)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values;
    for (int i = 0; i < 300; ++i) {
        const auto magnitude = static_cast<double>((i * 37) % 11);
        values.push_back(i % 13 == 0 ? nan : (i % 2 == 0 ? magnitude : -magnitude));
    }
    std::deque<double> swapped(values.begin(), values.end());
    hqs::insert_sort(values.data(), values.data() + values.size());
    hqs::insert_sort(swapped.begin(), swapped.end());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(values[i]), std::bit_cast<std::uint64_t>(swapped[i]))
            << "at position " << i;
    }
}

}  // namespace
