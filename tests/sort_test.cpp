// SPDX-License-Identifier: MIT
#include <sort/sort.hpp>

#include "copy_counting.hpp"
#include "documented_isort.hpp"
#include "forced_split_rules.hpp"
#include "killer_adversary.hpp"
#include "operator_hijackers.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <list>
#include <numeric>
#include <random>
#include <ranges>
#include <span>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// ---- Inputs -------------------------------------------------------------------------------------

enum class pattern {
    random,
    few_distinct,
    all_equal,
    ascending,
    descending,
    organ_pipe,
    sawtooth,
    nearly_ascending,  // ascending, then one value in a hundred swapped with another at random
    random_tail,       // ascending, but for its last tenth, at random
    rotated,           // ascending, its last value moved to the front
    ascending_runs,    // ascending in runs of equal values
};

const char* name(pattern p)
{
    switch (p) {
    case pattern::random: return "random";
    case pattern::few_distinct: return "few_distinct";
    case pattern::all_equal: return "all_equal";
    case pattern::ascending: return "ascending";
    case pattern::descending: return "descending";
    case pattern::organ_pipe: return "organ_pipe";
    case pattern::sawtooth: return "sawtooth";
    case pattern::nearly_ascending: return "nearly_ascending";
    case pattern::random_tail: return "random_tail";
    case pattern::rotated: return "rotated";
    case pattern::ascending_runs: return "ascending_runs";
    }
    return "?";
}

std::vector<int> keys(std::size_t size, pattern p)
{
    std::mt19937 engine(static_cast<unsigned>(size) * 7919U + static_cast<unsigned>(p));
    std::vector<int> out(size);
    const int n = static_cast<int>(size);
    for (int i = 0; i < n; ++i) {
        int& key = out[static_cast<std::size_t>(i)];
        switch (p) {
        case pattern::random: key = i; break;
        case pattern::few_distinct: key = static_cast<int>(engine() % 4); break;
        case pattern::all_equal: key = 7; break;
        case pattern::ascending: key = i; break;
        case pattern::descending: key = n - i; break;
        case pattern::organ_pipe: key = std::min(i, n - 1 - i); break;
        case pattern::sawtooth: key = i % 10; break;
        case pattern::nearly_ascending: key = i; break;
        case pattern::random_tail: key = i < n - n / 10 ? i : static_cast<int>(engine() % size); break;
        case pattern::rotated: key = i == 0 ? n : i; break;
        case pattern::ascending_runs: key = i / 7; break;
        }
    }
    if (p == pattern::random) {
        std::shuffle(out.begin(), out.end(), engine);
    }
    if (p == pattern::nearly_ascending && size > 0) {
        for (std::size_t swaps = 0; swaps < size / 100 + 1; ++swaps) {
            std::swap(out[engine() % size], out[engine() % size]);
        }
    }
    return out;
}

// A key with an identity, so that an order among equal keys can be seen. Move-only; it counts its
// swaps and its moves, and swaps without moving.
struct tracked {
    int key;
    int id;
    static inline long swaps = 0;
    static inline long moves = 0;

    tracked(int k, int i) : key(k), id(i) {}
    tracked(const tracked&) = delete;
    tracked& operator=(const tracked&) = delete;
    tracked(tracked&& other) noexcept : key(other.key), id(other.id) { ++moves; }
    tracked& operator=(tracked&& other) noexcept
    {
        key = other.key;
        id = other.id;
        ++moves;
        return *this;
    }
    ~tracked() = default;

    friend void swap(tracked& a, tracked& b) noexcept
    {
        std::swap(a.key, b.key);
        std::swap(a.id, b.id);
        ++swaps;
    }
    friend bool operator<(const tracked& a, const tracked& b) { return a.key < b.key; }
    friend bool operator<=(const tracked& a, const tracked& b) { return a.key <= b.key; }
    friend bool operator>=(const tracked& a, const tracked& b) { return a.key >= b.key; }
    friend bool operator==(const tracked& a, const tracked& b) { return a.key == b.key && a.id == b.id; }
};

std::vector<tracked> tracked_from(const std::vector<int>& keys)
{
    std::vector<tracked> out;
    out.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out.emplace_back(keys[i], static_cast<int>(i));
    }
    return out;
}

// ---- Against std::sort, over sizes x patterns x kinds of range ----------------------------------

struct sort_case {
    std::size_t size;
    pattern kind;
};

std::vector<sort_case> sort_cases()
{
    // On class types, input nearly in order, or mostly equal, costs quadratic time by design: those
    // patterns stop at 1000 elements, where that is still quick.
    std::vector<sort_case> cases;
    for (const std::size_t size : {0U, 1U, 2U, 30U, 31U, 32U, 33U, 64U, 1000U, 100000U}) {
        for (const pattern p : {pattern::random, pattern::few_distinct, pattern::all_equal, pattern::ascending,
                                pattern::descending, pattern::organ_pipe, pattern::sawtooth, pattern::nearly_ascending,
                                pattern::random_tail, pattern::rotated, pattern::ascending_runs}) {
            if (p == pattern::random || size <= 1000) {
                cases.push_back({size, p});
            }
        }
    }
    return cases;
}

class SortsLikeStdSort : public testing::TestWithParam<sort_case> {};

// Builds the same input twice as Container, sorts the range that view picks out of one with isort
// and of the other with std::sort, and expects identical results.
template <typename Container, typename Make, typename View>
void expect_like_std_sort(const std::vector<int>& input, Make make, View view)
{
    Container actual;
    Container expected;
    for (const int key : input) {
        actual.push_back(make(key));
        expected.push_back(make(key));
    }
    const auto [first, last] = view(actual);
    hqs::isort(first, last);
    const auto [expected_first, expected_last] = view(expected);
    std::sort(expected_first, expected_last);
    EXPECT_TRUE(actual == expected);
}

