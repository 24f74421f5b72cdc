// SPDX-License-Identifier: MIT
// isort on a thread with a small stack, on input that splits badly: it recurses into the smaller
// side only.
#include "inputs.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Runs work() on a thread with a stack of stack_bytes, as a program's worker threads often have.
template <typename Work>
void run_on_small_stack(std::size_t stack_bytes, Work work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_bytes), 0);
    pthread_t thread{};
    const auto body = [](void* argument) -> void* {
        (*static_cast<Work*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

// Input in order, or with few distinct values, splits off little more than the pivot at each level.
// Recursing into both sides would then go as deep as the range is long, far beyond 64 KiB.
TEST(Sort, NeedsLittleStackOnInputThatSplitsBadly)
{
    const auto inputs = [](int size) {
        std::vector<std::vector<int>> out;
        for (const pattern p : {pattern::ascending, pattern::descending, pattern::all_equal, pattern::nearly_ascending,
                                pattern::random_tail, pattern::rotated, pattern::ascending_runs, pattern::organ_pipe}) {
            out.push_back(keys(static_cast<std::size_t>(size), p));
        }
        out.emplace_back(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            out.back()[static_cast<std::size_t>(i)] = i == size - 1 ? 2 : i % 2;
        }
        return out;
    };
    for (std::vector<int> values : inputs(30000)) {
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        run_on_small_stack(std::size_t{64} * 1024, [&] { hqs::isort(values.begin(), values.end()); });
        EXPECT_EQ(values, expected);
    }
    for (const std::vector<int>& input : inputs(6000)) {
        std::vector<tracked> values = tracked_from(input);
        run_on_small_stack(std::size_t{64} * 1024, [&] { hqs::isort(values.begin(), values.end()); });
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
}

}  // namespace
