// SPDX-License-Identifier: MIT
// isort and insert_sort against a plain transcription of the documented sort (documented_isort.hpp):
// the same swaps, as many and of the same elements, whatever comparisons the element has, through a
// projection, through an iterator's own iter_swap, and by isort as well as isort_exact where the
// split rules never fire.
#include "documented_isort.hpp"
#include "inputs.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The algorithm as documented (documented_isort.hpp) on (key, id) items; it counts its swaps. It
// compares keys with the built-in <, <= and >=, or, with derived_relations, with < alone (x <= y as
// !(y < x), x >= y as !(x < y)), which is what a comparator gives.
template <typename Key = int, bool derived_relations = false>
struct reference_sort {
    std::vector<std::pair<Key, int>> items;  // key, id
    long swaps = 0;

    using item = std::pair<Key, int>;
    [[nodiscard]] auto transcription()
    {
        const auto less = [](const item& a, const item& b) { return a.first < b.first; };
        const auto less_equal = [](const item& a, const item& b) {
            return derived_relations ? !(b.first < a.first) : a.first <= b.first;
        };
        const auto greater_equal = [](const item& a, const item& b) {
            return derived_relations ? !(a.first < b.first) : a.first >= b.first;
        };
        return documented_isort<item, decltype(less), decltype(less_equal), decltype(greater_equal)>{
            items, less, less_equal, greater_equal};
    }
    void insert_sort(std::ptrdiff_t first, std::ptrdiff_t last)
    {
        auto reference = transcription();
        reference.insert_sort(first, last);
        swaps += reference.swaps;
    }
    void isort(std::ptrdiff_t first, std::ptrdiff_t last)
    {
        auto reference = transcription();
        reference.isort(first, last);
        swaps += reference.swaps;
    }
};

// Sorts elements made from input with sort_elements, which calls isort (Quick) or insert_sort in
// some form, and expects exactly the documented swaps: as many, and every element where the
// reference puts it. Element has a key, an id and a count of its swaps.
template <bool Quick, typename Element, typename Reference = reference_sort<>, typename Key, typename Sort>
void expect_documented_swaps_of(const std::vector<Key>& input, Sort sort_elements)
{
    Reference reference;
    std::vector<Element> actual;
    for (std::size_t i = 0; i < input.size(); ++i) {
        reference.items.emplace_back(input[i], static_cast<int>(i));
        actual.push_back(Element{input[i], static_cast<int>(i)});
    }
    Element::swaps = 0;
    const auto size = static_cast<std::ptrdiff_t>(input.size());
    if constexpr (Quick) {
        reference.isort(0, size);
    } else {
        reference.insert_sort(0, size);
    }
    sort_elements(actual);
    EXPECT_EQ(Element::swaps, reference.swaps);
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(actual[i].id, reference.items[i].second) << "at position " << i;
    }
}

template <bool Quick, typename Element = tracked>
void expect_documented_swaps(const std::vector<int>& input)
{
    expect_documented_swaps_of<Quick, Element>(input, [](std::vector<Element>& elements) {
        tracked::moves = 0;
        if constexpr (Quick) {
            hqs::isort_exact(elements.begin(), elements.end());
        } else {
            hqs::insert_sort(elements.begin(), elements.end());
        }
    });
    EXPECT_EQ(tracked::moves, 0) << "elements may move only by swaps";
}

// Input in order (ascending, all equal, runs of equal values) takes no swap at all, and is linear
// however long; the other shapes stay short where they are quadratic.
const std::array documented_swap_cases{sort_case{31, pattern::random},
                                       sort_case{32, pattern::random},
                                       sort_case{33, pattern::few_distinct},
                                       sort_case{200, pattern::sawtooth},
                                       sort_case{300, pattern::descending},
                                       sort_case{5000, pattern::random},
                                       sort_case{5000, pattern::few_distinct},
                                       sort_case{3000, pattern::ascending},
                                       sort_case{3000, pattern::all_equal},
                                       sort_case{3000, pattern::ascending_runs},
                                       sort_case{600, pattern::nearly_ascending},
                                       sort_case{600, pattern::random_tail},
                                       sort_case{600, pattern::rotated},
                                       sort_case{600, pattern::organ_pipe}};

TEST(Sort, MakesExactlyTheDocumentedSwaps)
{
    for (const sort_case c : documented_swap_cases) {
        SCOPED_TRACE(std::string(name(c.kind)) + " " + std::to_string(c.size));
        expect_documented_swaps<true>(keys(c.size, c.kind));

        if (c.size <= 300) {
            expect_documented_swaps<false>(keys(c.size, c.kind));
        }
    }
}

// Which comparisons a keyed element has of its own.
enum class comparisons { all_three, less_only, spaceship, none };

