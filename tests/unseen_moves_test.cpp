// SPDX-License-Identifier: MIT
// isort where nobody can tell how the elements move, so that a layer may partition by
// compress-stores (compress.hpp): sorted, with the same values, on every path and every shape, at
// sizes around the partition's edges; and floating point that could tell, and iselect and
// ipartial_sort, whose unsorted places show the partitions, keep the documented ones.
#include "every_path.hpp"
#include "inputs.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

namespace detail = hqs::detail;

// Around the wide leaves' sizes, on the AVX-512 path 128 values of 4 bytes and 64 of 8, on the
// AVX2 path 64 and 32, and the compress partition's least sizes, 129 and 65 (four registers at
// each end and the pivot), the first with a read of four registers after (97 on AVX2), and sizes
// that leave each count of lanes and registers unread.
const std::vector<std::size_t> sizes{0,   1,   2,   7,   8,   9,   16,  17,  31,  32,   33,   63,   64,   65,  66,
                                     72,  73,  80,  96,  97,  98,  104, 105, 127, 128,  129,  130,  131,  144, 145,
                                     160, 161, 192, 193, 200, 255, 256, 257, 300, 1000, 1041, 4099, 20000};

enum class colour : int {};

template <typename T>
std::vector<T> values_from(const std::vector<int>& keys)
{
    std::vector<T> out;
    out.reserve(keys.size());
    for (int key : keys) {
        if constexpr (std::is_enum_v<T>) {
            out.push_back(static_cast<T>(key * 37 - 1000));
        } else {
            out.push_back(static_cast<T>(key) * T{3} - T{100});
        }
    }
    return out;
}

template <typename T, typename Comp = std::ranges::less>
void expect_sorted_like_std(const std::vector<int>& keys, Comp comp = {})
{
    std::vector<T> values = values_from<T>(keys);
    std::vector<T> expected = values;
    std::ranges::sort(expected, comp);
    hqs::isort(values, comp);
    EXPECT_EQ(values, expected);
}

class unseen_moves : public on_every_path {};

TEST_P(unseen_moves, sort_every_shape_like_std_sort)
{
    for (const std::size_t size : sizes) {
        for (int p = 0; p <= static_cast<int>(pattern::ascending_runs); ++p) {
            const auto kind = static_cast<pattern>(p);
            SCOPED_TRACE(testing::Message() << name(kind) << ", " << size << " elements");
            const std::vector<int> input = keys(size, kind);
            expect_sorted_like_std<std::int32_t>(input);
            expect_sorted_like_std<std::uint32_t>(input);
            expect_sorted_like_std<std::int64_t>(input);
            expect_sorted_like_std<float>(input);
            expect_sorted_like_std<double>(input);
            expect_sorted_like_std<colour>(input);
            expect_sorted_like_std<std::int32_t>(input, std::greater<>{});
            expect_sorted_like_std<std::uint32_t>(input, std::greater<>{});
            expect_sorted_like_std<std::int64_t>(input, std::ranges::greater{});
            expect_sorted_like_std<float>(input, std::ranges::greater{});
            expect_sorted_like_std<double>(input, std::greater<>{});
        }
    }
}

// The partition itself, where the sort's leaves would hide a fault: the pivot, the first value,
// ends where every value before it is below it and none after it is, and no value is lost.
template <typename T>
void expect_pivot_rule(hqs::detail::vector_path path)
{
    for (std::size_t size = 2; size <= 400; size += size < 200 ? 1 : 13) {
        for (int p = 0; p <= static_cast<int>(pattern::ascending_runs); ++p) {
            const auto kind = static_cast<pattern>(p);
            SCOPED_TRACE(testing::Message() << name(kind) << ", " << size << " elements of " << sizeof(T) << " bytes");
            std::vector<T> values = values_from<T>(keys(size, kind));
            std::vector<T> before = values;
            const T pivot = values.front();
            T* const first = values.data();
            T* const place =
                detail::partition_values_on_path<detail::built_in_relations, true>(path, first, first + size);
            ASSERT_TRUE(place >= first && place < first + size);
            EXPECT_EQ(*place, pivot);
            EXPECT_TRUE(std::all_of(first, place, [&](T x) { return x <= pivot; }));
            EXPECT_TRUE(std::all_of(place + 1, first + size, [&](T x) { return x >= pivot; }));
            std::ranges::sort(before);
            std::ranges::sort(values);
            EXPECT_EQ(values, before);
        }
    }
}

