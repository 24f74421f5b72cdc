// SPDX-License-Identifier: MIT
// What isort chooses from a call's types, held to tables written here: which elements count as
// identical when equal, and so take the scalars' split rules; and which vector layer each path
// runs for each value type, and which partition that layer takes. A wrong layer or partition
// sorts to the same result, and a wrong answer on identical values shows only as equivalent
// elements in other places on input that splits badly, so the other tests cannot see them.
#include "every_path.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// ---- Which elements count as identical when equal ------------------------------------------------

struct record {
    int key;
    int id;
};

template <typename T>
constexpr bool identical = hqs::detail::identical_when_equal<T>::value;

// Equal values that are identical: integers, pointers, strings, and pairs, tuples and arrays of
// them. Floating point is not (-0.0 == +0.0, and NaN), nor is anything that holds it.
static_assert(identical<int>);
static_assert(identical<unsigned char>);
static_assert(identical<int*>);
static_assert(identical<const record*>);
static_assert(identical<std::string>);
static_assert(identical<std::u32string>);
static_assert(identical<std::string_view>);
static_assert(identical<std::pair<int, int>>);
static_assert(identical<std::pair<std::string, int*>>);
static_assert(identical<std::tuple<int, long, char>>);
static_assert(identical<std::array<int, 3>>);
static_assert(identical<std::pair<std::array<int, 2>, std::tuple<int>>>);
static_assert(!identical<double>);
static_assert(!identical<float>);
static_assert(!identical<long double>);
static_assert(!identical<record>);
static_assert(!identical<std::pair<int, double>>);
static_assert(!identical<std::pair<double, int>>);
static_assert(!identical<std::pair<float, float>>);
static_assert(!identical<std::tuple<int, float, int>>);
static_assert(!identical<std::tuple<double>>);
static_assert(!identical<std::array<double, 2>>);
static_assert(!identical<std::pair<int, std::array<float, 1>>>);

template <typename T, typename Comp = hqs::natural_order, typename Proj = std::identity>
constexpr bool by_value = hqs::detail::sorts_by_value<typename std::vector<T>::iterator, Comp, Proj>;

// By value: such elements themselves, in their own order or under a standard name of < or >. A
// projection shows only part of an element, so equal keys can stand for elements that differ.
static_assert(by_value<int>);
static_assert(by_value<int, std::greater<>>);
static_assert(by_value<int, std::ranges::less>);
static_assert(by_value<int*>);
static_assert(by_value<std::string, std::less<std::string>>);
static_assert(by_value<std::pair<int, int>>);
static_assert(by_value<std::array<int, 3>, std::greater<std::array<int, 3>>>);
static_assert(!by_value<int, std::function<bool(int, int)>>);
static_assert(!by_value<int, hqs::natural_order, std::negate<>>);
static_assert(!by_value<std::pair<int, int>, hqs::natural_order, decltype(&std::pair<int, int>::first)>);
static_assert(!by_value<std::pair<int, int>, std::less<>, decltype(&std::pair<int, int>::second)>);
static_assert(!by_value<record, hqs::natural_order, decltype(&record::key)>);
static_assert(!by_value<std::pair<int, double>>);
static_assert(!by_value<std::tuple<int, float, int>, std::greater<>>);
static_assert(!by_value<std::array<double, 2>>);
static_assert(!by_value<double>);

// Elements the same bit for bit: == would take -0.0 for +0.0, and NaN for nothing.
bool same_bits(int x, int y)
{
    return x == y;
}
bool same_bits(double x, double y)
{
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}
template <typename A, typename B>
bool same_bits(const std::pair<A, B>& x, const std::pair<A, B>& y)
{
    return same_bits(x.first, y.first) && same_bits(x.second, y.second);
}
template <typename T, std::size_t N>
bool same_bits(const std::array<T, N>& x, const std::array<T, N>& y)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!same_bits(x[i], y[i])) {
            return false;
        }
    }
    return true;
}
template <typename... Ts>
bool same_bits(const std::tuple<Ts...>& x, const std::tuple<Ts...>& y)
{
    return std::apply(
        [&](const auto&... a) { return std::apply([&](const auto&... b) { return (same_bits(a, b) && ...); }, y); }, x);
}