auto whole = [](auto& c) { return std::pair{c.begin(), c.end()}; };

TEST_P(SortsLikeStdSort, OnEveryKindOfRange)
{
    const auto [size, kind] = GetParam();
    const std::vector<int> input = keys(size, kind);

    expect_like_std_sort<std::vector<std::int32_t>>(
        input, [](int k) { return k; }, whole);
    expect_like_std_sort<std::vector<std::int8_t>>(
        input, [](int k) { return static_cast<std::int8_t>(k % 200 - 100); }, whole);
    expect_like_std_sort<std::vector<double>>(
        input, [](int k) { return k * 0.5 - 3.0; },
        [](std::vector<double>& v) {
            return std::pair{v.data(), v.data() + v.size()};
        });
    expect_like_std_sort<std::deque<std::string>>(
        input, [](int k) { return "key " + std::to_string(k); }, whole);
    expect_like_std_sort<std::vector<std::int64_t>>(
        input, [](int k) { return std::int64_t{k} << 33; },
        [](std::vector<std::int64_t>& v) {
            return std::pair{v.rbegin(), v.rend()};
        });

    std::vector<tracked> moved_only = tracked_from(input);
    hqs::isort(moved_only.begin(), moved_only.end());
    EXPECT_TRUE(std::is_sorted(moved_only.begin(), moved_only.end()));
    std::vector<int> ids;
    for (const tracked& t : moved_only) {
        EXPECT_EQ(t.key, input[static_cast<std::size_t>(t.id)]);
        ids.push_back(t.id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end()) << "an element was lost or doubled";

    if (size <= 1000) {
        std::vector<int> by_insertion = input;
        hqs::insert_sort(by_insertion.begin(), by_insertion.end());
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(by_insertion, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(SizesAndPatterns, SortsLikeStdSort, testing::ValuesIn(sort_cases()),
                         [](const testing::TestParamInfo<sort_case>& param) {
                             return std::string(name(param.param.kind)) + "_" + std::to_string(param.param.size);
                         });

TEST(Sort, LeavesReversedOrEmptyRangesAlone)
{
    std::vector<int> values{3, 1, 2};
    hqs::isort(values.end(), values.begin());
    hqs::insert_sort(values.end(), values.begin());
    hqs::isort(values.begin() + 1, values.begin() + 1);
    hqs::insert_sort(values.begin() + 1, values.begin() + 1);
    EXPECT_EQ(values, (std::vector<int>{3, 1, 2}));
}

// ---- The documented swaps -----------------------------------------------------------------------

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

TEST(Sort, TheKillerAdversaryTakesNLogNComparisons)
{
    for (const int n : {1000, 100000}) {
        killer_adversary adversary(n);
        std::vector<int> items(static_cast<std::size_t>(n));
        std::iota(items.begin(), items.end(), 0);
        hqs::isort(items, [&adversary](int x, int y) { return adversary.less(x, y); });
        EXPECT_TRUE(
            std::ranges::is_sorted(items, {}, [&](int x) { return adversary.value[static_cast<std::size_t>(x)]; }));
        EXPECT_LT(static_cast<double>(adversary.comparisons), 4.0 * n * std::log2(n)) << n;
    }
}

// Every shape, in every form that takes a comparator or a projection, on strings, pairs and
// records, and int under std::greater: sorted, every element kept, and at most a few times
// n log2 n comparisons.
template <typename T, typename Comp>
void expect_n_log_n_comparisons(std::vector<T> values, Comp comp, const char* what)
{
    const auto n = static_cast<double>(values.size());
    long comparisons = 0;
    std::vector<T> expected = values;
    std::ranges::stable_sort(expected, comp);
    hqs::isort(values, [&](const T& a, const T& b) {
        ++comparisons;
        return comp(a, b);
    });
    EXPECT_TRUE(std::ranges::is_sorted(values, comp)) << what;
    std::ranges::sort(values);
    std::ranges::sort(expected);
    EXPECT_EQ(values, expected) << what;
    EXPECT_LT(static_cast<double>(comparisons), 6.0 * n * std::log2(n)) << what;
}

TEST(Sort, TakesNLogNComparisonsOnEveryShapeInEveryOrder)
{
    constexpr std::size_t n = 20000;
    for (const pattern p : {pattern::random, pattern::few_distinct, pattern::all_equal, pattern::ascending,
                            pattern::descending, pattern::organ_pipe, pattern::sawtooth, pattern::nearly_ascending,
                            pattern::random_tail, pattern::rotated, pattern::ascending_runs}) {
        SCOPED_TRACE(name(p));
        const std::vector<int> input = keys(n, p);
        std::vector<std::string> strings;
        std::vector<std::pair<int, int>> pairs;
        for (std::size_t i = 0; i < input.size(); ++i) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%08d", input[i]);
            strings.emplace_back(digits);
            pairs.emplace_back(input[i], static_cast<int>(i % 3));
        }
        expect_n_log_n_comparisons(input, std::greater<>{}, "int, greater");
        expect_n_log_n_comparisons(strings, std::less<>{}, "string");
        expect_n_log_n_comparisons(pairs, std::less<>{}, "pair");
        expect_n_log_n_comparisons(
            pairs, [](const auto& a, const auto& b) { return a.first < b.first; }, "pair by its first");
        // By projection onto a key, on the keyed path: no comparator to count, the result checked.
        std::vector<std::pair<int, int>> by_key = pairs;
        hqs::isort(by_key, {}, &std::pair<int, int>::first);
        EXPECT_TRUE(std::ranges::is_sorted(by_key, {}, &std::pair<int, int>::first));
        hqs::isort(by_key, std::greater<>{}, &std::pair<int, int>::first);
        EXPECT_TRUE(std::ranges::is_sorted(by_key, std::greater<>{}, &std::pair<int, int>::first));
    }
}

// Where a comparison is dear (strings), a leaf finds each element's place by binary search: on a
// shuffled leaf of 31 strings about 133 comparisons, where insertion from the right makes about
// 261, with the same arrangement (the documented swaps, above, hold it to the same swaps).
TEST(Sort, LeavesOfStringsFindPlacesByBinarySearch)
{
    const std::vector<int> input = keys(31, pattern::random);
    std::vector<std::string> strings;
    strings.reserve(input.size());
    for (const int k : input) {
        strings.push_back(std::to_string(1000 + k));
    }
    long comparisons = 0;
    std::vector<std::string> expected = strings;
    hqs::isort(strings, [&](const std::string& a, const std::string& b) {
        ++comparisons;
        return a < b;
    });
    std::ranges::sort(expected);
    EXPECT_EQ(strings, expected);
    EXPECT_LT(comparisons, 150);
}

// On shuffled input of distinct keys, and of keys with some equal, the split rules never fire:
// isort makes exactly the documented swaps, as isort_exact does.
TEST(Sort, MakesTheDocumentedSwapsOnShuffledInput)
{
    for (const std::size_t size : {1000U, 20000U}) {
        std::vector<int> distinct = keys(size, pattern::random);
        std::vector<int> with_equal = distinct;
        for (int& k : with_equal) {
            k /= 3;
        }
        for (const auto& input : {distinct, with_equal}) {
            expect_documented_swaps_of<true, tracked>(
                input, [](std::vector<tracked>& elements) { hqs::isort(elements.begin(), elements.end()); });
            expect_documented_swaps_of<true, keyed_element<int, comparisons::less_only>>(
                input, [](auto& elements) { hqs::isort(elements); });
        }
    }
}

TEST(InsertSort, IsStable)
{
    for (const std::size_t size : {2U, 31U, 200U}) {
        std::vector<tracked> actual = tracked_from(keys(size, pattern::few_distinct));
        std::vector<tracked> expected = tracked_from(keys(size, pattern::few_distinct));
        hqs::insert_sort(actual.begin(), actual.end());
        std::stable_sort(expected.begin(), expected.end());
        EXPECT_TRUE(actual == expected) << "size " << size;
    }
}

// On contiguous scalars insert_sort shifts values instead of swapping them. Signed zeros and NaN
// make any difference in the arrangement visible: a deque takes the swapping path on the same input.
TEST(InsertSort, ShiftsScalarsIntoTheArrangementThatSwapsMake)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values;
    for (int i = 0; i < 300; ++i) {
        const auto magnitude = static_cast<double>((i * 37) % 11);
        values.push_back(i % 13 == 0 ? nan : (i % 2 == 0 ? magnitude : -magnitude));
    }
    std::deque<double> swapped(values.begin(), values.end());
    hqs::insert_sort(values.data(), values.data() + values.size());
    hqs::insert_sort(swapped.begin(), swapped.end());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(values[i]), std::bit_cast<std::uint64_t>(swapped[i]))
            << "at position " << i;
    }
}