TEST_P(unseen_moves, partition_keeps_the_pivot_rule)
{
    expect_pivot_rule<std::int32_t>(GetParam());
    expect_pivot_rule<std::uint32_t>(GetParam());
    expect_pivot_rule<float>(GetParam());
    expect_pivot_rule<std::int64_t>(GetParam());
    expect_pivot_rule<std::uint64_t>(GetParam());
    expect_pivot_rule<double>(GetParam());
}

// iselect and ipartial_sort leave the places they do not sort as the partitions do, which shows
// them: those stay the documented partitions, whose arrangement is the plain path's on every path.
TEST_P(unseen_moves, selection_keeps_the_documented_partitions)
{
    for (const std::size_t size : {std::size_t{300}, std::size_t{5000}}) {
        SCOPED_TRACE(testing::Message() << size << " elements");
        const std::vector<std::int32_t> input = keys(size, pattern::random);
        std::vector<std::int32_t> selected = input;
        std::vector<std::int32_t> front = input;
        hqs::iselect(selected, selected.begin() + static_cast<std::ptrdiff_t>(size / 2));
        hqs::ipartial_sort(front, front.begin() + static_cast<std::ptrdiff_t>(size / 10));
        ASSERT_TRUE(detail::force_vector_path(detail::vector_path::plain));
        std::vector<std::int32_t> plain_selected = input;
        std::vector<std::int32_t> plain_front = input;
        hqs::iselect(plain_selected, plain_selected.begin() + static_cast<std::ptrdiff_t>(size / 2));
        hqs::ipartial_sort(plain_front, plain_front.begin() + static_cast<std::ptrdiff_t>(size / 10));
        EXPECT_EQ(selected, plain_selected);
        EXPECT_EQ(front, plain_front);
        ASSERT_TRUE(detail::force_vector_path(GetParam()));
    }
}

template <typename T>
std::vector<std::uint64_t> bits_of(const std::vector<T>& values)
{
    std::vector<std::uint64_t> out;
    for (T x : values) {
        if constexpr (sizeof(T) == 4) {
            out.push_back(std::bit_cast<std::uint32_t>(x));
        } else {
            out.push_back(std::bit_cast<std::uint64_t>(x));
        }
    }
    return out;
}

// Shuffled values with a zero among them, and one value that would tell how they moved: a NaN, or
// a zero of the other sign, at the first, middle or last place (in a register's worth or in the
// part of one that ends the range).
template <typename T>
std::vector<T> telling_values(std::size_t size, T odd_one, std::size_t at)
{
    std::mt19937 engine(static_cast<unsigned>(size + at));
    std::uniform_int_distribution<int> draw(-100000, 100000);
    std::vector<T> out(size);
    for (T& x : out) {
        x = static_cast<T>(draw(engine));
    }
    out[size / 3] = T{0};
    out[at] = odd_one;
    return out;
}

// isort and isort_exact give the same bits, in either order, on floating point that could tell.
template <typename T>
void expect_documented_when_telling()
{
    for (const T odd_one : {std::numeric_limits<T>::quiet_NaN(), -T{0}}) {
        for (const std::size_t size : {std::size_t{200}, std::size_t{5000}, std::size_t{5003}}) {
            for (const std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
                SCOPED_TRACE(testing::Message()
                             << odd_one << " at " << at << " of " << size << " values of " << sizeof(T) << " bytes");
                std::vector<T> values = telling_values<T>(size, odd_one, at);
                std::vector<T> exact = values;
                std::vector<T> greater = values;
                std::vector<T> greater_exact = values;
                hqs::isort(values);
                hqs::isort_exact(exact);
                EXPECT_EQ(bits_of(values), bits_of(exact));
                hqs::isort(greater, std::greater<>{});
                hqs::isort_exact(greater_exact, std::greater<>{});
                EXPECT_EQ(bits_of(greater), bits_of(greater_exact));
            }
        }
    }
}

TEST_P(unseen_moves, floating_point_that_could_tell_keeps_the_documented_arrangement)
{
    expect_documented_when_telling<float>();
    expect_documented_when_telling<double>();
}

INSTANTIATE_TEST_SUITE_P(paths, unseen_moves, every_path(), path_test_name);

}  // namespace
