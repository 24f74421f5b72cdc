// SPDX-License-Identifier: MIT
// The sorts on types that allow them only what the concepts promise: pointers to a class that
// argument-dependent lookup must not complete, iterators whose arithmetic takes only their
// difference type, and elements and iterators that hijack unary &, ",", && and ||.
#include "call_forms.hpp"
#include "inputs.hpp"
#include "operator_hijackers.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numeric>
#include <ranges>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Left out where the standard views do not compile (call_forms.hpp): a subrange of these pointers
// looks into the class in its base class's constraints.
#ifdef HQS_TEST_STANDARD_VIEWS
// A class template instantiated with an incomplete type cannot be completed: the sorts must never
// make argument-dependent lookup look into it, which would instantiate it.
struct incomplete;
template <typename T>
struct holder {
    T value;
};
using opaque = holder<incomplete>*;

TEST(Forms, SortPointersToAClassThatCannotBeCompleted)
{
    // Not in a container: std::ranges::begin on a container of these would itself look into the class.
    using values = std::array<opaque, 100>;
    values shuffled{};
    for (std::size_t i = 0; i < shuffled.size(); ++i) {
        shuffled[i] = std::bit_cast<opaque>(std::uintptr_t{(i * 37 % 100 + 1) * 16});
    }
    const auto sorted_by = [&](auto sort_it) {
        values v = shuffled;
        sort_it(v.data(), v.data() + v.size());
        return std::is_sorted(v.begin(), v.end(), std::less<>{}) ||
               std::is_sorted(v.begin(), v.end(), std::greater<>{});
    };
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::isort(f, l); }));
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::isort(f, l, std::greater<>{}); }));
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::isort(f, l, std::less<>{}, std::identity{}); }));
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::insert_sort(f, l); }));
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::insert_sort(f, l, std::greater<>{}); }));
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::insert_sort(f, l, std::less<>{}, std::identity{}); }));
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::isort(std::ranges::subrange(f, l)); }));
    EXPECT_TRUE(sorted_by([](opaque* f, opaque* l) { hqs::insert_sort(std::ranges::subrange(f, l)); }));
}
#endif

// An iterator whose arithmetic takes its own difference_type and nothing else, which is all that
// std::random_access_iterator promises: an offset of any other type, even int, does not compile.
template <typename T, typename Difference, typename Concept>
class strict_iterator {
public:
    using value_type = std::remove_cv_t<T>;
    using difference_type = Difference;
    using iterator_concept = Concept;

    strict_iterator() = default;
    explicit strict_iterator(T* at) : at_(at) {}

