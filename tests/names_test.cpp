// SPDX-License-Identifier: MIT
// The library's names next to ordinary code: a global sort of the user's own declared before the
// header, using-directives for std and for hqs, and calls of std::sort and std::stable_sort by
// their unqualified names, as code that predates the library writes them.
#include <algorithm>
#include <vector>

// A user's own function named sort, at global scope, before the header is included.
void sort(std::vector<int>& values)
{
    std::sort(values.begin(), values.end());
}

#include <sort/sort.hpp>

#include <gtest/gtest.h>

namespace {

const std::vector<int> shuffled{5, 3, 9, 1, 7, 2, 8, 4, 6};
const std::vector<int> in_order{1, 2, 3, 4, 5, 6, 7, 8, 9};

namespace with_std {
using namespace std;

vector<int> sorted_by_std(vector<int> values)
{
    sort(values.begin(), values.end());
    return values;
}

vector<int> stably_sorted_by_std(vector<int> values)
{
    stable_sort(values.begin(), values.end());
    return values;
}

}  // namespace with_std

namespace with_hqs {
using namespace hqs;

std::vector<int> sorted_whole(std::vector<int> values)
{
    isort(values);
    return values;
}

std::vector<int> sorted_between(std::vector<int> values)
{
    isort(values.begin(), values.end());
    return values;
}

}  // namespace with_hqs

namespace with_both {
using namespace std;
using namespace hqs;

vector<int> sorted_both_ways(vector<int> values)
{
    sort(values.begin(), values.end());
    isort(values, greater<>{});
    return values;
}

}  // namespace with_both

TEST(Names, LeaveTheStandardSortsAndTheUsersOwnAlone)
{
    std::vector<int> values = shuffled;
    sort(values);  // the global one above
    EXPECT_EQ(values, in_order);
    EXPECT_EQ(with_std::sorted_by_std(shuffled), in_order);
    EXPECT_EQ(with_std::stably_sorted_by_std(shuffled), in_order);
}

TEST(Names, ReachIsortThroughAUsingDirective)
{
    EXPECT_EQ(with_hqs::sorted_whole(shuffled), in_order);
    EXPECT_EQ(with_hqs::sorted_between(shuffled), in_order);
    EXPECT_EQ(with_both::sorted_both_ways(shuffled), std::vector<int>(in_order.rbegin(), in_order.rend()));
}

}  // namespace
