// SPDX-License-Identifier: MIT
// The partition as documented, written plainly, against the block partition on integers, floating
// point, enumerations and pointers on every vector path this processor has, and against the
// generic one on a class type; isort on floating point against the swapping path, bit for bit; the
// leaf networks; and, with HQS_ASSERTIONS, the checks that stop a partition called against its
// contract.
#include "documented_isort.hpp"
#include "every_path.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The same under the built-in >= and <=, counting the comparisons it makes.
template <typename T>
std::size_t documented_partition(std::vector<T>& a, long& comparisons)
{
    return documented_partition_under(
        a, [&](T x, T y) { return ++comparisons, x >= y; }, [&](T x, T y) { return ++comparisons, x <= y; });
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

// ---- Every vector path: integers, floating point, enumerations, pointers -----------------------

using hqs::detail::vector_path;

// The default order compares with the values' own <= and >=; a name for < derives them from it.
// With NaN the two differ, and each is matched with the relations the library is told to use.
struct own_relations {
    using library = hqs::detail::built_in_relations;
    static constexpr const char* name = "own <= and >=";
    template <typename T>
    static bool at_least(T x, T y)
    {
        return x >= y;
    }
    template <typename T>
    static bool at_most(T x, T y)
    {
        return x <= y;
    }
};

struct relations_from_less {
    using library = hqs::detail::derived_relations;
    static constexpr const char* name = "derived from <";
    template <typename T>
    static bool at_least(T x, T y)
    {
        return !(x < y);
    }
    template <typename T>
    static bool at_most(T x, T y)
    {
        return !(y < x);
    }
};

template <typename T>
auto bits(T value)
{
    using word =
        std::conditional_t<sizeof(T) == 1, std::uint8_t,
                           std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                              std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    return std::bit_cast<word>(value);
}

// Fails at the first element whose bits differ: == would pass -0.0 for +0.0 and fail NaN for itself.
template <typename T>
void expect_same_bits(const std::vector<T>& actual, const std::vector<T>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (bits(actual[i]) != bits(expected[i])) {
            if constexpr (std::is_floating_point_v<T>) {
                FAIL() << "at position " << i << " of " << actual.size() << ": " << actual[i] << " (sign "
                       << std::signbit(actual[i]) << "), expected " << expected[i] << " (sign "
                       << std::signbit(expected[i]) << ")";
            } else {
                FAIL() << "at position " << i << " of " << actual.size();
            }
        }
    }
}

// The partition that moves values in registers (4-byte values on the AVX-512 paths, and bytes and
// words on the VBMI2 one), at every length from two registers on; isort takes it from
// stream_partition_least elements on. Other values take the block partition.
template <typename Rel, typename T>
struct in_registers_job {
    T* first;
    T* last;

    template <typename Layer>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE T* run() const
    {
        using L = hqs::detail::lane_t<T>;
        if constexpr (hqs::detail::streams_values_of<Layer, L>) {
            if (last - first >= 2 * Layer::template stream_width<L>) {
                return hqs::detail::partition_in_streams<Layer, Rel>(first, last);
            }
        }
        return hqs::detail::partition_blocks<hqs::detail::partition_block, Layer, Rel>(first, last);
    }
};

// A block of 0 stands for the partition in registers at every length.
template <int block, typename Rel, typename T>
T* partition_with(vector_path path, T* first, T* last)
{
    if constexpr (block == 0) {
        return hqs::detail::run_on_path<hqs::detail::lane_t<T>>(path, in_registers_job<Rel, T>{first, last});
    } else {
        return hqs::detail::partition_on_path<block, Rel>(path, first, last);
    }
}

template <int block, typename Order, typename T>
void expect_documented_partition_on(vector_path path, const std::vector<T>& input)
{
    std::vector<T> expected = input;
    const std::size_t expected_pivot = documented_partition_under(
        expected, [](T x, T y) { return Order::at_least(x, y); }, [](T x, T y) { return Order::at_most(x, y); });
    std::vector<T> actual = input;
    T* const first = actual.data();
    const auto pivot = static_cast<std::size_t>(
        partition_with<block, typename Order::library>(path, first, first + actual.size()) - first);
    ASSERT_EQ(pivot, expected_pivot) << Order::name;
    SCOPED_TRACE(Order::name);
    expect_same_bits(actual, expected);
}