// The integer path bounds its scans with the values next to the pivot, which do not exist at the ends
// of the type's range, and reads the element before each range that is not leftmost. Values from
// the whole range of small types, between guards that no sort may touch, cover both.
template <typename T>
void expect_sorted_between_guards(std::size_t size, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::vector<T> values{std::numeric_limits<T>::max()};
    for (std::size_t i = 0; i < size; ++i) {
        values.push_back(static_cast<T>(engine()));
    }
    values.push_back(std::numeric_limits<T>::min());
    std::vector<T> expected = values;
    std::sort(expected.begin() + 1, expected.end() - 1);
    hqs::isort(values.data() + 1, values.data() + values.size() - 1);
    EXPECT_EQ(values, expected) << "size " << size;
}

TEST(Sort, IntegersAtTheEndsOfTheirRange)
{
    for (const std::size_t size : {0U, 1U, 32U, 100U, 1000U, 20000U}) {
        expect_sorted_between_guards<std::int8_t>(size, 1);
        expect_sorted_between_guards<std::uint8_t>(size, 2);
        expect_sorted_between_guards<std::int64_t>(size, 4);
    }
    std::array<bool, 500> flags{};
    for (std::size_t i = 0; i < flags.size(); ++i) {
        flags[i] = (i * 7) % 3 == 0;
    }
    hqs::isort(flags.begin(), flags.end());
    EXPECT_TRUE(std::is_sorted(flags.begin(), flags.end()));
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 167);

    std::vector<int> extremes(500);
    for (std::size_t i = 0; i < extremes.size(); ++i) {
        extremes[i] = i % 3 == 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    extremes.front() = std::numeric_limits<int>::max();
    std::vector<int> expected = extremes;
    std::sort(expected.begin(), expected.end());
    hqs::isort(extremes.begin(), extremes.end());
    EXPECT_EQ(extremes, expected);
}

// ---- Stack depth --------------------------------------------------------------------------------