// Keys, 1000 of them, on which the documented partitions split badly: a valley, in reverse down to
// the middle and in order from there, four elements to a key; and an organ pipe, two to a key.
// Their chains split badly often enough for the scalars' split rules to finish them otherwise,
// and from the first partition on settle_least_by sets their least values down, but not so often
// that the stricter rules for elements whose equal ones differ finish them otherwise (those do
// on few distinct keys at random, or on runs of equal keys in reverse, where isort may leave
// equivalent elements otherwise than isort_exact, as documented).
std::vector<std::vector<int>> badly_splitting_keys()
{
    constexpr std::size_t size = 1000;
    std::vector<int> valley(size);
    std::vector<int> organ_pipe(size);
    for (std::size_t i = 0; i < size; ++i) {
        valley[i] = static_cast<int>(std::max(i, size - 1 - i) / 2);
        organ_pipe[i] = static_cast<int>(std::min(i, size - 1 - i));
    }
    return {valley, organ_pipe};
}

// isort against isort_exact on elements made from those keys, element by element, bit for bit:
// equivalent elements here can be told apart, so isort takes the stricter rules, which on these
// keys keep every documented partition, where the scalars' rules would finish ranges otherwise.
template <typename Make, typename Sort, typename Exact>
void expect_as_isort_exact(const char* what, Make make, Sort sort, Exact exact)
{
    const auto key_sets = badly_splitting_keys();
    for (std::size_t set = 0; set < key_sets.size(); ++set) {
        const std::vector<int>& keys = key_sets[set];
        using element = decltype(make(0, std::size_t{0}));
        std::vector<element> actual;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            actual.push_back(make(keys[i], i));
        }
        std::vector<element> expected = actual;
        sort(actual);
        exact(expected);
        std::size_t otherwise = 0;
        std::size_t first_otherwise = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            if (!same_bits(actual[i], expected[i]) && otherwise++ == 0) {
                first_otherwise = i;
            }
        }
        EXPECT_EQ(otherwise, 0U) << what << ", key set " << set << ": " << otherwise << " of " << actual.size()
                                 << " elements stand otherwise than isort_exact leaves them, the first at "
                                 << first_otherwise;
    }
}

// A zero whose sign goes with i: equal, yet not the same.
double signed_zero(std::size_t i)
{
    return (i * 7 + i / 3) % 2 == 0 ? 0.0 : -0.0;
}

TEST(IdenticalWhenEqual, ElementsThatEqualKeysTellApartKeepTheDocumentedPartitions)
{
    const auto in_own_order = [](auto& range) { hqs::isort(range); };
    const auto exactly = [](auto& range) { hqs::isort_exact(range); };
    using int_pair = std::pair<int, int>;
    expect_as_isort_exact(
        "pairs by .first",
        [](int key, std::size_t i) {
            return int_pair{key, static_cast<int>(i)};
        },
        [](auto& range) { hqs::isort(range, {}, &int_pair::first); },
        [](auto& range) { hqs::isort_exact(range, {}, &int_pair::first); });
    expect_as_isort_exact(
        "pairs by .first under std::less<>",
        [](int key, std::size_t i) {
            return int_pair{key, static_cast<int>(i)};
        },
        [](auto& range) { hqs::isort(range, std::less<>{}, &int_pair::first); },
        [](auto& range) { hqs::isort_exact(range, std::less<>{}, &int_pair::first); });
    expect_as_isort_exact(
        "pair<int, double>",
        [](int key, std::size_t i) {
            return std::pair<int, double>{key, signed_zero(i)};
        },
        in_own_order, exactly);
    expect_as_isort_exact(
        "tuple<int, double>",
        [](int key, std::size_t i) {
            return std::tuple<int, double>{key, signed_zero(i)};
        },
        in_own_order, exactly);
    expect_as_isort_exact(
        "array<double, 2>",
        [](int key, std::size_t i) {
            return std::array<double, 2>{static_cast<double>(key), signed_zero(i)};
        },
        in_own_order, exactly);
    // Zeros of both signs first, in front of a key of their own.
    expect_as_isort_exact(
        "pair<double, int>",
        [](int key, std::size_t i) {
            return std::pair<double, int>{signed_zero(i), key};
        },
        in_own_order, exactly);
    expect_as_isort_exact(
        "array<double, 3>",
        [](int key, std::size_t i) {
            return std::array<double, 3>{signed_zero(i + 1), static_cast<double>(key), signed_zero(i)};
        },
        in_own_order, exactly);
    // NaN second, among zeros only: equivalent to every element of its key, as those are to each
    // other, so that the order stays consistent.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    expect_as_isort_exact(
        "pair<int, double> with NaN",
        [](int key, std::size_t i) {
            return std::pair<int, double>{key, i % 5 == 0 ? nan : signed_zero(i)};
        },
        in_own_order, exactly);
}