// A key and an identity, compared by key, with a swap of its own that counts; trivially copyable,
// so that only its swaps show how it was moved.
template <typename Key, comparisons has>
struct keyed_element {
    Key key;
    int id;
    static inline long swaps = 0;

    friend void swap(keyed_element& a, keyed_element& b) noexcept
    {
        std::swap(a.key, b.key);
        std::swap(a.id, b.id);
        ++swaps;
    }
    friend bool operator<(const keyed_element& a, const keyed_element& b) requires(has == comparisons::all_three ||
                                                                                   has == comparisons::less_only)
    {
        return a.key < b.key;
    }
    friend bool operator<=(const keyed_element& a, const keyed_element& b) requires(has == comparisons::all_three)
    {
        return a.key <= b.key;
    }
    friend bool operator>=(const keyed_element& a, const keyed_element& b) requires(has == comparisons::all_three)
    {
        return a.key >= b.key;
    }
    friend auto operator<=>(const keyed_element& a, const keyed_element& b) requires(has == comparisons::spaceship)
    {
        return a.key <=> b.key;
    }
};
static_assert(std::is_trivially_copyable_v<keyed_element<int, comparisons::all_three>>);

// An element with < alone gets <= and >= derived from it; one with <=> has all three; a trivially
// copyable class is still swapped, never shifted like a scalar.
TEST(Sort, MakesTheDocumentedSwapsWhateverComparisonsTheElementHas)
{
    for (const sort_case c : documented_swap_cases) {
        SCOPED_TRACE(std::string(name(c.kind)) + " " + std::to_string(c.size));
        const std::vector<int> input = keys(c.size, c.kind);
        expect_documented_swaps<true, keyed_element<int, comparisons::less_only>>(input);
        expect_documented_swaps<true, keyed_element<int, comparisons::spaceship>>(input);
        expect_documented_swaps<true, keyed_element<int, comparisons::all_three>>(input);
        if (c.size <= 300) {
            expect_documented_swaps<false, keyed_element<int, comparisons::less_only>>(input);
            expect_documented_swaps<false, keyed_element<int, comparisons::spaceship>>(input);
            expect_documented_swaps<false, keyed_element<int, comparisons::all_three>>(input);
        }
    }
}

// Through a projection the default order compares the projections with their own <= and >=, and a
// comparator derives them from <. On doubles the two differ for NaN, and signed zeros show any
// reordering of equal keys.
TEST(Sort, ComparesProjectionsWithTheRelationsOfItsOrder)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using element = keyed_element<double, comparisons::none>;
    for (const sort_case c : documented_swap_cases) {
        SCOPED_TRACE(std::string(name(c.kind)) + " " + std::to_string(c.size));
        std::vector<double> input;
        for (const int k : keys(c.size, c.kind)) {
            input.push_back(k % 11 == 3 ? nan : (k % 4 == 0 ? (k % 8 == 0 ? -0.0 : 0.0) : k * 0.5));
        }
        expect_documented_swaps_of<true, element, reference_sort<double>>(
            input, [](std::vector<element>& elements) { hqs::isort_exact(elements, {}, &element::key); });
        expect_documented_swaps_of<true, element, reference_sort<double, true>>(
            input, [](std::vector<element>& elements) { hqs::isort_exact(elements, std::less<>{}, &element::key); });
        if (c.size <= 300) {
            expect_documented_swaps_of<false, element, reference_sort<double>>(
                input, [](std::vector<element>& elements) { hqs::insert_sort(elements, {}, &element::key); });
        }
    }
}

// Trivially copyable, with no swap of its own: only its iterator's count of swaps shows how it moved.
struct plain_keyed {
    int key;
    int id;
    static inline long swaps = 0;
    friend bool operator<(const plain_keyed& a, const plain_keyed& b) { return a.key < b.key; }
    friend bool operator<=(const plain_keyed& a, const plain_keyed& b) { return a.key <= b.key; }
    friend bool operator>=(const plain_keyed& a, const plain_keyed& b) { return a.key >= b.key; }
};

template <typename T>
inline long iter_swaps = 0;

// An iterator with an iter_swap of its own, which swaps and counts each call: a swap through it
// can be seen, so the sorts must make the documented swaps through it, whatever the element.
template <typename T, typename Concept>
class swap_counting_iterator {
public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = Concept;

    swap_counting_iterator() = default;
    explicit swap_counting_iterator(T* at) : at_(at) {}