// Runs work() on a thread with a stack of stack_bytes, as a program's worker threads often have.
template <typename Work>
void run_on_small_stack(std::size_t stack_bytes, Work work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_bytes), 0);
    pthread_t thread{};
    const auto body = [](void* argument) -> void* {
        (*static_cast<Work*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

// Input in order, or with few distinct values, splits off little more than the pivot at each level.
// Recursing into both sides would then go as deep as the range is long, far beyond 64 KiB.
TEST(Sort, NeedsLittleStackOnInputThatSplitsBadly)
{
    const auto inputs = [](int size) {
        std::vector<std::vector<int>> out;
        for (const pattern p : {pattern::ascending, pattern::descending, pattern::all_equal, pattern::nearly_ascending,
                                pattern::random_tail, pattern::rotated, pattern::ascending_runs, pattern::organ_pipe}) {
            out.push_back(keys(static_cast<std::size_t>(size), p));
        }
        out.emplace_back(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            out.back()[static_cast<std::size_t>(i)] = i == size - 1 ? 2 : i % 2;
        }
        return out;
    };
    for (std::vector<int> values : inputs(30000)) {
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        run_on_small_stack(std::size_t{64} * 1024, [&] { hqs::isort(values.begin(), values.end()); });
        EXPECT_EQ(values, expected);
    }
    for (const std::vector<int>& input : inputs(6000)) {
        std::vector<tracked> values = tracked_from(input);
        run_on_small_stack(std::size_t{64} * 1024, [&] { hqs::isort(values.begin(), values.end()); });
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
}

// ---- Orders that are not consistent -------------------------------------------------------------

// An element whose comparisons answer at random.
struct coin {
    int id;
    static bool flip()
    {
        static std::minstd_rand engine(42);
        return (engine() & 1U) != 0;
    }
    friend bool operator<(const coin&, const coin&) { return flip(); }
    friend bool operator<=(const coin&, const coin&) { return flip(); }
    friend bool operator>=(const coin&, const coin&) { return flip(); }
};

TEST(Sort, EndsAndKeepsEveryElementWhenTheOrderIsNotConsistent)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double guard = -12345.0;
    // NaN as the pivot is the case in which a pass that does not advance would never end.
    for (const std::size_t nan_every : {1U, 2U, 7U, 1000U}) {
        std::vector<double> values{guard};
        for (std::size_t i = 0; i < 1000; ++i) {
            values.push_back(i % nan_every == 0 ? nan : static_cast<double>((i * 7919) % 1000));
        }
        values.push_back(guard);
        const std::vector<double> before = values;

        hqs::isort(values.begin() + 1, values.end() - 1);

        EXPECT_EQ(values.front(), guard);
        EXPECT_EQ(values.back(), guard);
        const auto bits = [](const std::vector<double>& v) {
            std::vector<std::uint64_t> out;
            out.reserve(v.size());
            for (const double d : v) {
                out.push_back(std::bit_cast<std::uint64_t>(d));
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(bits(values), bits(before)) << "NaN every " << nan_every;
    }

    for (const int size : {32, 33, 1000, 20000}) {
        std::vector<coin> coins;
        for (int id = -1; id <= size; ++id) {
            coins.push_back({id});
        }
        hqs::isort(coins.begin() + 1, coins.end() - 1);
        hqs::insert_sort(coins.begin() + 1, coins.begin() + 1 + std::min(size, 40));
        EXPECT_EQ(coins.front().id, -1);
        EXPECT_EQ(coins.back().id, size);
        std::vector<int> ids;
        ids.reserve(coins.size());
        for (const coin& c : coins) {
            ids.push_back(c.id);
        }
        std::sort(ids.begin(), ids.end());
        std::vector<int> expected(coins.size());
        std::iota(expected.begin(), expected.end(), -1);
        EXPECT_EQ(ids, expected) << "size " << size;
    }
}

// ---- Comparators, projections, sentinels and ranges ---------------------------------------------

// A key and the position it came from, so that an order among equal keys can be seen.
struct record {
    int key;
    int id;
    friend bool operator==(const record&, const record&) = default;
};

// An end that cannot be subtracted from an iterator, so that the sorts must step to it.
template <typename Iter>
struct end_marker {
    Iter end;
    friend constexpr bool operator==(const Iter& it, const end_marker& marker) { return it == marker.end; }
};

template <typename Iter>
constexpr end_marker<Iter> marker_at(Iter end)
{
    return end_marker<Iter>{end};
}

// [first, last) as a range of its own, as std::ranges::subrange would be if clang++ 14 could compile
// libstdc++ 12's views.
template <typename Iter>
struct between {
    Iter first;
    Iter last;
    [[nodiscard]] constexpr Iter begin() const { return first; }
    [[nodiscard]] constexpr Iter end() const { return last; }
};

template <typename Iter>
constexpr between<Iter> range_of(Iter first, Iter last)
{
    return between<Iter>{first, last};
}

// [first, last) seen backwards.
template <typename Iter>
constexpr auto reversed(Iter first, Iter last)
{
    return range_of(std::make_reverse_iterator(last), std::make_reverse_iterator(first));
}

// The sorts as objects, so that a form of call is written once and made by either of them or by
// std::ranges::sort and std::ranges::stable_sort.
constexpr auto quick = [](auto&&... args) { hqs::isort(std::forward<decltype(args)>(args)...); };
constexpr auto insertion = [](auto&&... args) { hqs::insert_sort(std::forward<decltype(args)>(args)...); };

constexpr record front_guard{0, -1};
constexpr record back_guard{0, -2};

// Every form of call, each with a projection. Each sorts the records of all between its first and
// its last, which stand guard.
const auto forms = std::tuple{
    std::pair{"iterators",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(all.begin() + 1, all.end() - 1, comp, &record::key);
              }},
    std::pair{"sentinel of another type",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(all.begin() + 1, marker_at(all.end() - 1), comp, &record::key);
              }},
    std::pair{"counted iterator and default sentinel",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(std::counted_iterator(all.begin() + 1, std::ssize(all) - 2), std::default_sentinel, comp,
                         &record::key);
              }},
    std::pair{"span",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(std::span(all).subspan(1, all.size() - 2), comp, &record::key);
              }},
    std::pair{"whole deque",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  std::deque<record> inner(all.begin() + 1, all.end() - 1);
                  sorter(inner, comp, &record::key);
                  std::ranges::copy(inner, all.begin() + 1);
              }},
    std::pair{"range of deque iterators",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  std::deque<record> copy(all.begin(), all.end());
                  sorter(range_of(copy.begin() + 1, copy.end() - 1), comp, &record::key);
                  std::ranges::copy(copy, all.begin());
              }},
    std::pair{"reversed range",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(reversed(all.begin() + 1, all.end() - 1), comp, &record::key);
              }},
    std::pair{"lambda projection",
              [](auto sorter, std::vector<record>& all, auto comp) {
                  sorter(std::span(all).subspan(1, all.size() - 2), comp,
                         [](const record& r) { return std::to_string(r.key); });
              }},
};

