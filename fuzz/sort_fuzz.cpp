// SPDX-License-Identifier: MIT
// libFuzzer target: the input bytes become ranges of int8, int32, int64, uint64, float and double
// (NaN, infinities and signed zeros among them), keyed records, and elements whose comparisons the
// input decides, so that the order is not consistent. Each range is sorted by isort and insert_sort
// in an allocation of its exact size, so that AddressSanitizer sees any step outside it; in the
// default order, and under comparators and projections (a comparator that the input answers among
// them). Every sort must keep every element; with a consistent order the result must also be in
// order, and insert_sort must be stable. On the types with a block path, and on records by a double
// key, isort_exact on each vector path this processor has, and on the swapping path (a deque), must
// leave the bits that a plain transcription of the documented sort leaves, and isort on each path
// the bits it leaves on the swapping path, in the default order and under a name for <, both on the
// whole range and on all of it but its two ends. iselect and ipartial_sort, on the same ranges,
// must keep every element and, with a consistent order, meet std::nth_element's and
// std::partial_sort's contracts.
#include <sort/sort.hpp>

#include "../tests/documented_isort.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <ranges>
#include <span>
#include <type_traits>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The sort's input in an allocation of exactly its size.
template <typename T>
struct exact_range {
    std::size_t size;
    std::unique_ptr<T[]> data;

    explicit exact_range(const std::vector<T>& values) : size(values.size()), data(new T[values.size()])
    {
        std::copy(values.begin(), values.end(), data.get());
    }
    T* begin() { return data.get(); }
    T* end() { return data.get() + size; }
    [[nodiscard]] std::vector<T> values() const { return {data.get(), data.get() + size}; }
};

template <typename T, typename Key>
void expect_same_elements(std::vector<T> a, std::vector<T> b, Key key)
{
    const auto by_key = [&](const T& x, const T& y) { return key(x) < key(y); };
    std::sort(a.begin(), a.end(), by_key);
    std::sort(b.begin(), b.end(), by_key);
    require(
        std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const T& x, const T& y) { return key(x) == key(y); }));
}

// iselect and ipartial_sort, under comp and proj, at a place the input's size gives: every element
// kept, and with a consistent order, std::nth_element's and std::partial_sort's contracts.
template <typename T, typename Key, typename Comp = hqs::natural_order, typename Proj = std::identity>
void check_selection(const std::vector<T>& input, bool consistent, Key key, Comp comp = {}, Proj proj = {})
{
    if (input.empty()) {
        return;
    }
    const auto at = static_cast<std::ptrdiff_t>(input.size() * 5 / 7);
    exact_range<T> selected(input);
    exact_range<T> front(input);
    hqs::iselect(selected, selected.begin() + at, comp, proj);
    hqs::ipartial_sort(front.begin(), front.begin() + at + 1, front.end(), comp, proj);
    expect_same_elements(selected.values(), input, key);
    expect_same_elements(front.values(), input, key);
    if (consistent) {
        const auto less = [&](const T& x, const T& y) {
            return std::invoke(comp, std::invoke(proj, x), std::invoke(proj, y));
        };
        std::vector<T> expected = input;
        std::ranges::sort(expected, less);
        const T& nth = selected.begin()[at];
        require(!less(nth, expected[static_cast<std::size_t>(at)]) &&
                !less(expected[static_cast<std::size_t>(at)], nth));
        require(std::none_of(selected.begin(), selected.begin() + at, [&](const T& x) { return less(nth, x); }));
        require(std::none_of(selected.begin() + at, selected.end(), [&](const T& x) { return less(x, nth); }));
        require(std::is_sorted(front.begin(), front.begin() + at + 1, less));
        for (std::ptrdiff_t i = 0; i <= at; ++i) {
            const T& x = front.begin()[i];
            const T& y = expected[static_cast<std::size_t>(i)];
            require(!less(x, y) && !less(y, x));
        }
    }
}

// Sorts the input both ways and checks that each result holds the same elements, told apart by key.
// When the order is consistent, each result must also equal std::sort's, element by element.
template <typename T, typename Key>
void check(const std::vector<T>& input, bool consistent, Key key)
{
    exact_range<T> quick(input);
    exact_range<T> insertion(input);
    hqs::isort(quick.begin(), quick.end());
    hqs::insert_sort(insertion.begin(), insertion.end());
    expect_same_elements(quick.values(), input, key);
    expect_same_elements(insertion.values(), input, key);
    check_selection(input, consistent, key);
    if (consistent) {
        std::vector<T> expected = input;
        std::sort(expected.begin(), expected.end());
        if constexpr (std::equality_comparable<T>) {
            require(std::equal(expected.begin(), expected.end(), quick.begin(), quick.end()));
            require(std::equal(expected.begin(), expected.end(), insertion.begin(), insertion.end()));
        }
    }
}

// An end that cannot be subtracted from a pointer, so that the sorts step to it.
template <typename T>
struct end_at {
    T* end;
    friend bool operator==(T* p, end_at e) { return p == e.end; }
};