// ---- Which layer and which partition each path takes -------------------------------------------

using hqs::detail::vector_path;

template <typename Layer>
const char* layer_name()
{
    if constexpr (std::is_same_v<Layer, hqs::detail::plain_layer>) {
        return "plain";
    }
#if HQS_DETAIL_SSE2
    if constexpr (std::is_same_v<Layer, hqs::detail::sse2_layer>) {
        return "sse2";
    }
#endif
#if HQS_DETAIL_AVX2
    if constexpr (std::is_same_v<Layer, hqs::detail::avx2_layer>) {
        return "avx2";
    }
#endif
#if HQS_DETAIL_AVX512
    if constexpr (std::is_same_v<Layer, hqs::detail::avx512_layer>) {
        return "avx512";
    }
    if constexpr (std::is_same_v<Layer, hqs::detail::avx512_vbmi2_layer>) {
        return "avx512_vbmi2";
    }
#endif
    return "no layer";
}

struct choice {
    std::string layer;      // whose entry run_on_path calls
    std::string partition;  // "registers" where that layer moves the values in them, else "offsets"
};

// Run as the sorts' jobs are: it names the layer it was run on, and the partition of a whole
// block's worth of values there.
template <typename L>
struct choice_job {
    template <typename Layer>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE choice run() const
    {
        return {layer_name<Layer>(), hqs::detail::streams_values_of<Layer, L> ? "registers" : "offsets"};
    }
};

enum class bytes_enum : std::uint8_t {};
enum words_enum : std::int16_t {};

// One row per value type: the choice on the plain, SSE2, AVX2, AVX-512 and VBMI2 paths, as
// "layer/partition". SSE2 takes no 8-byte integers; the offsets serve every layer but those of
// AVX-512, whose registers move 4-byte values, and on the VBMI2 path bytes and words, in a layer of
// their own; 8-byte values keep the offsets.
struct row {
    const char* type;
    choice (*ask)(vector_path);
    std::array<const char*, 5> on;
};

template <typename T>
choice ask(vector_path path)
{
    using L = hqs::detail::lane_t<T>;
    return hqs::detail::run_on_path<L>(path, choice_job<L>{});
}

constexpr const char* vbmi2_streams = "avx512_vbmi2/registers";

const std::array rows{
    row{"int8", ask<std::int8_t>, {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/offsets", vbmi2_streams}},
    row{"uint8", ask<std::uint8_t>, {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/offsets", vbmi2_streams}},
    row{"char", ask<char>, {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/offsets", vbmi2_streams}},
    row{"int16", ask<std::int16_t>, {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/offsets", vbmi2_streams}},
    row{"uint16",
        ask<std::uint16_t>,
        {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/offsets", vbmi2_streams}},
    row{"int32",
        ask<std::int32_t>,
        {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/registers", "avx512/registers"}},
    row{"uint32",
        ask<std::uint32_t>,
        {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/registers", "avx512/registers"}},
    row{"float", ask<float>, {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/registers", "avx512/registers"}},
    row{"int64",
        ask<std::int64_t>,
        {"plain/offsets", "plain/offsets", "avx2/offsets", "avx512/offsets", "avx512/offsets"}},
    row{"uint64",
        ask<std::uint64_t>,
        {"plain/offsets", "plain/offsets", "avx2/offsets", "avx512/offsets", "avx512/offsets"}},
    row{"double", ask<double>, {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/offsets", "avx512/offsets"}},
    row{"enum of uint8",
        ask<bytes_enum>,
        {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/offsets", vbmi2_streams}},
    row{"enum of int16",
        ask<words_enum>,
        {"plain/offsets", "sse2/offsets", "avx2/offsets", "avx512/offsets", vbmi2_streams}},
    row{"pointer",
        ask<const int*>,
        {"plain/offsets", "plain/offsets", "avx2/offsets", "avx512/offsets", "avx512/offsets"}},
};

class OnEveryPath : public on_every_path {};
INSTANTIATE_TEST_SUITE_P(Paths, OnEveryPath, every_path(), path_test_name);

TEST_P(OnEveryPath, TakesTheLayerAndPartitionOfTheTable)
{
    const auto column = static_cast<std::size_t>(GetParam());
    for (const row& r : rows) {
        const choice taken = r.ask(hqs::detail::current_path());
        EXPECT_EQ(taken.layer + "/" + taken.partition, r.on.at(column)) << r.type;
    }
}

}  // namespace
