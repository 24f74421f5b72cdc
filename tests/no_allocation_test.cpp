// SPDX-License-Identifier: MIT
// isort allocates nothing: the program's operator new counts the allocations made while a sort
// runs, on input in every shape (the merges of runs hold their buffer on the stack) and through
// every vector path.
#include "every_path.hpp"
#include "inputs.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

bool counting = false;
long allocations = 0;

void* allocate(std::size_t size)
{
    if (counting) {
        ++allocations;
    }
    if (void* const p = std::malloc(size == 0 ? 1 : size)) {  // NOLINT(cppcoreguidelines-no-malloc)
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}  // NOLINT(cppcoreguidelines-no-malloc)
void operator delete[](void* p) noexcept
{
    std::free(p);
}  // NOLINT(cppcoreguidelines-no-malloc)
void operator delete(void* p, std::size_t /*size*/) noexcept
{
    std::free(p);
}  // NOLINT(cppcoreguidelines-no-malloc)
void operator delete[](void* p, std::size_t /*size*/) noexcept
{
    std::free(p);
}  // NOLINT(cppcoreguidelines-no-malloc)

namespace {

// The allocations that sort_it makes.
template <typename Sort>
long allocations_of(const Sort& sort_it)
{
    allocations = 0;
    counting = true;
    sort_it();
    counting = false;
    return allocations;
}

class NoAllocation : public on_every_path {};
INSTANTIATE_TEST_SUITE_P(Paths, NoAllocation, every_path(), path_test_name);

TEST_P(NoAllocation, OnEveryShape)
{
    for (const pattern p : {pattern::random, pattern::few_distinct, pattern::all_equal, pattern::ascending,
                            pattern::descending, pattern::organ_pipe, pattern::sawtooth, pattern::nearly_ascending,
                            pattern::random_tail, pattern::rotated, pattern::ascending_runs}) {
        SCOPED_TRACE(name(p));
        const std::vector<int> input = keys(100000, p);
        std::vector<int> values = input;
        EXPECT_EQ(allocations_of([&] { hqs::isort(values); }), 0);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        values = input;
        EXPECT_EQ(allocations_of([&] { hqs::isort(values, std::greater<>{}); }), 0);
        values = input;
        EXPECT_EQ(allocations_of([&] { hqs::isort(values.rbegin(), values.rend()); }), 0);
        std::vector<double> reals(input.begin(), input.end());
        EXPECT_EQ(allocations_of([&] { hqs::isort(reals); }), 0);
        EXPECT_TRUE(std::is_sorted(reals.begin(), reals.end()));
    }
}

}  // namespace
