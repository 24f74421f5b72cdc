// SPDX-License-Identifier: MIT
// What the tests call the sorts' forms with: a record sorted by a projection onto its key, an end
// of another type than the iterator, and a pair of iterators as a range of its own.
#pragma once

#include <iterator>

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

// clang++ 14 cannot compile libstdc++ 12's views; other compilers check the sorts on them.
#if !(defined(__clang__) && __clang_major__ < 15 && defined(__GLIBCXX__))
#define HQS_TEST_STANDARD_VIEWS 1
#endif