// Records with keys in random order, each key three times; ids are positions.
std::vector<record> records(std::size_t size)
{
    std::vector<record> out;
    for (const int k : keys(size, pattern::random)) {
        out.push_back({k / 3, static_cast<int>(out.size())});
    }
    return out;
}

// Whether all holds the guards at its ends and the records of input between them, in any order.
bool keeps_guards_and_elements(const std::vector<record>& all, const std::vector<record>& input)
{
    if (all.size() != input.size() + 2 || all.front() != front_guard || all.back() != back_guard) {
        return false;
    }
    std::vector<record> inner(all.begin() + 1, all.end() - 1);
    std::ranges::sort(inner, {}, &record::id);
    return inner == input;
}

// Sorts input through form with comp. Each result must keep the guards and every element. If comp
// is an order, isort's result must also be in order (std::ranges::stable_sort through the same form
// leaves it as it is), and insert_sort's must be exactly std::ranges::stable_sort's.
template <typename Form, typename Comp>
void expect_sorted_through(const std::pair<const char*, Form>& form, const std::vector<record>& input, Comp comp,
                           bool is_order)
{
    SCOPED_TRACE(form.first);
    std::vector<record> guarded{front_guard};
    guarded.insert(guarded.end(), input.begin(), input.end());
    guarded.push_back(back_guard);

    std::vector<record> by_isort = guarded;
    form.second(quick, by_isort, comp);
    EXPECT_TRUE(keeps_guards_and_elements(by_isort, input)) << "isort";
    if (is_order) {
        std::vector<record> again = by_isort;
        form.second(std::ranges::stable_sort, again, comp);
        EXPECT_TRUE(again == by_isort) << "isort's result is not in order";
    }

    if (input.size() <= 1000) {
        std::vector<record> by_insertion = guarded;
        form.second(insertion, by_insertion, comp);
        EXPECT_TRUE(keeps_guards_and_elements(by_insertion, input)) << "insert_sort";
        if (is_order) {
            std::vector<record> expected = guarded;
            form.second(std::ranges::stable_sort, expected, comp);
            EXPECT_TRUE(by_insertion == expected) << "insert_sort differs from std::ranges::stable_sort";
        }
    }
}

template <typename Comp>
void expect_sorted_through_every_form(const std::vector<record>& input, Comp comp, bool is_order)
{
    std::apply([&](const auto&... form) { (expect_sorted_through(form, input, comp, is_order), ...); }, forms);
}

constexpr std::array<std::size_t, 9> form_sizes{0, 1, 2, 30, 31, 32, 33, 1000, 20000};

TEST(Forms, SortLikeStdRangesSortAndInsertSortIsStable)
{
    const auto greater_by_hand = [](const auto& a, const auto& b) { return b < a; };
    for (const std::size_t size : form_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::vector<record> input = records(size);
        expect_sorted_through_every_form(input, hqs::natural_order{}, true);
        expect_sorted_through_every_form(input, std::ranges::less{}, true);
        expect_sorted_through_every_form(input, std::greater<>{}, true);
        expect_sorted_through_every_form(input, greater_by_hand, true);
    }
}

// The partition steps past each element it has just swapped, whatever the comparator answers.
TEST(Forms, EndAndKeepEveryElementWhenTheComparatorAnswersAtRandom)
{
    std::minstd_rand engine(7);
    const auto coin = [&engine](const auto&, const auto&) { return (engine() & 1U) != 0; };
    for (const std::size_t size : form_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        expect_sorted_through_every_form(records(size), coin, false);
    }
}

// clang++ 14 cannot compile libstdc++ 12's views; other compilers check the sorts on them.
#if !(defined(__clang__) && __clang_major__ < 15 && defined(__GLIBCXX__))
#define HQS_TEST_STANDARD_VIEWS 1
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

TEST(Forms, SortStandardViews)
{
    const std::vector<int> input = keys(1000, pattern::random);
    const auto expect_through = [&](auto view) {
        std::vector<int> actual = input;
        std::vector<int> expected = input;
        hqs::isort(view(actual), std::greater<>{});
        std::ranges::sort(view(expected), std::greater<>{});
        EXPECT_EQ(actual, expected);
        actual = input;
        expected = input;
        hqs::insert_sort(view(actual));
        std::ranges::sort(view(expected));
        EXPECT_EQ(actual, expected);
    };
    expect_through([](std::vector<int>& v) { return v | std::views::reverse; });
    expect_through([](std::vector<int>& v) { return v | std::views::drop(3) | std::views::take(500); });
    expect_through([](std::vector<int>& v) { return std::views::counted(v.begin() + 1, 40); });
}
#endif