// As check, under comp and proj: isort through the range form, insert_sort through a pointer and a
// sentinel. With a consistent order isort's result must be in order, and insert_sort's must be
// std::ranges::stable_sort's, element by element.
template <typename T, typename Key, typename Comp, typename Proj>
void check_by(const std::vector<T>& input, bool consistent, Key key, Comp comp, Proj proj)
{
    exact_range<T> quick(input);
    exact_range<T> insertion(input);
    hqs::isort(quick, comp, proj);
    hqs::insert_sort(insertion.begin(), end_at<T>{insertion.end()}, comp, proj);
    expect_same_elements(quick.values(), input, key);
    expect_same_elements(insertion.values(), input, key);
    check_selection(input, consistent, key, comp, proj);
    if (consistent) {
        require(std::ranges::is_sorted(quick, comp, proj));
        std::vector<T> expected = input;
        std::ranges::stable_sort(expected, comp, proj);
        require(std::ranges::equal(expected, insertion, {}, key, key));
    }
}

// A one-byte key and the position it came from: insert_sort must keep equal keys in that order.
struct record {
    std::int8_t key;
    std::uint32_t position;
    friend bool operator<(const record& a, const record& b) { return a.key < b.key; }
    friend bool operator<=(const record& a, const record& b) { return a.key <= b.key; }
    friend bool operator>=(const record& a, const record& b) { return a.key >= b.key; }
};

// A double key, NaN and signed zeros among them, and the position it came from: records that the
// block path sorts by their projected keys.
struct keyed_double {
    double key;
    std::uint32_t position;
};

// Each comparison takes the next bit of the input as its answer.
struct answers {
    static inline std::span<const std::uint8_t> bits;
    static inline std::size_t next = 0;
    static bool take()
    {
        if (bits.empty()) {
            return false;
        }
        const std::size_t at = next++ % (bits.size() * 8);
        return ((bits[at / 8] >> (at % 8)) & 1U) != 0;
    }
};

struct arbitrary {
    std::uint32_t position;
    friend bool operator<(const arbitrary&, const arbitrary&) { return answers::take(); }
    friend bool operator<=(const arbitrary&, const arbitrary&) { return answers::take(); }
    friend bool operator>=(const arbitrary&, const arbitrary&) { return answers::take(); }
};

// Bytes below 8 stand for the doubles that compare oddly; the rest for a few hundred plain values.
double to_double(std::uint8_t byte)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr std::array<double, 8> odd{
        std::numeric_limits<double>::quiet_NaN(),  -std::numeric_limits<double>::quiet_NaN(), inf, -inf, 0.0, -0.0,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
    return byte < odd.size() ? odd[byte] : (byte - 128) / 4.0;
}

template <typename T>
auto bits_of(T value)
{
    return std::bit_cast<std::array<unsigned char, sizeof(T)>>(value);
}

// The documented sort, written plainly, under the relations of the default order (the built-in
// ones) or, with a comparator, of that comparator (derived from its <): the reference below.
template <typename T, typename Key, typename... Comp>
void sort_as_documented_under(std::vector<T>& values, Key key, Comp... comp)
{
    const auto less = [&](const T& a, const T& b) {
        if constexpr (sizeof...(Comp) == 0) {
            return key(a) < key(b);
        } else {
            return (comp(key(a), key(b)), ...);
        }
    };
    if constexpr (sizeof...(Comp) == 0) {
        sort_as_documented(
            values, less, [&](const T& a, const T& b) { return key(a) <= key(b); },
            [&](const T& a, const T& b) { return key(a) >= key(b); });
    } else {
        sort_as_documented(
            values, less, [&](const T& a, const T& b) { return !less(b, a); },
            [&](const T& a, const T& b) { return !less(a, b); });
    }
}

