// The partition as documented, written plainly, against the block partition on integers (both its
// vector and its plain scans) and against the generic one on a class type; and the leaf networks.
#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The documented partition of [first, last) around a[first], with the scans stepping past the element
// each swap has just moved. Returns the pivot's final place; counts the comparisons it makes.
template <typename T>
std::size_t documented_partition(std::vector<T>& a, long& comparisons)
{
    std::size_t left = 0;
    std::size_t right = a.size() - 1;
    std::size_t index = 0;
    const auto at_least = [&](std::size_t i, std::size_t j) { return ++comparisons, a[i] >= a[j]; };
    const auto at_most = [&](std::size_t i, std::size_t j) { return ++comparisons, a[i] <= a[j]; };
    while (left < right) {
        while (left < right && at_least(right, index)) {
            --right;
        }
        if (left >= right) {
            break;
        }
        std::swap(a[index], a[right]);
        index = right;
        ++left;
        while (left < right && at_most(left, index)) {
            ++left;
        }
        if (left >= right) {
            break;
        }
        std::swap(a[index], a[left]);
        index = left;
        --right;
    }
    return index;
}

template <typename T>
std::size_t documented_partition(std::vector<T>& a)
{
    long comparisons = 0;
    return documented_partition(a, comparisons);
}

// Partitions `input` both ways and expects the same array and the same pivot place.
template <int block, bool vector, typename T>
void expect_documented_partition(const std::vector<T>& input)
{
    std::vector<T> expected = input;
    const std::size_t expected_pivot = documented_partition(expected);
    std::vector<T> actual = input;
    const auto pivot = static_cast<std::size_t>(
        sort::detail::partition_integers<block, vector>(actual.data(), actual.data() + actual.size()) - actual.data());
    ASSERT_EQ(pivot, expected_pivot);
    ASSERT_EQ(actual, expected);
}

template <int block, typename T>
void expect_documented_partition_both_ways(const std::vector<T>& input)
{
    expect_documented_partition<block, true>(input);
    expect_documented_partition<block, false>(input);
}

// ---- Structured and random inputs, every integer width ------------------------------------------

template <typename T>
std::vector<std::vector<T>> partition_inputs()
{
    constexpr T low = std::numeric_limits<T>::min();
    constexpr T high = std::numeric_limits<T>::max();
    std::mt19937_64 engine(sizeof(T) * 2 + std::is_signed_v<T>);
    std::vector<std::vector<T>> inputs;
    for (int round = 0; round < 300; ++round) {
        const auto size = static_cast<std::size_t>(32 + engine() % 4969);
        const std::uint64_t distinct = std::array<std::uint64_t, 4>{2, 3, 17, 0}[engine() % 4];  // 0: full width
        std::vector<T> values(size);
        for (T& value : values) {
            value =
                distinct == 0 ? static_cast<T>(engine()) : static_cast<T>(low + static_cast<T>(engine() % distinct));
        }
        switch (round % 6) {
        case 1: values.front() = low; break;
        case 2: values.front() = high; break;
        case 3: values.front() = values[size / 2]; break;
        default: break;
        }
        inputs.push_back(values);
    }
    for (const std::size_t size : {32U, 33U, 64U, 127U, 128U, 129U, 130U, 200U, 1000U}) {
        std::vector<T> ascending(size);
        std::vector<T> organ_pipe(size);
        for (std::size_t i = 0; i < size; ++i) {
            ascending[i] = static_cast<T>(low + static_cast<T>(i % 100));
            organ_pipe[i] = static_cast<T>(low + static_cast<T>(std::min(i, size - 1 - i) % 100));
        }
        std::vector<T> descending(ascending.rbegin(), ascending.rend());
        inputs.push_back(ascending);
        inputs.push_back(descending);
        inputs.push_back(organ_pipe);
        inputs.emplace_back(size, high);
        inputs.emplace_back(size, low);
        std::vector<T> extremes(size, low);
        for (std::size_t i = 0; i < size; i += 3) {
            extremes[i] = high;
        }
        inputs.push_back(extremes);
    }
    return inputs;
}

template <typename T>
class PartitionsIntegers : public testing::Test {
};

using integer_types = testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                                     std::uint32_t, std::int64_t, std::uint64_t>;
TYPED_TEST_SUITE(PartitionsIntegers, integer_types);