// Under a comparator too, elements move only by swaps, and a move-only type will do.
TEST(Forms, MoveElementsOnlyBySwaps)
{
    for (const std::size_t size : {31U, 32U, 1000U}) {
        std::vector<tracked> values = tracked_from(keys(size, pattern::random));
        tracked::moves = 0;
        hqs::isort(values, [](const tracked& a, const tracked& b) { return b < a; });
        EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
        hqs::insert_sort(values.begin(), values.end(), std::greater<>{}, &tracked::id);
        EXPECT_TRUE(std::ranges::is_sorted(values, std::greater<>{}, &tracked::id));
        EXPECT_EQ(tracked::moves, 0) << "size " << size;
    }
}

// Scalars under each comparator, through the range form and the iterator form, against
// std::ranges::sort. A comparator that is not a name for < must not take the ascending fast paths.
template <typename T, typename... Comps>
void expect_scalars_like_std_ranges_sort(const std::vector<T>& input, Comps... comps)
{
    const auto expect_with = [&](auto comp) {
        std::vector<T> expected = input;
        std::ranges::sort(expected, comp);
        std::vector<T> by_isort = input;
        hqs::isort(by_isort, comp);
        EXPECT_EQ(by_isort, expected) << typeid(comp).name();
        if (input.size() <= 1000) {
            std::vector<T> by_insertion = input;
            hqs::insert_sort(by_insertion.begin(), by_insertion.end(), comp);
            EXPECT_EQ(by_insertion, expected) << typeid(comp).name();
        }
    };
    (expect_with(comps), ...);
}

template <typename T>
void expect_scalars_like_std_ranges_sort(const std::vector<T>& input)
{
    expect_scalars_like_std_ranges_sort(input, hqs::natural_order{}, std::less<>{}, std::less<T>{}, std::ranges::less{},
                                        std::greater<>{}, std::ranges::greater{}, [](T a, T b) { return b < a; });
}

TEST(Forms, OrderScalarsLikeStdRangesSort)
{
    static std::array<int, 20000> pool{};
    for (const std::size_t size : form_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::vector<int> input = keys(size, pattern::random);
        std::vector<std::int8_t> int8s;
        std::vector<std::uint64_t> uint64s;
        std::vector<double> doubles;
        std::vector<const int*> pointers;
        for (const int k : input) {
            int8s.push_back(static_cast<std::int8_t>(k));
            uint64s.push_back(std::uint64_t{0x9e3779b97f4a7c15U} * static_cast<std::uint64_t>(k));
            doubles.push_back(k % 2 == 0 ? -k * 0.25 : k * 1e300);
            pointers.push_back(&pool.at(static_cast<std::size_t>(k)));
        }
        expect_scalars_like_std_ranges_sort(input);
        expect_scalars_like_std_ranges_sort(int8s);
        expect_scalars_like_std_ranges_sort(uint64s);
        expect_scalars_like_std_ranges_sort(doubles);
        expect_scalars_like_std_ranges_sort(pointers);
    }
}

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

using copy_counting::counting_identity;
using copy_counting::counting_less;

// The comparator and projection given to a form are the ones that every comparison uses: a
// function object with state sees all the calls, and one that is costly to copy is never copied.
TEST(Forms, NeverCopyTheComparatorOrTheProjection)
{
    const std::vector<int> input = keys(1000, pattern::random);
    std::vector<int> v;
    const auto expect_no_copies = [&](const char* form) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << form;
        EXPECT_EQ(copy_counting::copies.load(), 0) << form;
        copy_counting::copies = 0;
        v = input;
    };
    v = input;
    hqs::isort(v.begin(), v.end(), counting_less{}, counting_identity{});
    expect_no_copies("isort(first, last, comp, proj)");
    hqs::isort(v.begin(), marker_at(v.end()), counting_less{});
    expect_no_copies("isort(first, sentinel, comp)");
    hqs::isort(v.begin(), v.end(), {}, counting_identity{});
    expect_no_copies("isort(first, last, {}, proj)");
    hqs::isort(v, counting_less{}, counting_identity{});
    expect_no_copies("isort(range, comp, proj)");
    hqs::isort(v, {}, counting_identity{});
    expect_no_copies("isort(range, {}, proj)");
    hqs::insert_sort(v.begin(), v.end(), counting_less{}, counting_identity{});
    expect_no_copies("insert_sort(first, last, comp, proj)");
    hqs::insert_sort(v.begin(), marker_at(v.end()), counting_less{});
    expect_no_copies("insert_sort(first, sentinel, comp)");
    hqs::insert_sort(v.begin(), v.end(), {}, counting_identity{});
    expect_no_copies("insert_sort(first, last, {}, proj)");
    hqs::insert_sort(v, counting_less{}, counting_identity{});
    expect_no_copies("insert_sort(range, comp, proj)");
    hqs::insert_sort(v, {}, counting_identity{});
    expect_no_copies("insert_sort(range, {}, proj)");
}

