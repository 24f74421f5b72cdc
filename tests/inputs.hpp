// SPDX-License-Identifier: MIT
// The inputs that the sorts' tests share: keys in the shapes that quicksorts meet (shuffled, in
// order, in runs, few distinct values...), and an element whose identity and moves can be seen.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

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

inline const char* name(pattern p)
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

inline std::vector<int> keys(std::size_t size, pattern p)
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

inline std::vector<tracked> tracked_from(const std::vector<int>& keys)
{
    std::vector<tracked> out;
    out.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out.emplace_back(keys[i], static_cast<int>(i));
    }
    return out;
}

// One input of the tests that go over sizes x shapes.
struct sort_case {
    std::size_t size;
    pattern kind;
};
