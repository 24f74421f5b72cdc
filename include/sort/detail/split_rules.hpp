// SPDX-License-Identifier: MIT
// When isort stops taking the documented partitions: the split rules, and the history that a chain
// of ranges carries from the whole range down to a leaf. Part of <sort/sort.hpp>; include that
// header instead.
//
// With the first element as pivot, input in order, in reverse or with few distinct values splits
// off little more than the pivot at each partition. A chain that keeps splitting badly falls back
// (pdqsort's word): median pivots, runs finished at once, heapsort past a second budget. The
// budgets are set so that shuffled input practically never meets them (docs/design.md, "The split
// rules' odds"), and strict where another way of sorting could show, as another order of equivalent
// elements; exact_split_rules never fire (isort_exact).
#ifndef HQS_DETAIL_SPLIT_RULES_HPP
#define HQS_DETAIL_SPLIT_RULES_HPP

#include <sort/detail/config.hpp>

#include <bit>
#include <cstddef>
#include <limits>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// One set of rules for every chain; `strict` is whether another way of sorting the chain could
// show. Tests derive rules of their own that fire on short input, or count the work.
struct split_rules {
    // A split is bad when its smaller side holds less than this fraction of the range.
    static constexpr std::ptrdiff_t bad_divisor = 16;
    // Bad splits allowed before the fallback: log2(n), or twice that where it could show.
    static constexpr int budget(std::ptrdiff_t size, bool strict)
    {
        const auto bits = static_cast<int>(std::bit_width(static_cast<std::size_t>(size)));
        return strict ? 2 * bits : bits;
    }
    // Tiny splits (at most a 1024th of at least 1024 elements) in a row are the input's shape,
    // not chance: the fallback begins after this many.
    static constexpr std::ptrdiff_t tiny_min = 1024;
    static constexpr std::ptrdiff_t tiny_divisor = 1024;
    static constexpr int tiny_limit(bool strict) { return strict ? 6 : 2; }
    // In the fallback, log2(n) splits worse than an eighth before heapsort, as in pdqsort.
    static constexpr std::ptrdiff_t fallback_bad_divisor = 8;
    static constexpr int fallback_budget(std::ptrdiff_t size)
    {
        return static_cast<int>(std::bit_width(static_cast<std::size_t>(size)));
    }
    static constexpr bool fallback_from_start = false;
    // Whether a range may ever be finished other than by the documented partitions.
    static constexpr bool may_fall_back = true;
    // Told the size of each range about to be partitioned: the tests' rules count the work.
    static constexpr void partitioned(std::ptrdiff_t /*size*/) {}
};

// The rules that never fire: the documented partitions on every input.
struct exact_split_rules : split_rules {
    static constexpr int budget(std::ptrdiff_t /*size*/, bool /*strict*/) { return std::numeric_limits<int>::max(); }
    static constexpr int tiny_limit(bool /*strict*/) { return std::numeric_limits<int>::max(); }
    static constexpr bool may_fall_back = false;
};

// Whether a chain's values are known to sort to one arrangement (floating point without NaN and
// zeros of both signs), or known not to; other values always do.
enum class arrangement : unsigned char { unknown, one, several };

// What a chain of ranges has met so far; each partition hands it on to both of its sides.
struct split_history {
    std::ptrdiff_t budget_size =
        0;                  // whose budget the chain spends: the whole range's, or the fallback's first range's
    int bad_splits = 0;     // bad splits spent of that budget
    int tiny_in_a_row = 0;  // the tiny splits just before this range
    bool fallback = false;  // median pivots, runs finished at once, heapsort at the end
    bool strict = false;    // another way of sorting could show: the strict budgets
    bool leftmost = true;   // no pivot before the range bounds it (pdqsort's leftmost)
    arrangement arrangements = arrangement::unknown;  // what settle_values has found of the values
};

// The side above a partition's pivot, which bounds it from below; the side below keeps its bound.
constexpr split_history above_pivot(split_history history)
{
    history.leftmost = false;
    return history;
}

// Whether a chain not yet in the fallback has met more than its rules allow.
template <typename Rules>
constexpr bool over_budget(const split_history& history)
{
    return history.bad_splits > Rules::budget(history.budget_size, history.strict) ||
           history.tiny_in_a_row >= Rules::tiny_limit(history.strict);
}

// The fallback from a range of `size` elements on: a fresh budget, counted from its size.
constexpr void fall_back(split_history& history, std::ptrdiff_t size)
{
    history.fallback = true;
    history.bad_splits = 0;
    history.budget_size = size;
}

// The history that the sort of a whole range of `size` elements starts with. With rules that fall
// back from the start, a range that cannot do so unseen (can_fall_back() false: floating point with
// NaN or zeros of both signs) is strict from the start.
template <typename Rules, typename CanFallBack>
constexpr split_history start_history(std::ptrdiff_t size, bool strict, const CanFallBack& can_fall_back)
{
    split_history history{.budget_size = size, .strict = strict};
    if constexpr (Rules::fallback_from_start) {
        history.strict = history.strict || !can_fall_back();
        detail::fall_back(history, size);
    }
    return history;
}

// The history that both sides of a partition of `size` elements go on with, where its smaller side
// holds `smaller`. A chain over its budget falls back; one that cannot do so unseen turns strict
// instead, and falls back only past the strict budget.
template <typename Rules, typename CanFallBack>
constexpr split_history history_after_split(std::ptrdiff_t size, std::ptrdiff_t smaller, split_history history,
                                            const CanFallBack& can_fall_back)
{
    history.tiny_in_a_row =
        size >= Rules::tiny_min && smaller <= size / Rules::tiny_divisor ? history.tiny_in_a_row + 1 : 0;
    if (smaller < size / (history.fallback ? Rules::fallback_bad_divisor : Rules::bad_divisor)) {
        ++history.bad_splits;
    }
    if (!history.fallback && detail::over_budget<Rules>(history)) {
        history.strict = history.strict || !can_fall_back();
        if (detail::over_budget<Rules>(history)) {
            detail::fall_back(history, size);
        }
    }
    return history;
}

// Whether a chain already in the fallback has spent its second budget (next is its history after
// this split): introsort's bound, heapsort.
template <typename Rules>
constexpr bool budget_spent(const split_history& history, const split_history& next)
{
    return history.fallback && next.bad_splits > Rules::fallback_budget(next.budget_size);
}

// For the chains whose fallback nobody can see: they always may.
inline constexpr auto always_unseen = [] { return true; };

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_SPLIT_RULES_HPP