// A projection on scalars rules out the fast paths, which compare the values themselves: the
// result must be the swapping path's, bit for bit (a deque always takes that path), in the default
// order and under a name for <.
TEST(Forms, OrderScalarsByTheirProjection)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::size_t size : {32U, 1000U}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::vector<int> ints = keys(size, pattern::random);
        std::vector<double> doubles;
        doubles.reserve(ints.size());
        for (const int k : ints) {
            doubles.push_back(k % 9 == 0 ? nan : (k % 4 == 0 ? (k % 8 == 0 ? -0.0 : 0.0) : (k % 10) * 0.5));
        }
        const auto expect_like_swapping_path = [](const auto& input, auto sorter, auto comp) {
            using T = typename std::remove_cvref_t<decltype(input)>::value_type;
            std::vector<T> contiguous = input;
            std::deque<T> swapped(input.begin(), input.end());
            sorter(contiguous, comp, std::negate<>{});
            sorter(swapped, comp, std::negate<>{});
            ASSERT_EQ(contiguous.size(), swapped.size());
            for (std::size_t i = 0; i < contiguous.size(); ++i) {
                if constexpr (std::is_floating_point_v<T>) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(contiguous[i]), std::bit_cast<std::uint64_t>(swapped[i]))
                        << "at position " << i << ", " << typeid(comp).name();
                } else {
                    ASSERT_EQ(contiguous[i], swapped[i]) << "at position " << i << ", " << typeid(comp).name();
                }
            }
        };
        const auto quick_sorter = [](auto& range, auto comp, auto proj) { hqs::isort(range, comp, proj); };
        const auto insertion_sorter = [](auto& range, auto comp, auto proj) { hqs::insert_sort(range, comp, proj); };
        expect_like_swapping_path(ints, quick_sorter, hqs::natural_order{});
        expect_like_swapping_path(ints, quick_sorter, std::less<>{});
        expect_like_swapping_path(ints, insertion_sorter, std::ranges::less{});
        expect_like_swapping_path(doubles, quick_sorter, hqs::natural_order{});
        expect_like_swapping_path(doubles, quick_sorter, std::less<double>{});
        expect_like_swapping_path(doubles, insertion_sorter, hqs::natural_order{});
        std::vector<int> descending = ints;
        hqs::isort(ints, {}, std::negate<>{});
        std::ranges::sort(descending, std::greater<>{});
        EXPECT_EQ(ints, descending);
    }
}

std::vector<std::uint64_t> bits_of(const std::vector<double>& values)
{
    std::vector<std::uint64_t> out;
    out.reserve(values.size());
    for (const double d : values) {
        out.push_back(std::bit_cast<std::uint64_t>(d));
    }
    return out;
}

// With a comparator the sorts see only x < y, and derive <= and >= from it. insert_sort uses < alone,
// so on doubles the standard names for < give exactly the default order's result, NaN and signed
// zeros included. isort also uses <= and >=: without NaN the derived ones equal the built-in ones,
// but x <= NaN is false while !(NaN < x) is true, so with NaN the results may differ, and a name for
// < must then give what any comparator computing x < y gives.
TEST(Forms, StandardNamesForLessOnDoublesGiveWhatTheirRelationsImply)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto less_by_hand = [](double a, double b) { return a < b; };
    for (const std::size_t size : {31U, 32U, 200U, 1000U}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::vector<double> with_nan;
        std::vector<double> without_nan;
        for (const int k : keys(size, pattern::random)) {
            const double value = k % 5 == 0 ? 0.0 : (k % 5 == 1 ? -0.0 : (k % 7 == 2 ? -inf : (k % 10) - 4.5));
            with_nan.push_back(k % 9 == 0 ? nan : value);
            without_nan.push_back(value);
        }
        const auto isort_with = [](std::vector<double> values, auto... comp) {
            hqs::isort(values, comp...);
            return bits_of(values);
        };
        const auto insert_sort_with = [](std::vector<double> values, auto... comp) {
            hqs::insert_sort(values.data(), values.data() + values.size(), comp...);
            return bits_of(values);
        };
        for (const std::vector<double>& input : {with_nan, without_nan}) {
            EXPECT_EQ(insert_sort_with(input, std::less<>{}), insert_sort_with(input));
            EXPECT_EQ(insert_sort_with(input, std::ranges::less{}), insert_sort_with(input));
            EXPECT_EQ(insert_sort_with(input, std::less<double>{}), insert_sort_with(input));
            EXPECT_EQ(isort_with(input, std::less<>{}), isort_with(input, less_by_hand));
            EXPECT_EQ(isort_with(input, std::ranges::less{}), isort_with(input, less_by_hand));
            EXPECT_EQ(isort_with(input, std::less<double>{}), isort_with(input, less_by_hand));
        }
        EXPECT_EQ(isort_with(without_nan, std::less<>{}), isort_with(without_nan));
        if (size > hqs::insert_sort_cutoff) {
            EXPECT_NE(isort_with(with_nan, std::less<>{}), isort_with(with_nan))
                << "the default order must compare with the built-in <= and >=";
        }
    }
}

// ---- Compile-time use and constraints -----------------------------------------------------------

constexpr bool sorts_in_a_constant_expression()
{
    std::array<int, 100> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>((i * 37) % values.size());
    }
    std::array<int, 20> few{9, 3, 7, 1, 3, 0, 5, 8, 2, 6, 4, 9, 1, 7, 2, 8, 0, 6, 5, 4};
    hqs::isort(values.begin(), values.end());
    hqs::insert_sort(few.begin(), few.end());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] != static_cast<int>(i)) {
            return false;
        }
    }
    return std::is_sorted(few.begin(), few.end());
}
static_assert(sorts_in_a_constant_expression());

