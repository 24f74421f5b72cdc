// SPDX-License-Identifier: MIT
// isort and insert_sort where the order is not consistent (NaN, comparisons that answer at random):
// they end, touch nothing outside the range, and keep every element.
#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

// An element whose comparisons answer at random.
struct coin {
    int id;
    static bool flip()
    {
        static std::minstd_rand engine(42);
        return (engine() & 1U) != 0;
    }
    friend bool operator<(const coin&, const coin&) { return flip(); }
    friend bool operator<=(const coin&, const coin&) { return flip(); }
    friend bool operator>=(const coin&, const coin&) { return flip(); }
};

TEST(Sort, EndsAndKeepsEveryElementWhenTheOrderIsNotConsistent)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double guard = -12345.0;
    // NaN as the pivot is the case in which a pass that does not advance would never end.
    for (const std::size_t nan_every : {1U, 2U, 7U, 1000U}) {
        std::vector<double> values{guard};
        for (std::size_t i = 0; i < 1000; ++i) {
            values.push_back(i % nan_every == 0 ? nan : static_cast<double>((i * 7919) % 1000));
        }
        values.push_back(guard);
        const std::vector<double> before = values;

        hqs::isort(values.begin() + 1, values.end() - 1);

        EXPECT_EQ(values.front(), guard);
        EXPECT_EQ(values.back(), guard);
        const auto bits = [](const std::vector<double>& v) {
            std::vector<std::uint64_t> out;
            out.reserve(v.size());
            for (const double d : v) {
                out.push_back(std::bit_cast<std::uint64_t>(d));
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(bits(values), bits(before)) << "NaN every " << nan_every;
    }

    for (const int size : {32, 33, 1000, 20000}) {
        std::vector<coin> coins;
        for (int id = -1; id <= size; ++id) {
            coins.push_back({id});
        }
        hqs::isort(coins.begin() + 1, coins.end() - 1);
        hqs::insert_sort(coins.begin() + 1, coins.begin() + 1 + std::min(size, 40));
        EXPECT_EQ(coins.front().id, -1);
        EXPECT_EQ(coins.back().id, size);
        std::vector<int> ids;
        ids.reserve(coins.size());
        for (const coin& c : coins) {
            ids.push_back(c.id);
        }
        std::sort(ids.begin(), ids.end());
        std::vector<int> expected(coins.size());
        std::iota(expected.begin(), expected.end(), -1);
        EXPECT_EQ(ids, expected) << "size " << size;
    }
}

}  // namespace