TYPED_TEST(PartitionsIntegers, AsTheDocumentedSwapsDo)
{
    for (const std::vector<TypeParam>& input : partition_inputs<TypeParam>()) {
        SCOPED_TRACE("size " + std::to_string(input.size()));
        expect_documented_partition_both_ways<sort::detail::partition_block>(input);
        expect_documented_partition_both_ways<8>(input);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// With blocks of four, arrays of up to twelve elements go through the block loop and the last
// window in every way they can: every array over three values (less than, equal to and greater
// than a middle pivot, or only two of these) is tried.
TEST(PartitionsIntegers, EveryShortArrayOverThreeValues)
{
    for (std::size_t size = 2; size <= 12; ++size) {
        std::vector<int> values(size, 0);
        for (;;) {
            expect_documented_partition_both_ways<4>(values);
            if (HasFatalFailure()) {
                return;
            }
            std::size_t digit = 0;
            while (digit < size && values[digit] == 2) {
                values[digit++] = 0;
            }
            if (digit == size) {
                break;
            }
            ++values[digit];
        }
    }
}

// ---- The leaves -------------------------------------------------------------------------------

template <typename T>
using bits_of = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

template <typename T>
void expect_leaf_sorted(std::vector<T> values)
{
    std::vector<T> expected = values;
    std::sort(expected.begin(), expected.end());
    sort::detail::sort_leaf(values.data(), values.data() + values.size());
    ASSERT_EQ(values, expected);
}

// By the zero-one principle a network that sorts every array of zeros and ones sorts every array:
// all of them up to 16 elements, random ones beyond, and random values of full width, at each
// length a leaf can have, including those at the ends of the type's range, which the padding uses.
TEST(LeafNetworks, SortEveryLengthUpToTheCutoff)
{
    for (std::size_t size = 0; size <= 16; ++size) {
        for (std::uint32_t bits = 0; bits < (std::uint32_t{1} << size); ++bits) {
            std::vector<std::int32_t> values(size);
            for (std::size_t i = 0; i < size; ++i) {
                values[i] = static_cast<std::int32_t>((bits >> i) & 1U);
            }
            expect_leaf_sorted(values);
        }
    }
    std::mt19937_64 engine(5);
    for (std::size_t size = 0; size <= sort::insert_sort_cutoff + 1; ++size) {
        for (int round = 0; round < 2000; ++round) {
            std::vector<std::uint8_t> zero_one(size);
            std::vector<std::int64_t> wide(size);
            std::vector<std::uint32_t> extremes(size);
            for (std::size_t i = 0; i < size; ++i) {
                zero_one[i] = static_cast<std::uint8_t>(engine() & 1U);
                wide[i] = static_cast<std::int64_t>(engine());
                extremes[i] = engine() % 2 == 0 ? std::numeric_limits<std::uint32_t>::max()
                                                : static_cast<std::uint32_t>(engine() % 3);
            }
            expect_leaf_sorted(zero_one);
            expect_leaf_sorted(wide);
            expect_leaf_sorted(extremes);
        }
    }
}

// Floating-point leaves must end as insertion by neighbour swaps ends, bit for bit: with several
// signed zeros (whose order only a stable sort keeps), infinities, the padding's own value, and NaN
// (after which no sorted order exists), at every length a leaf can have.
template <typename T>
void expect_floating_leaves_like_insertion(std::uint64_t seed)
{
    const std::array<T, 9> pool{T{0},
                                -T{0},
                                T{1},
                                -T{1},
                                std::numeric_limits<T>::infinity(),
                                -std::numeric_limits<T>::infinity(),
                                std::numeric_limits<T>::denorm_min(),
                                std::numeric_limits<T>::max(),
                                std::numeric_limits<T>::quiet_NaN()};
    std::mt19937_64 engine(seed);
    for (std::size_t size = 0; size <= sort::insert_sort_cutoff + 1; ++size) {
        for (int round = 0; round < 3000; ++round) {
            // Every fourth array holds a NaN somewhere; the rest draw from the values without it.
            const std::size_t choices = round % 4 == 0 ? pool.size() : pool.size() - 1;
            std::vector<T> values(size);
            for (T& value : values) {
                value = round % 3 == 0 ? pool.at(engine() % choices) : static_cast<T>(engine() % 7) - T{3};
                value = round % 5 == 1 && value == T{0} && engine() % 2 == 0 ? -T{0} : value;
            }
            std::vector<T> expected = values;
            sort::detail::insert_values(expected.data(), expected.data() + expected.size());
            sort::detail::sort_floating_leaf(values.data(), values.data() + values.size());
            for (std::size_t i = 0; i < size; ++i) {
                ASSERT_EQ(std::bit_cast<bits_of<T>>(values[i]), std::bit_cast<bits_of<T>>(expected[i]))
                    << "size " << size << ", round " << round << ", at " << i;
            }
        }
    }
}

// The leaf is constexpr too: signed zeros keep their order, and a NaN sends it to insertion.
constexpr bool sorts_floating_leaf_at_compile_time()
{
    std::array<double, 20> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = i % 3 == 0 ? (i % 2 == 0 ? -0.0 : 0.0) : static_cast<double>(20 - i);
    }
    sort::detail::sort_floating_leaf(values.data(), values.data() + values.size());
    // Zeros were at 0, 3, 6, ...: -0.0, +0.0, -0.0, +0.0, -0.0, +0.0, -0.0.
    bool ok = std::bit_cast<std::uint64_t>(values[0]) != 0 && std::bit_cast<std::uint64_t>(values[1]) == 0;
    std::array<float, 3> with_nan{2.0F, std::numeric_limits<float>::quiet_NaN(), 1.0F};
    sort::detail::sort_floating_leaf(with_nan.data(), with_nan.data() + with_nan.size());
    ok = ok && with_nan[0] == 2.0F && with_nan[2] == 1.0F;  // 1 < NaN is false: 1 stays behind it
    return ok && std::is_sorted(values.begin(), values.end());
}
static_assert(sorts_floating_leaf_at_compile_time());

TEST(LeafNetworks, LeaveFloatingPointAsInsertionDoes)
{
    expect_floating_leaves_like_insertion<float>(11);
    expect_floating_leaves_like_insertion<double>(12);
}

// ---- At compile time ---------------------------------------------------------------------------

// Descending input puts the maximum first: a scan that ran past the range would read outside the
// array, which a constant expression does not allow, so this fails to compile.
constexpr bool sorts_descending_at_compile_time()
{
    std::array<int, 300> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>(values.size() - i) % 50;
    }
    sort::isort(values.begin(), values.end());
    return std::is_sorted(values.begin(), values.end()) && values.front() == 0 && values.back() == 49;
}
static_assert(sorts_descending_at_compile_time());