// isort_exact on every vector path, and on the swapping path (a deque), against the documented sort,
// bit for bit, and isort on every path against isort on the swapping path: on the whole input, and
// on all of it but its first and last elements, which then belong to the caller and bound nothing.
// Records are sorted by their key and compared by position.
template <typename T, typename... Comp>
void check_paths(const std::vector<T>& input, Comp... comp)
{
    const auto same = [](const T& a, const T& b) {
        if constexpr (std::same_as<T, keyed_double>) {
            return a.position == b.position;
        } else {
            return bits_of(a) == bits_of(b);
        }
    };
    const auto sorted = [&](auto first, auto last, auto form) {
        if constexpr (std::same_as<T, keyed_double> && sizeof...(Comp) == 0) {
            form(first, last, hqs::natural_order{}, &keyed_double::key);
        } else if constexpr (std::same_as<T, keyed_double>) {
            form(first, last, comp..., &keyed_double::key);
        } else {
            form(first, last, comp...);
        }
    };
    const auto exact = [](auto... args) { hqs::isort_exact(args...); };
    const auto quick = [](auto... args) { hqs::isort(args...); };
    for (const std::ptrdiff_t margin : {0, 1}) {
        if (input.size() < 2 * static_cast<std::size_t>(margin)) {
            continue;
        }
        std::vector<T> reference(input.begin() + margin, input.end() - margin);
        if constexpr (std::same_as<T, keyed_double>) {
            sort_as_documented_under(
                reference, [](const keyed_double& r) { return r.key; }, comp...);
        } else {
            sort_as_documented_under(
                reference, [](T v) { return v; }, comp...);
        }
        reference.insert(reference.begin(), input.begin(), input.begin() + margin);
        reference.insert(reference.end(), input.end() - margin, input.end());
        std::deque<T> swapped(input.begin(), input.end());
        sorted(swapped.begin() + margin, swapped.end() - margin, exact);
        require(std::equal(reference.begin(), reference.end(), swapped.begin(), swapped.end(), same));
        std::deque<T> departed(input.begin(), input.end());
        sorted(departed.begin() + margin, departed.end() - margin, quick);
        for (const auto path : {hqs::detail::vector_path::plain, hqs::detail::vector_path::sse2,
                                hqs::detail::vector_path::avx2, hqs::detail::vector_path::avx512}) {
            if (!hqs::detail::force_vector_path(path)) {
                continue;
            }
            exact_range<T> on_path(input);
            sorted(on_path.begin() + margin, on_path.end() - margin, exact);
            require(std::equal(reference.begin(), reference.end(), on_path.begin(), on_path.end(), same));
            exact_range<T> departing(input);
            sorted(departing.begin() + margin, departing.end() - margin, quick);
            require(std::equal(departed.begin(), departed.end(), departing.begin(), departing.end(), same));
        }
    }
    hqs::detail::force_vector_path(hqs::detail::fastest_path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);

    std::vector<std::int8_t> int8s;
    std::vector<record> records;
    std::vector<double> doubles;
    std::vector<arbitrary> arbitraries;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto key = static_cast<std::int8_t>(bytes[i]);
        int8s.push_back(key);
        records.push_back({static_cast<std::int8_t>(key % 5), static_cast<std::uint32_t>(i)});
        doubles.push_back(to_double(bytes[i]));
        arbitraries.push_back({static_cast<std::uint32_t>(i)});
    }
    std::vector<std::int32_t> int32s(bytes.size() / 4);
    if (!int32s.empty()) {
        std::memcpy(int32s.data(), bytes.data(), int32s.size() * sizeof(std::int32_t));
    }

    check(int8s, true, [](std::int8_t v) { return v; });
    check(int32s, true, [](std::int32_t v) { return v; });
    const bool has_nan = std::any_of(doubles.begin(), doubles.end(), [](double d) { return std::isnan(d); });
    const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    check(doubles, !has_nan, bits);

    check(records, false, [](const record& r) { return r.position; });
    exact_range<record> stable(records);
    hqs::insert_sort(stable.begin(), stable.end());
    std::vector<record> expected = records;
    std::stable_sort(expected.begin(), expected.end());
    require(std::equal(expected.begin(), expected.end(), stable.begin(), stable.end(),
                       [](const record& a, const record& b) { return a.position == b.position; }));

    answers::bits = bytes;
    answers::next = 0;
    check(arbitraries, false, [](const arbitrary& a) { return a.position; });

    const auto value = [](auto v) { return v; };
    const auto position = [](const record& r) { return r.position; };
    check_by(int8s, true, value, std::greater<>{}, std::identity{});
    check_by(records, true, position, std::ranges::greater{}, &record::key);
    check_by(records, true, position, hqs::natural_order{}, [](const record& r) { return -r.key; });
    // std::less is an order on doubles only without NaN, as the built-in operators are.
    check_by(doubles, !has_nan, bits, std::less<>{}, std::identity{});

    std::vector<float> floats(doubles.begin(), doubles.end());
    std::vector<std::int64_t> int64s(bytes.size() / 8);
    std::vector<std::uint64_t> uint64s(bytes.size() / 8);
    if (!int64s.empty()) {
        std::memcpy(int64s.data(), bytes.data(), int64s.size() * sizeof(std::int64_t));
        std::memcpy(uint64s.data(), bytes.data(), uint64s.size() * sizeof(std::uint64_t));
    }
    check_paths(doubles);
    check_paths(doubles, std::less<>{});
    check_paths(floats);
    check_paths(floats, std::ranges::less{});
    // Descending order sorts the mirror images under <: the documented sort under >, bit for bit.
    check_paths(doubles, std::greater<>{});
    check_paths(floats, std::ranges::greater{});
    check_paths(int64s, std::greater<std::int64_t>{});
    check_paths(int64s);
    check_paths(uint64s);
    check_paths(int32s);
    check_paths(int8s);
    std::vector<keyed_double> keyed;
    for (std::size_t i = 0; i < doubles.size(); ++i) {
        keyed.push_back({doubles[i], static_cast<std::uint32_t>(i)});
    }
    check_paths(keyed);
    check_paths(keyed, std::less<>{});

    const auto coin = [](const auto&, const auto&) { return answers::take(); };
    answers::next = 0;
    check_by(int32s, false, value, coin, std::identity{});
    check_by(records, false, position, coin, &record::key);
    return 0;
}