    T& operator*() const { return *at_; }
    T* operator->() const { return at_; }
    T& operator[](difference_type n) const { return at_[n]; }
    strict_iterator& operator++()
    {
        ++at_;
        return *this;
    }
    strict_iterator operator++(int) { return strict_iterator(at_++); }
    strict_iterator& operator--()
    {
        --at_;
        return *this;
    }
    strict_iterator operator--(int) { return strict_iterator(at_--); }
    strict_iterator& operator+=(difference_type n)
    {
        at_ += n;
        return *this;
    }
    strict_iterator& operator-=(difference_type n)
    {
        at_ -= n;
        return *this;
    }
    friend strict_iterator operator+(strict_iterator it, difference_type n) { return it += n; }
    friend strict_iterator operator+(difference_type n, strict_iterator it) { return it += n; }
    friend strict_iterator operator-(strict_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(strict_iterator a, strict_iterator b)
    {
        return static_cast<difference_type>(a.at_ - b.at_);
    }
    friend bool operator==(strict_iterator, strict_iterator) = default;
    friend std::strong_ordering operator<=>(strict_iterator a, strict_iterator b) { return a.at_ <=> b.at_; }

    template <typename N>
    void operator[](N) const = delete;
    template <typename N>
    void operator+=(N) = delete;
    template <typename N>
    void operator-=(N) = delete;
    template <typename N>
    friend void operator+(strict_iterator, N) = delete;
    template <typename N>
    friend void operator+(N, strict_iterator) = delete;
    template <typename N>
    friend void operator-(strict_iterator, N) = delete;

private:
    T* at_ = nullptr;
};

static_assert(std::random_access_iterator<strict_iterator<int, std::ptrdiff_t, std::random_access_iterator_tag>>);
static_assert(std::contiguous_iterator<strict_iterator<int, short, std::contiguous_iterator_tag>>);

// Every form of both sorts through strict iterators: contiguous ones over int take the fast paths,
// the others the swapping paths, and a difference_type other than std::ptrdiff_t must do too.
template <typename T, typename Difference, typename Concept>
void expect_sorted_through_strict_iterators(const std::vector<T>& input)
{
    using iterator = strict_iterator<T, Difference, Concept>;
    const auto sort_with = [&](auto sorter) {
        std::vector<T> values = input;
        sorter(iterator(values.data()), iterator(values.data() + values.size()));
        return values;
    };
    std::vector<T> ascending = input;
    std::ranges::sort(ascending);
    std::vector<T> descending = input;
    std::ranges::sort(descending, std::greater<>{});

    EXPECT_EQ(sort_with([](iterator first, iterator last) { hqs::isort(first, last); }), ascending);
    EXPECT_EQ(sort_with([](iterator first, iterator last) { hqs::isort(first, last, std::greater<>{}); }), descending);
    EXPECT_EQ(sort_with([](iterator first, iterator last) { hqs::isort(range_of(first, last)); }), ascending);
    EXPECT_EQ(sort_with([](iterator first, iterator last) { hqs::isort(range_of(first, last), std::greater<>{}); }),
              descending);
    EXPECT_EQ(sort_with([](iterator first, iterator last) { hqs::insert_sort(first, last); }), ascending);
    EXPECT_EQ(sort_with([](iterator first, iterator last) { hqs::insert_sort(first, last, std::greater<>{}); }),
              descending);
    EXPECT_EQ(sort_with([](iterator first, iterator last) { hqs::insert_sort(range_of(first, last)); }), ascending);
    EXPECT_EQ(sort_with([](iterator first, iterator last) {
                  hqs::insert_sort(range_of(first, last), std::greater<>{}, std::identity{});
              }),
              descending);
}

TEST(Forms, TakeIteratorsWhoseArithmeticTakesOnlyTheirDifferenceType)
{
    for (const std::size_t size : {0U, 1U, 31U, 32U, 1000U}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::vector<int> input = keys(size, pattern::random);
        std::vector<std::string> strings;
        strings.reserve(input.size());
        for (const int k : input) {
            strings.push_back(std::to_string(k));
        }
        expect_sorted_through_strict_iterators<int, std::ptrdiff_t, std::random_access_iterator_tag>(input);
        expect_sorted_through_strict_iterators<int, std::ptrdiff_t, std::contiguous_iterator_tag>(input);
        expect_sorted_through_strict_iterators<int, short, std::random_access_iterator_tag>(input);
        expect_sorted_through_strict_iterators<int, short, std::contiguous_iterator_tag>(input);
        expect_sorted_through_strict_iterators<std::string, long long, std::contiguous_iterator_tag>(strings);
    }
}

// Every form of both sorts through hijacking iterators over hijacking elements: each result is
// sorted by key and holds every element once. Contiguous ones over int take the block path,
// records by key the keyed path, the others the block partition by comparisons.
template <typename T, typename Concept>
void expect_sorted_through_hijackers(const std::vector<int>& keys)
{
    using iterator = hijacking_iterator<T, Concept>;
    const auto key_of = [](const T& x) {
        if constexpr (std::is_scalar_v<T>) {
            return x;
        } else {
            return x.key;
        }
    };
    std::vector<T> input;
    input.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if constexpr (std::is_scalar_v<T>) {
            input.push_back(keys[i]);
        } else {
            T element{};
            element.key = keys[i];
            element.id = static_cast<int>(i);
            input.push_back(element);
        }
    }
    const auto sorted_by = [&](auto sorter, auto in_order, const char* form) {
        std::vector<T> values = input;
        sorter(iterator(values.data()), iterator(values.data() + values.size()));
        EXPECT_TRUE(std::ranges::is_sorted(values, in_order, key_of)) << form;
        if constexpr (!std::is_scalar_v<T>) {
            std::vector<int> ids(values.size());
            std::ranges::transform(values, ids.begin(), [](const T& x) { return x.id; });
            std::ranges::sort(ids);
            std::vector<int> every(ids.size());
            std::iota(every.begin(), every.end(), 0);
            EXPECT_EQ(ids, every) << form;
        }
    };
    const std::less<> up;
    const std::greater<> down;
    const auto less = [&](const T& a, const T& b) { return key_of(a) < key_of(b); };
    const auto more = [&](const T& a, const T& b) { return key_of(b) < key_of(a); };
    sorted_by([](iterator f, iterator l) { hqs::isort(f, l); }, up, "isort");
    sorted_by([&](iterator f, iterator l) { hqs::isort(f, l, less); }, up, "isort by comparator");
    sorted_by([&](iterator f, iterator l) { hqs::isort(range_of(f, l), more); }, down, "isort, descending");
    sorted_by([](iterator f, iterator l) { hqs::insert_sort(f, l); }, up, "insert_sort");
    sorted_by([&](iterator f, iterator l) { hqs::insert_sort(range_of(f, l), less); }, up, "insert_sort by comparator");
    if constexpr (!std::is_scalar_v<T>) {
        sorted_by([](iterator f, iterator l) { hqs::isort(f, l, {}, &T::key); }, up, "isort by key");
        sorted_by([](iterator f, iterator l) { hqs::isort(f, l, std::less<>{}, &T::key); }, up, "isort by key, less");
        sorted_by([](iterator f, iterator l) { hqs::isort(f, l, std::greater<>{}, &T::key); }, down,
                  "isort by key, greater");
        sorted_by([](iterator f, iterator l) { hqs::insert_sort(f, l, {}, &T::key); }, up, "insert_sort by key");
    }
}