// Every form, with comparators and projections, in a constant expression; on 40 records, so that
// isort partitions before it hands over to insert_sort.
constexpr bool sorts_every_form_in_a_constant_expression()
{
    const auto make = [] {
        std::array<record, 40> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = {static_cast<int>((i * 7) % 10), static_cast<int>(i)};
        }
        return out;
    };
    const auto by_key = [](const std::array<record, 40>& a) { return std::ranges::is_sorted(a, {}, &record::key); };
    const auto stable = [](const std::array<record, 40>& a) {
        return std::ranges::is_sorted(a, {}, [](const record& r) { return r.key * 100 + r.id; });
    };
    const auto negated = [](const record& r) { return -r.key; };

    std::array<record, 40> a = make();
    hqs::isort(a, {}, &record::key);
    bool ok = by_key(a);
    a = make();
    hqs::isort(a.begin(), marker_at(a.end()), std::greater<>{}, negated);
    ok = ok && by_key(a);
    a = make();
    hqs::isort(std::counted_iterator(a.begin(), 40), std::default_sentinel, std::ranges::less{}, &record::key);
    ok = ok && by_key(a);
    a = make();
    hqs::isort(reversed(a.begin(), a.end()), {}, negated);
    ok = ok && by_key(a);

    a = make();
    hqs::insert_sort(a, {}, &record::key);
    ok = ok && stable(a);
    a = make();
    hqs::insert_sort(a.begin(), marker_at(a.end()), std::ranges::greater{}, negated);
    ok = ok && stable(a);

    std::array<int, 40> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>((i * 17) % values.size());
    }
    hqs::isort(values, std::greater<>{});
    ok = ok && std::ranges::is_sorted(values, std::greater<>{});
    hqs::isort(values.begin(), values.end(), std::less<int>{});
    ok = ok && std::ranges::is_sorted(values);
    hqs::insert_sort(values, std::ranges::greater{});
    return ok && std::ranges::is_sorted(values, std::greater<>{});
}
static_assert(sorts_every_form_in_a_constant_expression());

}  // namespace

// Element types for the constraints to judge. Their operators are declared only: the constraints
// look at them, and nothing calls them.
namespace probe {
struct unordered {
    int value;
};
struct less_only {
    int value;
    friend bool operator<(less_only, less_only);
};
struct not_boolean {
    friend void operator<(not_boolean, not_boolean);
    friend void operator<=(not_boolean, not_boolean);
    friend void operator>=(not_boolean, not_boolean);
};
struct keyed {
    unordered key;
};
struct returns_void {
    void operator()(int, int) const;
};
struct takes_strings {
    bool operator()(const std::string&, const std::string&) const;
};
}  // namespace probe

namespace {

// clang-format off
template <typename Iter>
concept can_sort = requires(Iter it) {
    hqs::isort(it, it);
    hqs::insert_sort(it, it);
};
// clang-format on

static_assert(can_sort<int*>);
static_assert(can_sort<std::deque<std::string>::iterator>);
static_assert(can_sort<std::vector<tracked>::reverse_iterator>);
static_assert(!can_sort<std::list<int>::iterator>, "needs random access");
static_assert(!can_sort<const int*>, "needs writable elements");
static_assert(!can_sort<std::vector<int>::const_iterator>, "needs writable elements");
static_assert(!can_sort<probe::unordered*>, "needs <");
static_assert(can_sort<probe::less_only*>, "< alone will do");
static_assert(!can_sort<probe::not_boolean*>, "needs results that convert to bool");

// clang-format off
template <typename Range, typename Comp = hqs::natural_order, typename Proj = std::identity>
concept can_sort_range = requires(Range&& range, Comp comp, Proj proj) {
    hqs::isort(range, comp, proj);
    hqs::insert_sort(range, comp, proj);
};
template <typename Iter, typename Sent, typename Comp = hqs::natural_order, typename Proj = std::identity>
concept can_sort_between = requires(Iter first, Sent last, Comp comp, Proj proj) {
    hqs::isort(first, last, comp, proj);
    hqs::insert_sort(first, last, comp, proj);
};
// clang-format on

using int_vector = std::vector<int>;
using key_of_record = int record::*;

static_assert(can_sort_range<int_vector&>);
static_assert(can_sort_range<std::array<int, 3>&, std::greater<>>);
static_assert(can_sort_range<int (&)[3], std::less<int>>);
static_assert(can_sort_range<std::span<int>, std::ranges::greater>);
static_assert(can_sort_range<std::deque<std::string>&, std::ranges::less>);
static_assert(can_sort_range<between<std::deque<int>::reverse_iterator>>);
static_assert(can_sort_range<std::vector<tracked>&>, "the default order needs no copies, nor ==");
static_assert(can_sort_range<std::vector<record>&, hqs::natural_order, key_of_record>);
static_assert(can_sort_range<std::vector<record>&, std::greater<>, key_of_record>);
static_assert(!can_sort_range<std::vector<record>&>, "records have no <");
static_assert(!can_sort_range<std::vector<record>&, std::less<>>, "records have no <");
static_assert(!can_sort_range<const int_vector&, std::less<>>, "needs writable elements");
static_assert(!can_sort_range<std::list<int>&, std::less<>>, "needs random access");
static_assert(!can_sort_range<int_vector&, probe::returns_void>, "needs a comparator that answers");
static_assert(!can_sort_range<int_vector&, probe::takes_strings>, "needs a comparator of the elements");
static_assert(!can_sort_range<int_vector&, std::less<>, key_of_record>, "needs a projection of the elements");
static_assert(!can_sort_range<std::vector<probe::keyed>&, hqs::natural_order, probe::unordered probe::keyed::*>,
              "needs < between the projections");

#ifdef HQS_TEST_STANDARD_VIEWS
static_assert(can_sort_range<decltype(std::views::reverse(std::declval<int_vector&>()))>);
static_assert(!can_sort_range<decltype(std::views::iota(0, 3))>, "needs writable elements");
#endif

static_assert(can_sort_between<int*, end_marker<int*>>);
static_assert(can_sort_between<std::counted_iterator<int*>, std::default_sentinel_t, std::greater<>>);
static_assert(can_sort_between<int_vector::iterator, int_vector::const_iterator, std::ranges::less>);
static_assert(!can_sort_between<int*, long*>, "needs a sentinel for the iterator");
static_assert(!can_sort_between<int*, int*, probe::returns_void>, "needs a comparator that answers");
static_assert(!can_sort_between<int*, int*, probe::takes_strings>, "needs a comparator of the elements");

}  // namespace
