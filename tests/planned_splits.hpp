// SPDX-License-Identifier: MIT
// Keys on which the documented partitions (the first element of each range as pivot) meet a planned
// run of splits along the chain of the larger side, from the whole range down, and split every
// other range in half: so that the split rules meet a known number of bad splits, and of little
// ones in a row, before anything else. The keys are built by running the documented partition on
// the positions themselves, deciding at each one which positions lie below the pivot, and giving
// out the ranks only then; a partition asks no more of the keys than which side of its pivot each
// one lies on, so every partition of the finished keys is the one simulated.
//
// Equal keys stand only in the leaves: each leaf of the documented sort holds two keys, about
// fifteen records each, strictly between the pivots around it. The order of equal keys therefore
// shows which partitions brought the records to their leaf: the documented ones, as long as the
// chain keeps to them, and others once it departs.
#pragma once

#include "documented_isort.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// A plan names one split per letter, along the chain, each of a range of `size` elements:
//   'b': a bad split, the smaller side below the pivot, one element short of a sixteenth;
//   'a': the same, the smaller side above the pivot;
//   'e': the smallest split that is not bad, a sixteenth exactly, below the pivot;
//   'l': a little split, size / 1024 elements below the pivot (at least 1024 elements);
//   'g': the same above the pivot.
// The chain goes on with the larger side; the smaller side, and what is left after the plan, are
// split in half down to the leaves.
inline std::ptrdiff_t planned_smaller_side(char split, std::ptrdiff_t size)
{
    switch (split) {
    case 'b':
    case 'a': return size / 16 - 1;
    case 'e': return size / 16;
    default: return size / 1024;
    }
}

inline bool planned_below(char split)
{
    return split != 'a' && split != 'g';
}

// The plan repeated `times` times.
inline std::string repeated(std::string_view plan, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += plan;
    }
    return out;
}

class planned_splits {
public:
    // Keys for `size` elements, position by position.
    static std::vector<int> keys(std::ptrdiff_t size, std::string_view plan, unsigned seed)
    {
        planned_splits build(size, seed);
        build.chain(0, size, 0, plan);
        return build.key_;
    }

private:
    std::vector<int> at_;    // the position each element started from, where it stands now
    std::vector<int> side_;  // for the partition under way: -1 below the pivot, 0 the pivot, 1 above
    std::vector<int> key_;   // by starting position
    std::mt19937 engine_;

    planned_splits(std::ptrdiff_t size, unsigned seed)
        : at_(static_cast<std::size_t>(size)), side_(at_.size()), key_(at_.size()), engine_(seed)
    {
        std::iota(at_.begin(), at_.end(), 0);
    }

    int& at(std::ptrdiff_t i) { return at_[static_cast<std::size_t>(i)]; }

    // The documented partition of [first, last), whose ranks are lo and up, around its first
    // element with `below` elements below it, chosen at random; returns where the pivot ends. Pivots
    // take even keys, twice their rank, so that the keys of a leaf can lie strictly between them.
    std::ptrdiff_t partition(std::ptrdiff_t first, std::ptrdiff_t last, int lo, std::ptrdiff_t below)
    {
        std::vector<int> range(at_.begin() + first, at_.begin() + last);
        std::vector<int> others(range.begin() + 1, range.end());
        std::shuffle(others.begin(), others.end(), engine_);
        for (std::size_t i = 0; i < others.size(); ++i) {
            side_[static_cast<std::size_t>(others[i])] = static_cast<std::ptrdiff_t>(i) < below ? -1 : 1;
        }
        side_[static_cast<std::size_t>(range[0])] = 0;
        key_[static_cast<std::size_t>(range[0])] = 2 * (lo + static_cast<int>(below));
        const auto side = [this](int element) { return side_[static_cast<std::size_t>(element)]; };
        const std::size_t pivot = documented_partition_under(
            range, [&](int x, int y) { return side(x) >= side(y); }, [&](int x, int y) { return side(x) <= side(y); });
        std::copy(range.begin(), range.end(), at_.begin() + first);
        return first + static_cast<std::ptrdiff_t>(pivot);
    }

    // [first, last), ranks lo and up, split in half at every partition; each leaf takes two odd
    // keys, at random, above the pivot below it and below the one above it.
    void halves(std::ptrdiff_t first, std::ptrdiff_t last, int lo)
    {
        const std::ptrdiff_t size = last - first;
        if (size <= 31) {
            for (std::ptrdiff_t i = first; i < last; ++i) {
                key_[static_cast<std::size_t>(at(i))] =
                    2 * lo + 1 + (size > 1 ? 2 * static_cast<int>(engine_() % 2U) : 0);
            }
            return;
        }
        const std::ptrdiff_t below = (size - 1) / 2;
        const std::ptrdiff_t pivot = partition(first, last, lo, below);
        halves(first, pivot, lo);
        halves(pivot + 1, last, lo + static_cast<int>(below) + 1);
    }

    void chain(std::ptrdiff_t first, std::ptrdiff_t last, int lo, std::string_view plan)
    {
        if (plan.empty()) {
            halves(first, last, lo);
            return;
        }
        const std::ptrdiff_t size = last - first;
        const std::ptrdiff_t smaller = planned_smaller_side(plan.front(), size);
        const std::ptrdiff_t below = planned_below(plan.front()) ? smaller : size - 1 - smaller;
        const std::ptrdiff_t pivot = partition(first, last, lo, below);
        const int above_lo = lo + static_cast<int>(below) + 1;
        if (planned_below(plan.front())) {
            halves(first, pivot, lo);
            chain(pivot + 1, last, above_lo, plan.substr(1));
        } else {
            halves(pivot + 1, last, above_lo);
            chain(first, pivot, lo, plan.substr(1));
        }
    }
};

// The chains that the tests hold isort to, where another way of sorting would show in the order of
// equal keys. Up to 2 log2(n) bad splits (bit_width: 20 at 1000 elements, 24 at 2100, 26 at 4096), and
// fewer than 6 little splits in a row, or any number that are not in a row, the chain keeps the
// documented partitions, and the records come out as isort_exact leaves them; one more, and the
// chain departs, with medians of samples as pivots, which brings equal keys to their leaves in
// another order.
struct planned_chain {
    std::ptrdiff_t size;
    std::string plan;
    bool departs;
};

inline const std::vector<planned_chain>& planned_chains()
{
    static const std::vector<planned_chain> chains{
        {1000, repeated("b", 20), false},
        {1000, repeated("b", 21), true},
        {1000, repeated("ab", 10), false},
        {1000, repeated("ab", 10) + "a", true},
        {2100, repeated("b", 24), false},
        {2100, repeated("b", 25), true},
        // A split of a sixteenth exactly is not bad.
        {1000, repeated("b", 20) + "eeee", false},
        {4096, "lllll", false},
        {4096, "llllll", true},
        {4096, "glglg", false},
        {4096, "glglgl", true},
        // Each split between them that is not little starts the count again: 23 bad splits in all.
        {4096, repeated("lllllb", 3) + "lllll", false},
        {4096, repeated("lb", 6), false},
        {4096, repeated("lllllb", 2) + "llllll", true},
    };
    return chains;
}

// The chain's keys as records of type Record, each with its starting position as its id.
template <typename Record>
std::vector<Record> planned_records(const planned_chain& chain)
{
    const std::vector<int> keys = planned_splits::keys(chain.size, chain.plan, 41);
    std::vector<Record> records;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        records.push_back({keys[i], static_cast<int>(i)});
    }
    return records;
}