// The element and iterator types that hijack unary &, ",", && and ||, through every form, on input
// that reaches each path: short, long, in order, shuffled, in reverse, few distinct values.
TEST(Forms, UseOnlyTheOperatorsThatTheConceptsPromise)
{
    using random_access = std::random_access_iterator_tag;
    using contiguous = std::contiguous_iterator_tag;
    for (const std::size_t size : {0U, 1U, 5U, 31U, 32U, 200U, 2000U}) {
        for (const pattern p : {pattern::random, pattern::ascending, pattern::descending, pattern::few_distinct}) {
            if (size > 200 && (p == pattern::descending || p == pattern::few_distinct)) {
                continue;  // quadratic for insertion and for class types
            }
            SCOPED_TRACE(std::string(name(p)) + " " + std::to_string(size));
            const std::vector<int> input = keys(size, p);
            expect_sorted_through_hijackers<hijacker, random_access>(input);
            expect_sorted_through_hijackers<hijacker, contiguous>(input);
            expect_sorted_through_hijackers<swapping_hijacker, random_access>(input);
            expect_sorted_through_hijackers<dear_hijacker, random_access>(input);
            expect_sorted_through_hijackers<int, random_access>(input);
            expect_sorted_through_hijackers<int, contiguous>(input);
            // A standard iterator over the element: argument-dependent lookup finds its deleted
            // operators through the iterator's template arguments.
            std::vector<hijacker> elements;
            elements.reserve(input.size());
            for (const int k : input) {
                elements.push_back({k, 0});
            }
            hqs::isort(elements);
            EXPECT_TRUE(std::ranges::is_sorted(elements, {}, &hijacker::key));
            hqs::isort(elements.begin(), elements.end(), std::greater<>{}, &hijacker::key);
            EXPECT_TRUE(std::ranges::is_sorted(elements, std::greater<>{}, &hijacker::key));
        }
    }
}

}  // namespace