// ---- The generic partition --------------------------------------------------------------------

// An int that counts its comparisons.
struct counted {
    int value;
    static inline long comparisons = 0;
    friend bool operator<(counted a, counted b) { return ++comparisons, a.value < b.value; }
    friend bool operator<=(counted a, counted b) { return ++comparisons, a.value <= b.value; }
    friend bool operator>=(counted a, counted b) { return ++comparisons, a.value >= b.value; }
};

// After each swap the scans step past the element just moved, without comparing it again. A range of
// 2 * cutoff + 1 distinct keys whose first is the median takes one partition and two leaves of
// cutoff elements each, so isort must make the documented partition's comparisons plus those of
// insertion sort on the two sides.
TEST(GenericPartition, NeverComparesTheElementItJustMoved)
{
    constexpr int size = 2 * sort::insert_sort_cutoff + 1;
    std::mt19937 engine(11);
    for (int round = 0; round < 100; ++round) {
        std::vector<counted> input;
        input.reserve(size);
        for (int key = 0; key < size; ++key) {
            input.push_back({key == 0 ? size / 2 : key == size / 2 ? 0 : key});
        }
        std::shuffle(input.begin() + 1, input.end(), engine);

        std::vector<counted> reference = input;
        long expected = 0;
        const auto pivot = static_cast<std::ptrdiff_t>(documented_partition(reference, expected));
        ASSERT_EQ(pivot, size / 2);
        counted::comparisons = 0;
        sort::insert_sort(reference.begin(), reference.begin() + pivot);
        sort::insert_sort(reference.begin() + pivot + 1, reference.end());
        expected += counted::comparisons;

        counted::comparisons = 0;
        sort::isort(input.begin(), input.end());
        EXPECT_EQ(counted::comparisons, expected) << "round " << round;
    }
}

}  // namespace
