// SPDX-License-Identifier: MIT
// The precompiled form: a file compiled with HQS_PRECOMPILED, as the users of hqs::precompiled are,
// sorts as the header alone does, bit for bit, on the calls that go to the library (the scalars of
// its list, in the default order and under the names of >, by isort and isort_exact) and on those
// that do not (long double, strings, a name of <, a projection, a deque); and constant evaluation
// still sorts in the header.
#include <sort/sort.hpp>

#include "precompiled_cases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#ifndef HQS_PRECOMPILED
#error "this test is compiled as the library's users are, with HQS_PRECOMPILED"
#endif

namespace {

using precompiled_cases::form;
using precompiled_cases::order;

template <typename T>
void sort_here(std::vector<T>& values, form f, order o)
{
    precompiled_cases::sort_as(values, f, o, [](std::vector<T>& v, form which, auto comp) {
        if (which == form::isort) {
            hqs::isort(v, comp);
        } else {
            hqs::isort_exact(v.begin(), v.end(), comp);
        }
    });
}

// Shuffled values with many equal ones, and for floating point NaN and zeros of both signs among
// them, whose places show any departure from the documented arrangement.
template <typename T>
std::vector<T> input(std::size_t n, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<T> values(n);
    for (T& value : values) {
        if constexpr (std::is_same_v<T, std::string>) {
            value = std::string(random() % 4, static_cast<char>('a' + random() % 3));
        } else if constexpr (std::is_floating_point_v<T>) {
            const auto pick = random() % 16;
            value = pick == 0   ? std::numeric_limits<T>::quiet_NaN()
                    : pick == 1 ? T(-0.0)
                    : pick == 2 ? T(0.0)
                                : static_cast<T>(static_cast<long>(random() % 200) - 100) / 4;
        } else {
            value = static_cast<T>(random() % 64 == 0 ? random() : random() % 50);
        }
    }
    return values;
}

// Element for element the same values, floating point by sign and NaN too, as bytes would show them
// but for long double's padding.
template <typename T>
bool identical(const std::vector<T>& a, const std::vector<T>& b)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](T x, T y) {
            return std::signbit(x) == std::signbit(y) && (x == y || (std::isnan(x) && std::isnan(y)));
        });
    } else {
        return a == b;
    }
}

template <typename T>
class PrecompiledSorts : public testing::Test {
};

using value_types =
    testing::Types<char, signed char, unsigned char, short, unsigned short, int, unsigned int, long, unsigned long,
                   long long, unsigned long long, float, double, long double, std::string>;
TYPED_TEST_SUITE(PrecompiledSorts, value_types);

TYPED_TEST(PrecompiledSorts, GiveTheHeadersArrangement)
{
    using T = TypeParam;
    for (const std::size_t n : {0U, 1U, 31U, 32U, 1'000U, 50'000U}) {
        for (const form f : {form::isort, form::isort_exact}) {
            // isort_exact's documented partitions split few distinct values badly: the swapping
            // path of the two types that the library lacks pays that in full.
            constexpr bool swapping_path = std::is_same_v<T, long double> || std::is_same_v<T, std::string>;
            if (f == form::isort_exact && n > 1'000U && swapping_path) {
                continue;
            }
            for (const order o : {order::natural, order::greater, order::greater_of_t, order::ranges_greater}) {
                std::vector<T> here = input<T>(n, static_cast<unsigned>(n));
                // Descending input too, where isort leaves the documented partitions.
                if (n == 50'000U && f == form::isort) {
                    precompiled_cases::reference_sort(here, form::isort, order::greater);
                }
                std::vector<T> reference = here;
                sort_here(here, f, o);
                precompiled_cases::reference_sort(reference, f, o);
                EXPECT_TRUE(identical(here, reference))
                    << "n = " << n << ", form " << static_cast<int>(f) << ", order " << static_cast<int>(o);
            }
        }
    }
}

TEST(PrecompiledSorts, LeaveTheOtherCallsToTheHeader)
{
    // A name of <, a projection and a deque are compiled from the header, without the vector
    // layers, and sort as the header alone does: doubles with NaN and signed zeros under the
    // derived relations, records whose equal keys show where the partitions took them.
    std::vector<double> by_less = input<double>(5'000, 7);
    std::vector<std::pair<int, int>> records(by_less.size());
    std::deque<int> deque(by_less.size());
    for (std::size_t i = 0; i < by_less.size(); ++i) {
        const double key = std::isnan(by_less[i]) ? 0.0 : by_less[i];
        records[i] = {static_cast<int>(key), static_cast<int>(i)};
        deque[i] = static_cast<int>(key * 4);
    }
    auto by_less_reference = by_less;
    auto records_reference = records;
    auto deque_reference = deque;

    hqs::isort(by_less, std::less<>{});
    hqs::isort(records, {}, &std::pair<int, int>::first);
    hqs::isort(deque);
    precompiled_cases::reference_by_less(by_less_reference);
    precompiled_cases::reference_by_key(records_reference);
    precompiled_cases::reference_deque(deque_reference);

    EXPECT_TRUE(identical(by_less, by_less_reference));
    EXPECT_EQ(records, records_reference);
    EXPECT_EQ(deque, deque_reference);
}

// Constant evaluation cannot call the library: it takes the header's loop.
constexpr std::array<int, 40> sorted_at_compile_time()
{
    std::array<int, 40> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>((i * 17) % values.size());
    }
    hqs::isort(values, std::greater<>{});
    return values;
}
static_assert(sorted_at_compile_time()[0] == 39 && sorted_at_compile_time()[39] == 0);

}  // namespace
