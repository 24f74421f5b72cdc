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
#include <deque>
#include <functional>
#include <new>
#include <string>
#include <utility>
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

// By comparisons too, where the merges of runs rotate in place or hold trivially copyable elements
// in a buffer on the stack: records by a comparator and by a projection, pairs, strings (made
// before the count), and a deque.
TEST(NoAllocation, ByComparisonsOnEveryShape)
{
    const auto key_less = [](const tracked& a, const tracked& b) { return a.key < b.key; };
    struct record {
        int key;
        int id;
    };
    for (const pattern p : {pattern::random, pattern::descending, pattern::organ_pipe, pattern::sawtooth,
                            pattern::random_tail, pattern::rotated}) {
        SCOPED_TRACE(name(p));
        const std::vector<int> input = keys(100000, p);
        std::vector<tracked> elements = tracked_from(input);
        EXPECT_EQ(allocations_of([&] { hqs::isort(elements, key_less); }), 0);
        std::vector<record> records;
        std::vector<std::pair<int, int>> pairs;
        std::vector<std::string> strings;
        for (const int k : input) {
            records.push_back({k, 0});
            pairs.emplace_back(k / 3, k % 3);
            strings.push_back(std::to_string(k + 1000000));
        }
        std::vector<record> projected = records;
        EXPECT_EQ(allocations_of([&] { hqs::isort(records, [](record a, record b) { return a.key < b.key; }); }), 0);
        EXPECT_EQ(allocations_of([&] { hqs::isort(projected, {}, &record::key); }), 0);
        EXPECT_EQ(allocations_of([&] { hqs::isort(pairs); }), 0);
        EXPECT_EQ(allocations_of([&] { hqs::isort(strings); }), 0);
        EXPECT_TRUE(std::is_sorted(strings.begin(), strings.end()));
        std::deque<int> deque(input.begin(), input.end());
        EXPECT_EQ(allocations_of([&] { hqs::isort(deque, [](int a, int b) { return a < b; }); }), 0);
    }
}

}  // namespace