    T& operator*() const { return *at_; }
    T* operator->() const { return at_; }
    T& operator[](difference_type n) const { return at_[n]; }
    swap_counting_iterator& operator++()
    {
        ++at_;
        return *this;
    }
    swap_counting_iterator operator++(int) { return swap_counting_iterator(at_++); }
    swap_counting_iterator& operator--()
    {
        --at_;
        return *this;
    }
    swap_counting_iterator operator--(int) { return swap_counting_iterator(at_--); }
    swap_counting_iterator& operator+=(difference_type n)
    {
        at_ += n;
        return *this;
    }
    swap_counting_iterator& operator-=(difference_type n)
    {
        at_ -= n;
        return *this;
    }
    friend swap_counting_iterator operator+(swap_counting_iterator it, difference_type n) { return it += n; }
    friend swap_counting_iterator operator+(difference_type n, swap_counting_iterator it) { return it += n; }
    friend swap_counting_iterator operator-(swap_counting_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(swap_counting_iterator a, swap_counting_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(swap_counting_iterator, swap_counting_iterator) = default;
    friend std::strong_ordering operator<=>(swap_counting_iterator a, swap_counting_iterator b)
    {
        return a.at_ <=> b.at_;
    }
    friend void iter_swap(swap_counting_iterator a, swap_counting_iterator b)
    {
        std::swap(*a.at_, *b.at_);
        if constexpr (std::is_scalar_v<T>) {
            ++iter_swaps<T>;
        } else {
            ++T::swaps;
        }
    }

private:
    T* at_ = nullptr;
};

TEST(Sort, MakesTheDocumentedSwapsThroughAnIteratorsOwnIterSwap)
{
    using contiguous = swap_counting_iterator<plain_keyed, std::contiguous_iterator_tag>;
    using random_access = swap_counting_iterator<plain_keyed, std::random_access_iterator_tag>;
    using int_iterator = swap_counting_iterator<int, std::contiguous_iterator_tag>;
    static_assert(std::contiguous_iterator<contiguous> && std::contiguous_iterator<int_iterator>);
    for (const sort_case c : documented_swap_cases) {
        SCOPED_TRACE(std::string(name(c.kind)) + " " + std::to_string(c.size));
        const std::vector<int> input = keys(c.size, c.kind);
        const auto through = [](auto iterator, auto sorter) {
            using iter = decltype(iterator);
            return [sorter](std::vector<plain_keyed>& v) { sorter(iter(v.data()), iter(v.data() + v.size())); };
        };
        const auto isort = [](auto f, auto l) { hqs::isort_exact(f, l); };
        const auto isort_by_key = [](auto f, auto l) { hqs::isort_exact(f, l, {}, &plain_keyed::key); };
        const auto insert_sort = [](auto f, auto l) { hqs::insert_sort(f, l); };
        expect_documented_swaps_of<true, plain_keyed>(input, through(contiguous{}, isort));
        expect_documented_swaps_of<true, plain_keyed>(input, through(random_access{}, isort));
        expect_documented_swaps_of<true, plain_keyed>(input, through(contiguous{}, isort_by_key));
        if (c.size <= 300) {
            expect_documented_swaps_of<false, plain_keyed>(input, through(contiguous{}, insert_sort));
        }
        // Contiguous scalars too, which would otherwise take the block path.
        std::vector<int> expected = input;
        const long swaps = sort_as_documented(expected, std::less<>{}, std::less_equal<>{}, std::greater_equal<>{});
        std::vector<int> actual = input;
        iter_swaps<int> = 0;
        hqs::isort_exact(int_iterator(actual.data()), int_iterator(actual.data() + actual.size()));
        EXPECT_EQ(iter_swaps<int>, swaps);
        EXPECT_EQ(actual, expected);
    }
}

// On shuffled input of distinct keys, and of keys each twice or three times, the split rules
// never fire and the look for runs finds none: isort makes exactly the documented swaps, as
// isort_exact does, in the element's own order and by a comparator or a projection of the
// caller's.
TEST(Sort, MakesTheDocumentedSwapsOnShuffledInput)
{
    for (const std::size_t size : {1000U, 20000U}) {
        const std::vector<int> distinct = keys(size, pattern::random);
        for (const int each : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(size) + " elements, keys each " + std::to_string(each) + " times");
            std::vector<int> input = distinct;
            for (int& k : input) {
                k /= each;
            }
            expect_documented_swaps_of<true, tracked>(
                input, [](std::vector<tracked>& elements) { hqs::isort(elements.begin(), elements.end()); });
            expect_documented_swaps_of<true, keyed_element<int, comparisons::less_only>>(
                input, [](auto& elements) { hqs::isort(elements); });
            expect_documented_swaps_of<true, tracked>(input, [](std::vector<tracked>& elements) {
                hqs::isort(elements, [](const tracked& a, const tracked& b) { return a.key < b.key; });
            });
        }
    }
}

}  // namespace