// Both orders on floating point, where they differ; one is enough elsewhere. Blocks of the
// library's size and of 8, which makes short ranges cross many blocks, and the partition in
// registers at every length, where the values are carried from register to register and the
// last registers take the documented rule.
template <typename T>
void expect_documented_partitions_on(vector_path path, const std::vector<std::vector<T>>& inputs)
{
    for (const std::vector<T>& input : inputs) {
        SCOPED_TRACE("size " + std::to_string(input.size()));
        expect_documented_partition_on<hqs::detail::partition_block, own_relations>(path, input);
        expect_documented_partition_on<8, own_relations>(path, input);
        expect_documented_partition_on<0, own_relations>(path, input);
        if constexpr (std::is_floating_point_v<T>) {
            expect_documented_partition_on<hqs::detail::partition_block, relations_from_less>(path, input);
            expect_documented_partition_on<8, relations_from_less>(path, input);
            expect_documented_partition_on<0, relations_from_less>(path, input);
        }
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// The values that compare oddly: NaN of both signs, signed zeros, infinities, denormals, the limits.
template <typename T>
std::vector<T> odd_values()
{
    using limits = std::numeric_limits<T>;
    return {limits::quiet_NaN(),
            -limits::quiet_NaN(),
            T{0},
            -T{0},
            limits::infinity(),
            -limits::infinity(),
            limits::denorm_min(),
            -limits::denorm_min(),
            limits::min(),
            -limits::min(),
            limits::max(),
            limits::lowest(),
            T{1},
            -T{1}};
}

// Random sizes that cross block boundaries; values from the odd ones only (few distinct), from
// plain numbers with a tenth odd ones, or from zeros of both signs and NaN; with each odd value as
// the pivot in turn. Then fixed sizes around the block size, made of one odd value, or of two
// alternating.
template <typename T>
std::vector<std::vector<T>> floating_inputs()
{
    const std::vector<T> odd = odd_values<T>();
    std::mt19937_64 engine(sizeof(T));
    std::vector<std::vector<T>> inputs;
    for (std::size_t round = 0; round < 240; ++round) {
        const auto size = static_cast<std::size_t>(32 + engine() % 1200);
        std::vector<T> values(size);
        for (T& value : values) {
            switch (round % 3) {
            case 0: value = odd[engine() % odd.size()]; break;
            case 1:
                value = engine() % 10 == 0 ? odd[engine() % odd.size()]
                                           : static_cast<T>(static_cast<int>(engine() % 2001) - 1000) / T{8};
                break;
            default: value = odd[engine() % 4]; break;
            }
        }
        values.front() = odd[round % odd.size()];
        inputs.push_back(values);
    }
    for (const std::size_t size : {32U, 33U, 127U, 128U, 129U, 255U, 256U, 257U, 300U}) {
        for (std::size_t a = 0; a < odd.size(); a += 3) {
            for (std::size_t b = 0; b < odd.size(); b += 2) {
                std::vector<T> values(size, odd[a]);
                for (std::size_t i = 1; i < size; i += 2) {
                    values[i] = odd[b];
                }
                inputs.push_back(values);
            }
        }
    }
    return inputs;
}

enum class wide_enum : std::int64_t {};
enum narrow_enum : std::uint8_t {};

template <typename E>
std::vector<std::vector<E>> enum_inputs()
{
    std::vector<std::vector<E>> inputs;
    for (const auto& values : partition_inputs<std::underlying_type_t<E>>()) {
        std::vector<E> converted;
        converted.reserve(values.size());
        for (const auto value : values) {
            converted.push_back(static_cast<E>(value));
        }
        inputs.push_back(converted);
    }
    return inputs;
}

// Pointers into one array, so that the built-in < orders them; its first and last elements stand
// for the limits.
std::array<int, 256> pointee{};

std::vector<std::vector<const int*>> pointer_inputs()
{
    std::vector<std::vector<const int*>> inputs;
    for (const auto& values : partition_inputs<std::uint8_t>()) {
        std::vector<const int*> converted;
        converted.reserve(values.size());
        for (const std::uint8_t value : values) {
            converted.push_back(&pointee.at(value));
        }
        inputs.push_back(converted);
    }
    return inputs;
}

// Runs each test on one path (every_path.hpp).
class OnEveryPath : public on_every_path {};
INSTANTIATE_TEST_SUITE_P(Paths, OnEveryPath, every_path(), path_test_name);

// isort takes the path that current_path() gives. Once forced, that is the forced path, the plain
// one (stored as 0) included, and it stays so through sorts and further asks.
TEST_P(OnEveryPath, IsTheCurrentPathOnceForced)
{
    using hqs::detail::path_name;
    EXPECT_STREQ(path_name(hqs::detail::current_path()), path_name(GetParam()));
    std::vector<std::int32_t> values{3, 1, 2};
    hqs::isort(values);
    EXPECT_STREQ(path_name(hqs::detail::current_path()), path_name(GetParam()));
}

// The widest path this build and processor have, which is what the first sort chooses when no path
// has been forced. A path that is missing cannot be forced, and leaves the choice as it was.
TEST(VectorPath, TheFirstChoiceIsTheWidestAvailable)
{
    using hqs::detail::path_name;
    vector_path widest = vector_path::plain;
    for (const vector_path path :
         {vector_path::sse2, vector_path::avx2, vector_path::avx512, vector_path::avx512_vbmi2}) {
        if (hqs::detail::path_available(path)) {
            widest = path;
        }
    }
    EXPECT_STREQ(path_name(hqs::detail::fastest_path()), path_name(widest));
    hqs::detail::chosen_path.store(-1);  // as at the start of the process
    EXPECT_STREQ(path_name(hqs::detail::current_path()), path_name(widest));
    for (const vector_path path :
         {vector_path::plain, vector_path::sse2, vector_path::avx2, vector_path::avx512, vector_path::avx512_vbmi2}) {
        if (!hqs::detail::path_available(path)) {
            EXPECT_FALSE(hqs::detail::force_vector_path(path)) << path_name(path);
            EXPECT_STREQ(path_name(hqs::detail::current_path()), path_name(widest)) << path_name(path);
        }
    }
    hqs::detail::force_vector_path(hqs::detail::fastest_path());
}

TEST_P(OnEveryPath, PartitionsIntegersOfEveryWidthAsTheDocumentedSwapsDo)
{
    expect_documented_partitions_on(GetParam(), partition_inputs<std::int8_t>());
    expect_documented_partitions_on(GetParam(), partition_inputs<std::uint8_t>());
    expect_documented_partitions_on(GetParam(), partition_inputs<std::int16_t>());
    expect_documented_partitions_on(GetParam(), partition_inputs<std::uint16_t>());
    expect_documented_partitions_on(GetParam(), partition_inputs<std::int32_t>());
    expect_documented_partitions_on(GetParam(), partition_inputs<std::uint32_t>());
    expect_documented_partitions_on(GetParam(), partition_inputs<std::int64_t>());
    expect_documented_partitions_on(GetParam(), partition_inputs<std::uint64_t>());
}

// With blocks of four, arrays of up to twelve elements go through the block loop and the last
// window in every way they can: every array over three values (less than, equal to and greater
// than a middle pivot, or only two of these) is tried. Blocks shorter than a vector are scanned
// plainly on every path, so the plain one is enough.
TEST(PartitionsIntegers, EveryShortArrayOverThreeValues)
{
    for (std::size_t size = 2; size <= 12; ++size) {
        std::vector<int> values(size, 0);
        for (;;) {
            expect_documented_partition_on<4, own_relations>(vector_path::plain, values);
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

TEST_P(OnEveryPath, PartitionsFloatingPointAsTheDocumentedSwapsDo)
{
    expect_documented_partitions_on(GetParam(), floating_inputs<float>());
    expect_documented_partitions_on(GetParam(), floating_inputs<double>());
}

TEST_P(OnEveryPath, PartitionsEnumerationsAndPointersAsTheDocumentedSwapsDo)
{
    expect_documented_partitions_on(GetParam(), enum_inputs<wide_enum>());
    expect_documented_partitions_on(GetParam(), enum_inputs<narrow_enum>());
    expect_documented_partitions_on(GetParam(), pointer_inputs());
}

// With blocks of two and four, arrays of up to seven elements go through the block loop and the
// last window in every way they can, the backward step past the window's low end included. Every array over six values
// is tried: less than, equal to (both zeros) and greater than a zero pivot, and NaN of both signs, in both orders; so
// is every array over the corresponding six 8-byte integers.
TEST_P(OnEveryPath, PartitionsEveryShortArrayOverSixOddValues)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 6> doubles{-1.0, -0.0, 0.0, 1.0, nan, -nan};
    const std::array<std::int64_t, 6> int64s{std::numeric_limits<std::int64_t>::min(), -1, 0, 1, 2,
                                             std::numeric_limits<std::int64_t>::max()};
    for (std::size_t size = 2; size <= 7; ++size) {
        std::vector<std::size_t> digits(size, 0);
        for (;;) {
            std::vector<double> d(size);
            std::vector<float> f(size);
            std::vector<std::int64_t> i(size);
            for (std::size_t k = 0; k < size; ++k) {
                d[k] = doubles.at(digits[k]);
                f[k] = static_cast<float>(d[k]);
                i[k] = int64s.at(digits[k]);
            }
            expect_documented_partition_on<2, own_relations>(GetParam(), d);
            expect_documented_partition_on<2, relations_from_less>(GetParam(), d);
            expect_documented_partition_on<4, own_relations>(GetParam(), d);
            expect_documented_partition_on<4, relations_from_less>(GetParam(), d);
            expect_documented_partition_on<2, own_relations>(GetParam(), f);
            expect_documented_partition_on<4, relations_from_less>(GetParam(), f);
            expect_documented_partition_on<2, own_relations>(GetParam(), i);
            expect_documented_partition_on<4, own_relations>(GetParam(), i);
            if (HasFatalFailure()) {
                return;
            }
            std::size_t digit = 0;
            while (digit < size && digits[digit] == doubles.size() - 1) {
                digits[digit++] = 0;
            }
            if (digit == size) {
                break;
            }
            ++digits[digit];
        }
    }
}

// On a vector the sorts take the block path; on a deque, the same values take the swapping path.
// isort_exact, in each order that has a fast path, must leave the bits of the documented sort,
// written plainly, under its relations: the built-in ones in the default order, those derived from
// < under a name for it; isort the same bits on both paths.
template <typename T, typename... Comp>
void expect_isort_like_swaps(const std::vector<T>& input, Comp... comp)
{
    std::vector<T> reference = input;
    const auto less = [](T a, T b) { return a < b; };
    if constexpr (sizeof...(Comp) == 0) {
        sort_as_documented(
            reference, less, [](T a, T b) { return a <= b; }, [](T a, T b) { return a >= b; });
    } else {
        sort_as_documented(
            reference, less, [](T a, T b) { return !(b < a); }, [](T a, T b) { return !(a < b); });
    }
    std::vector<T> actual = input;
    std::deque<T> swapped(input.begin(), input.end());
    hqs::isort_exact(actual, comp...);
    hqs::isort_exact(swapped, comp...);
    expect_same_bits(actual, reference);
    expect_same_bits(std::vector<T>(swapped.begin(), swapped.end()), reference);
    // isort departs from them on no path but where the split rules say so, on both alike.
    actual = input;
    swapped.assign(input.begin(), input.end());
    hqs::isort(actual, comp...);
    hqs::isort(swapped, comp...);
    expect_same_bits(actual, std::vector<T>(swapped.begin(), swapped.end()));
}

template <typename T>
void expect_isort_like_swaps_in_every_order(const std::vector<T>& input)
{
    expect_isort_like_swaps(input);
    expect_isort_like_swaps(input, std::less<>{});
    expect_isort_like_swaps(input, std::less<T>{});
    expect_isort_like_swaps(input, std::ranges::less{});
}

// Most of the generated inputs hold few distinct values, which take isort quadratic time; the whole
// sorts take those up to this size, and larger ones of many values.
constexpr std::size_t whole_sort_limit = 600;

TEST_P(OnEveryPath, SortsFloatingPointIntoTheArrangementOfTheSwaps)
{
    const auto check = [](auto inputs) {
        for (const auto& input : inputs) {
            if (input.size() > whole_sort_limit) {
                continue;
            }
            SCOPED_TRACE("size " + std::to_string(input.size()));
            expect_isort_like_swaps_in_every_order(input);
            if (HasFatalFailure()) {
                return;
            }
        }
    };
    check(floating_inputs<float>());
    check(floating_inputs<double>());
    // Large ones, with many leaves: random values with signed zeros and NaN among them.
    std::mt19937_64 engine(3);
    for (const std::size_t size : {5000U, 40000U}) {
        std::vector<double> doubles(size);
        std::vector<float> floats(size);
        const std::vector<double> odd = odd_values<double>();
        for (std::size_t i = 0; i < size; ++i) {
            doubles[i] = engine() % 8 == 0 ? odd[engine() % odd.size()] : static_cast<double>(engine() % 1000) - 500;
            floats[i] = static_cast<float>(doubles[i]);
        }
        expect_isort_like_swaps_in_every_order(doubles);
        expect_isort_like_swaps_in_every_order(floats);
    }
}

TEST_P(OnEveryPath, SortsWideIntegersEnumerationsAndPointersLikeStdSort)
{
    const auto check_one = [](auto input) {
        auto expected = input;
        std::sort(expected.begin(), expected.end());
        hqs::isort(input);
        ASSERT_EQ(input, expected) << "size " << input.size();
    };
    const auto check = [&](const auto& inputs) {
        for (const auto& input : inputs) {
            if (input.size() <= whole_sort_limit) {
                check_one(input);
            }
        }
    };
    check(partition_inputs<std::int64_t>());
    check(partition_inputs<std::uint64_t>());
    check(enum_inputs<wide_enum>());
    check(enum_inputs<narrow_enum>());
    check(pointer_inputs());
    // And large ones, of values over the whole width.
    std::mt19937_64 engine(4);
    std::vector<std::int64_t> int64s(50000);
    std::vector<std::uint64_t> uint64s(50000);
    std::vector<wide_enum> enums(50000);
    std::vector<const int*> pointers(50000);
    for (std::size_t i = 0; i < int64s.size(); ++i) {
        uint64s[i] = engine();
        int64s[i] = static_cast<std::int64_t>(engine());
        enums[i] = static_cast<wide_enum>(engine());
        pointers[i] = &pointee.at(engine() % pointee.size());
    }
    check_one(int64s);
    check_one(uint64s);
    check_one(enums);
    check_one(pointers);
}

// isort settles a partition without scanning where the neighbours of the range it made fix the
// pivot: an equal value before it (the pivot is the least) or after it (the greatest). Each input
// is sorted between two copies of its own first element, which would mislead a sort that took
// the neighbours of the range it was given for bounds: many inputs put their least or greatest
// value first, and all hold runs or few distinct values, so that the settled partitions are many.
template <typename T>
void expect_sorted_inside_copies_of_its_first(const std::vector<T>& input)
{
    std::vector<T> actual;
    actual.reserve(input.size() + 2);
    actual.push_back(input.front());
    actual.insert(actual.end(), input.begin(), input.end());
    actual.push_back(input.front());
    std::vector<T> expected = actual;
    std::sort(expected.begin() + 1, expected.end() - 1);
    hqs::isort(actual.begin() + 1, actual.end() - 1);
    ASSERT_EQ(actual, expected) << "size " << input.size();
}

// Runs of one value, of lengths up to 100, from `distinct` values starting at the type's least.
template <typename T>
std::vector<std::vector<T>> run_inputs()
{
    std::mt19937_64 engine(sizeof(T));
    std::vector<std::vector<T>> inputs;
    for (std::size_t round = 0; round < 60; ++round) {
        const std::uint64_t distinct = std::array<std::uint64_t, 3>{2, 5, 40}[round % 3];
        std::vector<T> values;
        const auto size = static_cast<std::size_t>(32 + engine() % 3000);
        while (values.size() < size) {
            const auto value = static_cast<T>(std::numeric_limits<T>::min() + static_cast<T>(engine() % distinct));
            values.insert(values.end(), 1 + engine() % 100, value);
        }
        values.resize(size);
        if (round % 2 == 0) {
            values.front() = std::numeric_limits<T>::max();
        }
        inputs.push_back(values);
    }
    return inputs;
}

TEST_P(OnEveryPath, SortsRunsAndFewDistinctValuesWhoseNeighboursSettlePartitions)
{
    const auto check = [](const auto& inputs) {
        for (const auto& input : inputs) {
            expect_sorted_inside_copies_of_its_first(input);
        }
    };
    check(partition_inputs<std::int8_t>());
    check(partition_inputs<std::uint16_t>());
    check(partition_inputs<std::int32_t>());
    check(partition_inputs<std::uint64_t>());
    check(run_inputs<std::int16_t>());
    check(run_inputs<std::int64_t>());
    check(enum_inputs<wide_enum>());
    check(pointer_inputs());
}

// isort of bytes and words against std::sort, on every path: integers sort to one arrangement, so
// every path must leave the same one. On the VBMI2 path their whole sort runs on its own layer,
// from the stream partition to the leaves.
template <typename T>
void expect_sorted_as_std_sort(const std::vector<std::vector<T>>& inputs)
{
    for (const std::vector<T>& input : inputs) {
        std::vector<T> expected = input;
        std::sort(expected.begin(), expected.end());
        std::vector<T> actual = input;
        hqs::isort(actual);
        ASSERT_EQ(actual, expected) << "size " << input.size();
    }
}

TEST_P(OnEveryPath, SortsBytesAndWordsAsStdSortDoes)
{
    expect_sorted_as_std_sort(partition_inputs<std::int8_t>());
    expect_sorted_as_std_sort(partition_inputs<std::uint8_t>());
    expect_sorted_as_std_sort(partition_inputs<char>());
    expect_sorted_as_std_sort(partition_inputs<std::int16_t>());
    expect_sorted_as_std_sort(partition_inputs<std::uint16_t>());
}

// At compile time the block path takes its plain scans, and must still end where the swapping
// path does, through a reverse iterator on a reversed copy: isort and isort_exact alike.
template <bool exact, typename T, typename... Comp>
constexpr bool sorts_like_swaps_at_compile_time(Comp... comp)
{
    constexpr std::size_t size = 200;
    std::array<T, size> values{};
    for (std::size_t i = 0; i < size; ++i) {
        const auto k = static_cast<int>((i * 7919) % size);
        if constexpr (std::is_floating_point_v<T>) {
            constexpr T nan = std::numeric_limits<T>::quiet_NaN();
            values[i] = k % 11 == 0 ? nan : k % 5 == 0 ? T{0} : k % 5 == 1 ? -T{0} : static_cast<T>(k % 40 - 20);
        } else {
            values[i] = static_cast<T>(k - 150) * (T{1} << 40);
        }
    }
    std::array<T, size> reversed{};
    for (std::size_t i = 0; i < size; ++i) {
        reversed[size - 1 - i] = values[i];
    }
    if constexpr (exact) {
        hqs::isort_exact(values.begin(), values.end(), comp...);
        hqs::isort_exact(reversed.rbegin(), reversed.rend(), comp...);
    } else {
        hqs::isort(values.begin(), values.end(), comp...);
        hqs::isort(reversed.rbegin(), reversed.rend(), comp...);
    }
    using bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    for (std::size_t i = 0; i < size; ++i) {
        if (std::bit_cast<bits>(values[i]) != std::bit_cast<bits>(reversed[size - 1 - i])) {
            return false;
        }
    }
    return true;
}
static_assert(sorts_like_swaps_at_compile_time<false, double>());
static_assert(sorts_like_swaps_at_compile_time<false, double>(std::less<>{}));
static_assert(sorts_like_swaps_at_compile_time<false, float>());
static_assert(sorts_like_swaps_at_compile_time<false, float>(std::ranges::less{}));
static_assert(sorts_like_swaps_at_compile_time<false, std::int64_t>());
static_assert(sorts_like_swaps_at_compile_time<true, double>());
static_assert(sorts_like_swaps_at_compile_time<true, double>(std::less<>{}));
static_assert(sorts_like_swaps_at_compile_time<true, float>(std::ranges::less{}));

// Enumerations and pointers too, though a pointer has no integer for the leaves' network there.
constexpr bool sorts_enumerations_and_pointers_at_compile_time()
{
    constexpr std::size_t size = 300;
    std::array<wide_enum, size> enums{};
    std::array<int, size> targets{};
    std::array<const int*, size> pointers{};
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t k = (i * 7919) % size;
        enums[i] = static_cast<wide_enum>((static_cast<std::int64_t>(k) - 150) * (std::int64_t{1} << 40));
        pointers[i] = &targets[k];
    }
    hqs::isort(enums);
    hqs::isort(pointers);
    for (std::size_t i = 0; i < size; ++i) {
        if (enums[i] != static_cast<wide_enum>((static_cast<std::int64_t>(i) - 150) * (std::int64_t{1} << 40)) ||
            pointers[i] != &targets[i]) {
            return false;
        }
    }
    return true;
}
static_assert(sorts_enumerations_and_pointers_at_compile_time());

// ---- The leaves -------------------------------------------------------------------------------

template <typename T>
using bits_of =
    std::conditional_t<sizeof(T) == 1, std::uint8_t,
                       std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

// Sorts a leaf on `path` in the middle of a larger array and returns it; the vector leaves load and
// store part of a register at the ends, so the neighbours must be left as they were.
template <typename T>
std::vector<T> leaf_sorted_on(vector_path path, const std::vector<T>& values)
{
    constexpr std::size_t guard = 8;
    const auto sentinel = static_cast<T>(0x5A);
    std::vector<T> array(values.size() + 2 * guard, sentinel);
    std::copy(values.begin(), values.end(), array.begin() + guard);
    T* const first = array.data() + guard;
    hqs::detail::sort_leaf_on_path(path, first, first + values.size());
    const auto untouched = [&](T value) {
        return std::bit_cast<bits_of<T>>(value) == std::bit_cast<bits_of<T>>(sentinel);
    };
    EXPECT_TRUE(std::all_of(array.begin(), array.begin() + guard, untouched) &&
                std::all_of(array.end() - guard, array.end(), untouched))
        << "a leaf of " << values.size() << " wrote outside itself";
    return {first, first + values.size()};
}

template <typename T>
void expect_leaf_sorted(vector_path path, const std::vector<T>& values)
{
    std::vector<T> expected = values;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(leaf_sorted_on(path, values), expected);
}

// By the zero-one principle a network that sorts every array of zeros and ones sorts every array:
// all of them up to 16 elements, random ones beyond, and random values of full width, at each
// length a leaf can have, including those at the ends of the type's range, which the padding uses.
TEST_P(OnEveryPath, LeafNetworksSortEveryLengthUpToTheCutoff)
{
    const vector_path path = GetParam();
    for (std::size_t size = 0; size <= 16; ++size) {
        for (std::uint32_t bits = 0; bits < (std::uint32_t{1} << size); ++bits) {
            std::vector<std::int32_t> values(size);
            for (std::size_t i = 0; i < size; ++i) {
                values[i] = static_cast<std::int32_t>((bits >> i) & 1U);
            }
            expect_leaf_sorted(path, values);
        }
    }
    std::mt19937_64 engine(5);
    for (std::size_t size = 0; size <= hqs::insert_sort_cutoff + 1; ++size) {
        for (int round = 0; round < 2000; ++round) {
            std::vector<std::uint8_t> zero_one(size);
            std::vector<std::int8_t> narrowest(size);
            std::vector<std::int16_t> narrow(size);
            std::vector<std::uint16_t> narrow_extremes(size);
            std::vector<std::int32_t> wide(size);
            std::vector<std::int64_t> wider(size);
            std::vector<std::uint32_t> extremes(size);
            std::vector<std::uint64_t> wider_extremes(size);
            for (std::size_t i = 0; i < size; ++i) {
                zero_one[i] = static_cast<std::uint8_t>(engine() & 1U);
                wider[i] = static_cast<std::int64_t>(engine());
                wide[i] = static_cast<std::int32_t>(wider[i] >> 32);
                narrow[i] = static_cast<std::int16_t>(wider[i] >> 48);
                narrowest[i] = static_cast<std::int8_t>(wider[i] >> 56);
                const bool greatest = engine() % 2 == 0;
                narrow_extremes[i] =
                    greatest ? std::numeric_limits<std::uint16_t>::max() : static_cast<std::uint16_t>(i % 3);
                extremes[i] = greatest ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(i % 3);
                wider_extremes[i] =
                    greatest ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{i % 2} << 63U) + i % 3;
            }
            expect_leaf_sorted(path, zero_one);
            expect_leaf_sorted(path, narrowest);
            expect_leaf_sorted(path, narrow);
            expect_leaf_sorted(path, narrow_extremes);
            expect_leaf_sorted(path, wide);
            expect_leaf_sorted(path, wider);
            expect_leaf_sorted(path, extremes);
            expect_leaf_sorted(path, wider_extremes);
        }
    }
}

// Floating-point leaves must end as insertion by neighbour swaps ends, bit for bit: with several
// signed zeros (whose order only a stable sort keeps), infinities, the padding's own value, and NaN
// (after which no sorted order exists), at every length a leaf can have, from one element up.
template <typename T>
void expect_floating_leaves_like_insertion(vector_path path, std::uint64_t seed)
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
    for (std::size_t size = 1; size <= hqs::insert_sort_cutoff + 1; ++size) {
        for (int round = 0; round < 3000; ++round) {
            // Every fourth array holds a NaN somewhere; the rest draw from the values without it.
            const std::size_t choices = round % 4 == 0 ? pool.size() : pool.size() - 1;
            std::vector<T> values(size);
            for (T& value : values) {
                value = round % 3 == 0 ? pool.at(engine() % choices) : static_cast<T>(engine() % 7) - T{3};
                value = round % 5 == 1 && value == T{0} && engine() % 2 == 0 ? -T{0} : value;
            }
            std::vector<T> expected = values;
            hqs::detail::insert_values(expected.data(), expected.data() + expected.size());
            values = leaf_sorted_on(path, values);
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
    hqs::detail::sort_floating_leaf<hqs::detail::plain_layer>(values.data(), values.data() + values.size());
    // Zeros were at 0, 3, 6, ...: -0.0, +0.0, -0.0, +0.0, -0.0, +0.0, -0.0.
    bool ok = std::bit_cast<std::uint64_t>(values[0]) != 0 && std::bit_cast<std::uint64_t>(values[1]) == 0;
    std::array<float, 3> with_nan{2.0F, std::numeric_limits<float>::quiet_NaN(), 1.0F};
    hqs::detail::sort_floating_leaf<hqs::detail::plain_layer>(with_nan.data(), with_nan.data() + with_nan.size());
    ok = ok && with_nan[0] == 2.0F && with_nan[2] == 1.0F;  // 1 < NaN is false: 1 stays behind it
    return ok && std::is_sorted(values.begin(), values.end());
}
static_assert(sorts_floating_leaf_at_compile_time());

TEST_P(OnEveryPath, LeafNetworksLeaveFloatingPointAsInsertionDoes)
{
    expect_floating_leaves_like_insertion<float>(GetParam(), 11);
    expect_floating_leaves_like_insertion<double>(GetParam(), 12);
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
    hqs::isort(values.begin(), values.end());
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

// A range of 2 * cutoff + 1 distinct keys whose first is the median takes one partition and two
// leaves of cutoff elements each: the documented partition's comparisons plus those of insertion
// sort, and isort's block partition, which compares the last window from both ends, at most one
// more per element.
TEST(GenericPartition, OnOneWindowComparesAtMostOnceMorePerElementThanTheDocumentedScans)
{
    constexpr int size = 2 * hqs::insert_sort_cutoff + 1;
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
        hqs::insert_sort(reference.begin(), reference.begin() + pivot);
        hqs::insert_sort(reference.begin() + pivot + 1, reference.end());
        expected += counted::comparisons;

        // isort finds the same pairs a block at a time, and compares the last window of the
        // partition (here all of it) once more; first, its test for input in order asks < and >=
        // of each element of the run in order at the front, and its test for input in reverse <
        // of each element of the run down at the front, and of the one after it.
        const auto run =
            std::is_sorted_until(input.begin(), input.end(), [](counted a, counted b) { return a.value < b.value; }) -
            input.begin();
        const auto run_down =
            std::is_sorted_until(input.begin(), input.end(), [](counted a, counted b) { return a.value > b.value; }) -
            input.begin();
        counted::comparisons = 0;
        hqs::isort(input.begin(), input.end());
        EXPECT_LE(counted::comparisons, expected + size + 2 * run + run_down) << "round " << round;
    }
}

// ---- The assertions ---------------------------------------------------------------------------

#if defined(HQS_ASSERTIONS)

// A left scan that claims one misplaced element more than its stretch holds elements, as a broken
// lane operation could; the right scan is the plain layer's.
struct overcounting_scans {
    int pivot;

    int left(int* base, int n, unsigned char* out) const
    {
        (void)hqs::detail::plain_left_offsets<hqs::detail::built_in_relations>(base, 0, n, pivot, out, 0);
        return n + 1;
    }
    int right(int* base, int n, unsigned char* out) const
    {
        return hqs::detail::plain_right_offsets<hqs::detail::built_in_relations>(base, n, pivot, out, 0);
    }
    [[nodiscard]] bool right_misplaced(const int* at) const { return *at < pivot; }
    static constexpr bool scans_ends_first = false;
};

// A partition that is called against its precondition, or whose scans break their contract, stops
// at the check that sees it, with the condition in its message, instead of reading or writing past
// its range.
TEST(PartitionAssertionsDeathTest, StopAtTheBrokenCondition)
{
    struct broken_call {
        const char* name;
        void (*call)();
        const char* message;
    };
    const broken_call cases[] = {
        {"the block partition of one element",
         [] {
             std::vector<int> one{1};
             (void)hqs::detail::partition_blocks<hqs::detail::partition_block, hqs::detail::plain_layer,
                                                 hqs::detail::built_in_relations>(one.data(), one.data() + 1);
         },
         "assertion failed: last - first >= 2"},
        {"the partition by comparisons of one element",
         [] {
             std::deque<int> one{1};
             std::less<> less;
             std::identity identity;
             (void)hqs::detail::partition_in_blocks_by(one.begin(), one.end(), less, identity);
         },
         "assertion failed: last - first >= 2"},
        {"a scan that counts more than its block holds",
         [] {
             std::vector<int> values(64);
             for (std::size_t i = 0; i < values.size(); ++i) {
                 values[i] = static_cast<int>((i * 37) % 64);
             }
             values[0] = 32;
             hqs::detail::moves_through_hole<int*> mover(values.data());
             (void)hqs::detail::partition_in_blocks<8>(values.data(), values.data() + values.size(),
                                                       overcounting_scans{32}, mover);
         },
         "assertion failed: 0 <= at.left_count && at.left_count <= block"},
    };
    for (const broken_call& broken : cases) {
        SCOPED_TRACE(broken.name);
        EXPECT_DEATH(broken.call(), broken.message);
    }
}

#endif  // HQS_ASSERTIONS

}  // namespace
