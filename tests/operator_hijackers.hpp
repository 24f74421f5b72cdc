// SPDX-License-Identifier: MIT
// An element type and an iterator type that delete the operators no sort may use on a caller's
// types: unary &, and binary ",", && and ||, found by argument-dependent lookup (as the standard
// libraries' test suites' "operator hijacker" does). The header may use on them only what the
// iterator and sortable concepts promise: std::addressof, no comma between their expressions.
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>

// Trivially copyable, with < alone, so that the sorts move it through the pivot's slot and derive
// <= and >=; id tells equal keys apart.
struct hijacker {
    int key;
    int id;

    friend bool operator<(const hijacker& a, const hijacker& b) { return a.key < b.key; }
    void operator&() const = delete;
    template <typename T>
    friend void operator,(const hijacker&, T&&) = delete;
    template <typename T>
    friend void operator,(T&&, const hijacker&) = delete;
    template <typename T>
    friend void operator&&(const hijacker&, T&&) = delete;
    template <typename T>
    friend void operator||(const hijacker&, T&&) = delete;
};

// The same with a swap of its own, so that the sorts make the documented swaps.
struct swapping_hijacker : hijacker {
    friend void swap(swapping_hijacker& a, swapping_hijacker& b) noexcept
    {
        const swapping_hijacker held = a;
        a = b;
        b = held;
    }
};

// Not trivially copyable, so dear to compare: its leaves find places by binary search.
struct dear_hijacker : hijacker {
    dear_hijacker() = default;
    // User-provided, so that the type is not trivially copyable.
    dear_hijacker(const dear_hijacker& other) : hijacker(other) {}  // NOLINT(modernize-use-equals-default)
    dear_hijacker& operator=(const dear_hijacker& other)            // NOLINT(modernize-use-equals-default)
    {
        key = other.key;
        id = other.id;
        return *this;
    }
    ~dear_hijacker() = default;
};

// A random-access or contiguous iterator (Concept) over T that hijacks the same operators.
template <typename T, typename Concept>
class hijacking_iterator {
public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = Concept;

    hijacking_iterator() = default;
    explicit hijacking_iterator(T* at) : at_(at) {}

    T& operator*() const { return *at_; }
    T* operator->() const { return at_; }
    T& operator[](difference_type n) const { return at_[n]; }
    hijacking_iterator& operator++()
    {
        ++at_;
        return *this;
    }
    hijacking_iterator operator++(int) { return hijacking_iterator(at_++); }
    hijacking_iterator& operator--()
    {
        --at_;
        return *this;
    }
    hijacking_iterator operator--(int) { return hijacking_iterator(at_--); }
    hijacking_iterator& operator+=(difference_type n)
    {
        at_ += n;
        return *this;
    }
    hijacking_iterator& operator-=(difference_type n)
    {
        at_ -= n;
        return *this;
    }
    friend hijacking_iterator operator+(hijacking_iterator it, difference_type n) { return it += n; }
    friend hijacking_iterator operator+(difference_type n, hijacking_iterator it) { return it += n; }
    friend hijacking_iterator operator-(hijacking_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(hijacking_iterator a, hijacking_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(hijacking_iterator, hijacking_iterator) = default;
    friend std::strong_ordering operator<=>(hijacking_iterator a, hijacking_iterator b) { return a.at_ <=> b.at_; }

    void operator&() const = delete;
    template <typename U>
    friend void operator,(const hijacking_iterator&, U&&) = delete;
    template <typename U>
    friend void operator,(U&&, const hijacking_iterator&) = delete;
    template <typename U>
    friend void operator&&(const hijacking_iterator&, U&&) = delete;
    template <typename U>
    friend void operator||(const hijacking_iterator&, U&&) = delete;

private:
    T* at_ = nullptr;
};

static_assert(std::random_access_iterator<hijacking_iterator<hijacker, std::random_access_iterator_tag>>);
static_assert(std::contiguous_iterator<hijacking_iterator<int, std::contiguous_iterator_tag>>);
