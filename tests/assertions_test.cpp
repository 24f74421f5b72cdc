// SPDX-License-Identifier: MIT
// The checks that HQS_ASSERTIONS compiles in stop at their line: a leaf given more values than its
// network sorts aborts, naming the condition, before it writes past its buffer. Without
// HQS_ASSERTIONS the checks are not compiled, and neither is the test.
#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

#if defined(HQS_ASSERTIONS)
TEST(LeafAssertionsDeathTest, StopANetworkLeafGivenMoreThanItSorts)
{
    std::array<std::int32_t, 33> values{};
    EXPECT_DEATH(hqs::detail::sort_leaf(values.data(), values.data() + values.size()),
                 "network\\.hpp:[0-9]+: hqs: assertion failed: first <= last && last - first <= ");
}
#endif

}  // namespace
