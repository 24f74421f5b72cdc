// SPDX-License-Identifier: MIT
// What isort does on input that is not in random order. Part of <sort/sort.hpp>; include that
// header instead.
//
// With the first element as pivot, input already in order splits off one element per partition.
// Two things keep such input from taking quadratic time, and neither changes the arrangement:
// - On every element type: where a partition leaves its pivot at the front and the rest of its
//   range is in order, the sort stops. The documented sort would go on partitioning that rest, but
//   each of those partitions leaves its pivot where it stands as well, and insertion of a range in
//   order moves nothing, so nothing would move again (rest_in_order in loop.hpp, values_in_order
//   here).
// - Where every correct sort of a range gives the same arrangement (integers, enumerations and
//   pointers, whose equal values are identical; float and double without NaN or zeros of both
//   signs), a range whose partitions keep splitting it badly is finished another way: pivots become
//   medians of samples, a run in reverse order is reversed, and a budget of bad splits bounds the
//   rest with heapsort, as in introsort and pdqsort. On shuffled input the split rules below hardly
//   ever fire, so every partition there stays the documented one.
// - Everywhere else, the same happens by comparisons and swaps alone (median_to_front_by,
//   finish_runs_by, heapsort_by_swaps, and settle_least_by, which sets a range's least values down
//   in one pass where its pivot equals the one below it): under the same rules where values equal
//   are identical (strings, pairs of integers; sorts_by_value in relations.hpp), and where another
//   way could show as another order of equivalent elements, under stricter rules
//   (observable_split_rules), which no shuffled input of distinct keys is likely to meet;
//   exact_split_rules never fire (isort_exact).
// Here too, for the same values: the partitions that the pivots around a range settle without a
// scan (settle_by_bounds), a run of equal values at a time. The loop that asks all of this is
// isort_blocks_loop (loop.hpp).
#ifndef HQS_DETAIL_SHAPES_HPP
#define HQS_DETAIL_SHAPES_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/scan.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <ranges>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Values that any correct sort puts into one arrangement, given that floating point holds no NaN
// and no zeros of both signs (unmixed_floating_point checks that).
template <typename T>
concept sorts_to_one_arrangement =
    std::integral<T> || std::floating_point<T> || std::is_enum_v<T> || std::is_pointer_v<T>;

// When a range counts as badly split, and how many bad splits its chain of ranges may take.
struct split_rules {
    // A split is bad when its smaller side holds less than a sixteenth of the range. With the first
    // element as pivot that is one partition in eight on shuffled input, and on no chain of ranges
    // from the whole down to a leaf did as many as log2(n) come together (at most 21, against a
    // budget of 24, in 400 simulated sorts of 10^7; see observable_split_rules): so the chain's
    // budget is log2(n) bad splits, after which it is finished another way, where nobody can tell.
    // Each bad split costs at most one pass over its range, so that bounds the waste.
    static constexpr std::ptrdiff_t bad_divisor = 16;
    static constexpr int budget(std::ptrdiff_t size)
    {
        return static_cast<int>(std::bit_width(static_cast<std::size_t>(size)));
    }
    // Two partitions in a row that split off almost nothing (at most a 1024th of a range of at
    // least 1024 elements) are the shape of the input rather than chance: on shuffled input their
    // odds are about (2/1024)^2 a partition, while input in order with a few values out of place
    // shows it at once.
    static constexpr std::ptrdiff_t little_min = 1024;
    static constexpr std::ptrdiff_t little_divisor = 1024;
    static constexpr int little_in_a_row = 2;
    // Once finished another way, pivots are medians, and log2(n) bad splits of an eighth are
    // allowed before heapsort, as in pdqsort.
    static constexpr std::ptrdiff_t bad_divisor_otherwise = 8;
    static constexpr int budget_otherwise(std::ptrdiff_t size)
    {
        return static_cast<int>(std::bit_width(static_cast<std::size_t>(size)));
    }
    static constexpr bool starts_otherwise = false;
    // Whether the rules may finish a range other than by the documented partitions at all (here: a
    // rest in reverse reversed on the block path).
    static constexpr bool departs = true;
    // Told the size of each range about to be partitioned: rules of the tests' own count the work.
    static constexpr void partitioned(std::ptrdiff_t /*size*/) {}
};

// The split rules where another way of sorting could show, as another order of equivalent
// elements (class types, records by a key, any other comparator, floating point with NaN or zeros
// of both signs): they must let no shuffled input of distinct keys depart, and still catch every
// input that the documented partitions make quadratic. The odds on shuffled input, from the sizes
// alone (a first-element pivot of a shuffled range has a uniform rank and leaves both sides
// shuffled), simulated over 40000 sorts of 10^5 elements, 4000 of 10^6 and 400 of 10^7: the most
// bad splits on any chain of one sort peaked at 8, 11 and 14 and reached 18, 19 and 21, each one
// more about 0.3 times as often as the one before. Twice log2(n) bad splits, 54 at 10^8, lie about
// 37 past the peak there (about 17): odds near 0.3^37, 10^-19. A partition that splits off at most
// a 1024th comes one in 512 on shuffled input; two in a row came somewhere in 0.1 % of the sorts of
// 10^5, 0.8 % of 10^6 and 14 % of 10^7, about half at 10^8, and each one more in a row is 512 times
// rarer, so six in a row have odds of about 512^-4, 10^-11, at 10^8. Each bad split costs at most
// one pass over its range, so the larger budget still bounds the sort by n log n.
struct observable_split_rules : split_rules {
    static constexpr int budget(std::ptrdiff_t size) { return 2 * split_rules::budget(size); }
    static constexpr int little_in_a_row = 6;
};

// The split rules that never fire: the documented partitions on every input (isort_exact).
struct exact_split_rules : split_rules {
    static constexpr int budget(std::ptrdiff_t /*size*/) { return std::numeric_limits<int>::max(); }
    static constexpr int little_in_a_row = std::numeric_limits<int>::max();
    static constexpr bool departs = false;
};

// What a chain of ranges has met so far; each partition hands it on to both of its sides.
struct split_history {
    int bad_allowed = 0;      // bad splits still allowed before the next way of sorting
    int little_in_a_row = 0;  // the partitions just before this range that split off almost nothing
    bool otherwise = false;   // finished another way: median pivots, heapsort at the end
    bool mixed = false;       // floating point with NaN or zeros of both signs: off the block path
    bool bounded = false;     // the element just before the range is a pivot no greater than any in it
};

// The history of the side above a partition's pivot, which bounds it from below; the side below
// keeps the bound of the range, if it had one.
constexpr split_history above_pivot(split_history history)
{
    history.bounded = true;
    return history;
}

// Whether x and y are the same value: for floating point, the same bits (-0.0 == +0.0, yet they
// differ, and so would any sort that swapped them).
template <typename T>
constexpr bool same_value(T x, T y)
{
    if constexpr (std::floating_point<T>) {
        using bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        return std::bit_cast<bits>(x) == std::bit_cast<bits>(y);
    } else {
        return x == y;
    }
}

// The first value in [first, last) of scalars that is less than the one before it by the scans'
// x >= y, or last: the end of the run in order at the front.
template <typename T>
constexpr T* end_of_order(T* first, T* last)
{
    return std::is_sorted_until(first, last, [](T next, T before) { return !(next >= before); });
}

// Whether the documented sort would move nothing in [first, last): no element is less than one
// before it, by the scans' x >= y. The built-in >= is false for NaN, so a range with NaN never
// passes, whichever relations the sort uses, and without NaN both relations agree and order the
// values transitively: every element is then >= all before it, so no scan stops and no insertion
// moves.
template <typename T>
constexpr bool values_in_order(T* first, T* last)
{
    return detail::end_of_order(first, last) == last;
}

// Whether [first, last) runs down, each value below the one before it or the same value, so that
// reversing it sorts it into the one arrangement. NaN is below nothing, so a range with NaN passes
// only if it is all one NaN, which reversing leaves as it is; zeros of both signs would stand next
// to each other, and do not pass.
template <typename T>
constexpr bool values_in_reverse(const T* first, const T* last)
{
    return std::is_sorted_until(first, last, [](T next, T before) {
               return !(before > next || detail::same_value(before, next));
           }) == last;
}

// Whether floating point in [first, last) holds no NaN and no zeros of both signs, so that every
// correct sort of it gives one arrangement. Other values always do.
template <typename T>
constexpr bool unmixed_values(const T* first, const T* last)
{
    if constexpr (std::floating_point<T>) {
        bool nan = false;
        bool negative_zero = false;
        bool positive_zero = false;
        for (const T* at = first; at != last; ++at) {
            const T x = *at;
            nan |= x != x;  // NOLINT(misc-redundant-expression): true for NaN alone, and constexpr
            negative_zero |= detail::same_value(x, -T{0});
            positive_zero |= detail::same_value(x, T{0});
        }
        return !nan && !(negative_zero && positive_zero);
    } else {
        return true;
    }
}

// std::reverse, but with the standard swap itself: the algorithms that look for a swap of the
// caller's by argument-dependent lookup (std::reverse, std::iter_swap, and std::ranges' algorithms
// through std::projected, up to C++23) look into the classes that a pointer's pointee type names.
template <typename T>
constexpr void reverse_values(T* first, T* last)
{
    while (first < last - 1) {
        --last;
        std::swap(*first, *last);
        ++first;
    }
}

// The place of the median of *a, *b and *c.
template <typename T>
constexpr T* median_of_three(T* a, T* b, T* c)
{
    if (*a < *b) {
        return *b < *c ? b : (*a < *c ? c : a);
    }
    return *a < *c ? a : (*b < *c ? c : b);
}

// Where the medians take their nine samples of a range of `size` elements, at least 128: one at a
// pseudo-random place in each ninth of it (splitmix64), drawn from the size alone, so that a range
// gives the same samples on every path and thread. Samples at fixed fractions of the range alias
// with periodic input: on 16 ascending runs, every eighth of the range starts a run, and a median
// of samples there is the least value, which splits off nothing.
constexpr std::array<std::ptrdiff_t, 9> median_samples(std::ptrdiff_t size)
{
    std::array<std::ptrdiff_t, 9> offsets{};
    const auto width = static_cast<std::uint64_t>(size / 9);
    auto state = static_cast<std::uint64_t>(size);
    std::uint64_t start = 0;
    for (std::ptrdiff_t& offset : offsets) {
        state += 0x9e3779b97f4a7c15U;
        std::uint64_t z = state;
        z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
        z ^= z >> 31U;
        offset = static_cast<std::ptrdiff_t>(start + z % width);
        start += width;
    }
    return offsets;
}

// Moves a median of samples of [first, last), at least 32 elements, to the front: of three on short
// ranges, of three medians of three (Tukey's ninther) from 128 elements on.
template <typename T>
constexpr void median_to_front(T* first, T* last)
{
    const std::ptrdiff_t size = last - first;
    T* median = nullptr;
    if (size >= 128) {
        const auto at = detail::median_samples(size);
        median = detail::median_of_three(detail::median_of_three(first + at[0], first + at[1], first + at[2]),
                                         detail::median_of_three(first + at[3], first + at[4], first + at[5]),
                                         detail::median_of_three(first + at[6], first + at[7], first + at[8]));
    } else {
        median = detail::median_of_three(first, first + size / 2, last - 1);
    }
    std::swap(*first, *median);
}

// Moves each value of [from, last) down into the run in order [first, from), as insertion does.
template <typename T>
constexpr void insert_into_run(T* first, T* from, T* last)
{
    for (; from != last; ++from) {
        const T value = *from;
        T* const place = std::upper_bound(first, from, value);
        for (T* at = from; at != place; --at) {
            *at = at[-1];
        }
        *place = value;
    }
}

// At most this many values after a run in order are inserted into it: each takes about half a
// pass over the range, about what a partition costs.
inline constexpr std::ptrdiff_t insertions_after_run = 8;

// Finishes [first, last), whose values sort to one arrangement, where it is in order, in reverse
// order, in order but for its first value (input in order with its last value moved to the front),
// or in order but for a few values at its end; returns whether it did. Each test stops at the first
// value out of its order, so on other input they cost a few comparisons.
template <typename T>
constexpr bool finish_runs(T* first, T* last)
{
    T* const run_end = detail::end_of_order(first, last);
    if (run_end == last) {
        return true;
    }
    if (run_end == first + 1) {
        if (detail::values_in_reverse(first, last)) {
            detail::reverse_values(first, last);
            return true;
        }
        if (detail::values_in_order(first + 1, last)) {
            const T value = *first;
            T* const place = std::upper_bound(first + 1, last, value);
            for (T* at = first; at + 1 != place; ++at) {
                *at = at[1];
            }
            place[-1] = value;
            return true;
        }
        return false;
    }
    if (last - run_end <= insertions_after_run) {
        detail::insert_into_run(first, run_end, last);
        return true;
    }
    return false;
}

// Makes the partitions at the front of [first, last) that its neighbours settle without a scan, a
// run of them at once, and narrows the range to what is left; returns whether it settled any (the
// caller asks again until it does not). A range that a partition made lies between pivots: the
// element before it is at most all of it, and the one after at least all of it. So a first element
// equal to the one before is the range's least, and its partition moves nothing: the range goes on
// from the next element, and so on past the whole run of that value. A first element equal to the
// one after is the greatest, and its partition swaps it with the last element below it; the
// elements above that are all equal to it, so each of their partitions moves nothing either, and
// the range ends at the pivot. [begin, end) is the range the sort was called on, whose neighbours
// bound nothing. Floating point only where the range is known to hold neither NaN, which breaks the
// bounds, nor zeros of both signs (unmixed); in the other types equal values are identical.
template <typename Lanes, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr bool settle_by_bounds(T*& first, T*& last, T* begin, T* end,
                                                         [[maybe_unused]] bool unmixed)
{
    if (std::floating_point<T> && !unmixed) {
        return false;
    }
    // Within the bounds, the elements other than the bound's value are the misplaced ones against it.
    if (first != begin && *first == first[-1]) {
        first = detail::find_left_misplaced<Lanes, Rel>(first + 1, last, first[-1]);
        return true;
    }
    if (last != end && *first == *last) {
        T* const below = detail::find_last_right_misplaced<Lanes, Rel>(first, last, *last);
        std::swap(*first, *below);
        last = below;
        return true;
    }
    return false;
}

// Whether a chain of ranges that split badly goes on another way (see above): from now on,
// where the values sort to one arrangement. Floating point is looked at once, when the chain first
// asks; a range found mixed leaves the block path for the loop of any element type, under the rules
// where another way could show (sort_as_observable in loop.hpp).
template <typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr bool may_finish_otherwise(T* first, T* last, split_history& history)
{
    if (history.mixed) {
        return false;
    }
    history.mixed = !detail::unmixed_values(first, last);
    return !history.mixed;
}

// The history that both sides of a partition of a range of `size` elements go on with, where its
// smaller side holds `smaller`: one more bad split where the split was bad, one more in a row that
// split off almost nothing, or none.
template <typename Rules>
HQS_DETAIL_ALWAYS_INLINE constexpr split_history counted_history(std::ptrdiff_t size, std::ptrdiff_t smaller,
                                                                 const split_history& history)
{
    split_history next = history;
    next.little_in_a_row =
        size >= Rules::little_min && smaller <= size / Rules::little_divisor ? history.little_in_a_row + 1 : 0;
    if (smaller < size / (history.otherwise ? Rules::bad_divisor_otherwise : Rules::bad_divisor)) {
        --next.bad_allowed;
    }
    return next;
}

// Whether the split rules send a chain not yet finished another way that way from now on.
template <typename Rules>
HQS_DETAIL_ALWAYS_INLINE constexpr bool calls_for_otherwise(const split_history& history, const split_history& next)
{
    return !history.otherwise && (next.bad_allowed < 0 || next.little_in_a_row >= Rules::little_in_a_row);
}

template <typename Rules>
HQS_DETAIL_ALWAYS_INLINE constexpr void finish_otherwise(split_history& next, std::ptrdiff_t size)
{
    next.otherwise = true;
    next.bad_allowed = Rules::budget_otherwise(size);
}

// The history that both sides of a partition go on with where another way of sorting could show:
// counted as above, and the other way from now on where the split rules say so.
template <typename Rules>
HQS_DETAIL_ALWAYS_INLINE constexpr split_history history_after_split(std::ptrdiff_t size, std::ptrdiff_t smaller,
                                                                     const split_history& history)
{
    split_history next = detail::counted_history<Rules>(size, smaller, history);
    if (detail::calls_for_otherwise<Rules>(history, next)) {
        detail::finish_otherwise<Rules>(next, size);
    }
    return next;
}

// The history that both sides of a partition of [first, last) of scalars, which left its pivot at
// pivot, go on with: counted as above, and the other way from now on where the split rules say so
// and the values allow it (may_finish_otherwise).
template <typename Rules, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr split_history history_after(T* first, T* last, T* pivot,
                                                               const split_history& history)
{
    const std::ptrdiff_t size = last - first;
    split_history next = detail::counted_history<Rules>(size, std::min(pivot - first, last - (pivot + 1)), history);
    if constexpr (sorts_to_one_arrangement<T>) {
        if (detail::calls_for_otherwise<Rules>(history, next) && detail::may_finish_otherwise(first, last, next)) {
            detail::finish_otherwise<Rules>(next, size);
        }
    }
    return next;
}

// Whether a chain already finished the other way has spent its budget of bad splits, where isort
// heapsorts the range.
HQS_DETAIL_ALWAYS_INLINE constexpr bool budget_spent(const split_history& history, const split_history& next)
{
    return history.otherwise && next.bad_allowed < 0;
}

// The place of the median of the elements at a, b and c, by comp's x < y on their projections.
template <typename Iter, typename Comp, typename Proj>
constexpr Iter median_of_three_by(Iter a, Iter b, Iter c, Comp& comp, Proj& proj)
{
    if (detail::is_less(comp, proj, a, b)) {
        return detail::is_less(comp, proj, b, c) ? b : (detail::is_less(comp, proj, a, c) ? c : a);
    }
    return detail::is_less(comp, proj, a, c) ? a : (detail::is_less(comp, proj, b, c) ? c : b);
}

// median_to_front for any element type, by one swap (none where the median is first already).
template <typename Iter, typename Comp, typename Proj>
constexpr void median_to_front_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    using offset = std::iter_difference_t<Iter>;
    const offset size = last - first;
    Iter median = first;
    if (size >= offset{128}) {
        const auto samples = detail::median_samples(static_cast<std::ptrdiff_t>(size));
        const auto at = [&](std::size_t k) { return first + static_cast<offset>(samples[k]); };
        median = detail::median_of_three_by(detail::median_of_three_by(at(0), at(1), at(2), comp, proj),
                                            detail::median_of_three_by(at(3), at(4), at(5), comp, proj),
                                            detail::median_of_three_by(at(6), at(7), at(8), comp, proj), comp, proj);
    } else {
        median = detail::median_of_three_by(first, first + static_cast<offset>(size / 2), std::ranges::prev(last), comp,
                                            proj);
    }
    if (median != first) {
        std::ranges::iter_swap(first, median);
    }
}

// Moves the element at root of the heap [first, first + size) down to its place, by swaps.
template <typename Iter, typename Comp, typename Proj>
constexpr void sift_down_by_swaps(Iter first, std::iter_difference_t<Iter> size, std::iter_difference_t<Iter> root,
                                  Comp& comp, Proj& proj)
{
    using offset = std::iter_difference_t<Iter>;
    for (;;) {
        auto child = static_cast<offset>(root + root + 1);
        if (child >= size) {
            return;
        }
        if (child + 1 < size && detail::is_less(comp, proj, first + child, first + static_cast<offset>(child + 1))) {
            ++child;
        }
        if (!detail::is_less(comp, proj, first + root, first + child)) {
            return;
        }
        std::ranges::iter_swap(first + root, first + child);
        root = child;
    }
}

// Heapsort of [first, last) for any element type, by swaps alone and comp's x < y: n log n whatever
// the input, where a chain of ranges has spent its budget of bad splits.
template <typename Iter, typename Comp, typename Proj>
constexpr void heapsort_by_swaps(Iter first, Iter last, Comp& comp, Proj& proj)
{
    using offset = std::iter_difference_t<Iter>;
    const offset size = last - first;
    for (auto root = static_cast<offset>(size / 2); root > 0;) {
        --root;
        detail::sift_down_by_swaps(first, size, root, comp, proj);
    }
    for (offset end = size; end > 1;) {
        --end;
        std::ranges::iter_swap(first, first + end);
        detail::sift_down_by_swaps(first, end, offset{0}, comp, proj);
    }
}

// In a chain already finished another way (or where equal values are identical), where the element
// just before [first, last) is a pivot no greater than any element of the range (history.bounded)
// and the pivot at first is no greater than that one, the pivot is the range's least value: every
// element not greater than it is equivalent to it, and one pass of swaps sets them all down at the
// front, where they stay, as pdqsort does. Returns the end of them, or first where the pivot is
// greater than the bound. Without it, a range of a few distinct keys splits off little but the
// pivot at each partition, since the partition leaves elements equal to the pivot on both sides. A
// NaN bounds nothing: the partitions send other values to both sides of it.
template <typename Iter, typename Comp, typename Proj>
constexpr Iter settle_least_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    const Iter bound = std::ranges::prev(first);
    if (detail::projects_to_nan(proj, bound) || detail::is_less(comp, proj, bound, first)) {
        return first;
    }
    Iter low = std::ranges::next(first);
    Iter high = last;
    for (;;) {
        while (low < high && !detail::is_less(comp, proj, first, low)) {
            ++low;
        }
        while (low < high && detail::is_less(comp, proj, first, std::ranges::prev(high))) {
            --high;
        }
        if (!(low < high)) {
            return low;
        }
        --high;
        std::ranges::iter_swap(low, high);
        ++low;
    }
}

// The loops' step for settle_least_by, before a partition (after the median pivot is chosen, in a
// chain finished another way; from the first partition on where equal values are identical, as on
// the block path, since nobody can tell a settled run from the documented partitions' arrangement
// there): where it set down the least values of [first, last), first moves past them, and the pass
// counts as a partition that split them off (with an inconsistent order it could come again and
// again, and the budget bounds it); returns whether it did.
template <typename Rules, typename Iter, typename Comp, typename Proj>
constexpr bool settled_least_by(Iter& first, Iter last, split_history& history, Comp& comp, Proj& proj)
{
    if (!history.bounded || !(history.otherwise || sorts_by_value<Iter, Comp, Proj>)) {
        return false;
    }
    const Iter least_end = detail::settle_least_by(first, last, comp, proj);
    if (least_end == first) {
        return false;
    }
    const auto size = static_cast<std::ptrdiff_t>(last - first);
    const auto settled = static_cast<std::ptrdiff_t>(least_end - first);
    Rules::partitioned(size);
    const split_history next = detail::history_after_split<Rules>(size, std::min(settled, size - settled), history);
    if (detail::budget_spent(history, next)) {
        detail::heapsort_by_swaps(least_end, last, comp, proj);
        first = last;
    } else {
        first = least_end;
    }
    history = next;
    return true;
}

// Finishes [first, last), any element type, in a chain already finished another way, where it is
// in order (by x >= y, as rest_in_order asks), in order but for its first element (input in order
// with its last element moved to the front), which then moves up to its place by swaps, or runs
// down (each element less than the one before it), which one pass of swaps reverses; returns
// whether it did. Each test stops at the first element out of its order, so on other input it
// costs a few comparisons. Without it, such ranges would take median partitions all the way down.
template <typename Iter, typename Comp, typename Proj>
constexpr bool finish_runs_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    const auto in_order_from = [&](Iter from) {
        while (from < last && detail::is_greater_equal(comp, proj, from, std::ranges::prev(from))) {
            ++from;
        }
        return from;
    };
    const Iter second = std::ranges::next(first);
    if (const Iter end_of_order = in_order_from(second); end_of_order != second) {
        return end_of_order == last;
    }
    if (in_order_from(std::ranges::next(second)) == last) {
        for (Iter at = first, above = second; above < last && detail::is_less(comp, proj, above, at); ++above) {
            std::ranges::iter_swap(at, above);
            at = above;
        }
        return true;
    }
    Iter next = second;
    while (next < last && detail::is_less(comp, proj, next, std::ranges::prev(next))) {
        ++next;
    }
    if (next != last) {
        return false;
    }
    Iter low = first;
    Iter high = std::ranges::prev(last);
    while (low < high) {
        std::ranges::iter_swap(low, high);
        ++low;
        --high;
    }
    return true;
}

// The history that the sort of a whole range starts with.
template <typename Rules, typename T>
constexpr split_history first_history(T* first, T* last)
{
    split_history history{.bad_allowed = Rules::budget(last - first)};
    if constexpr (Rules::starts_otherwise && sorts_to_one_arrangement<T>) {
        if (detail::may_finish_otherwise(first, last, history)) {
            history.otherwise = true;
            history.bad_allowed = Rules::budget_otherwise(last - first);
        }
    }
    return history;
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_SHAPES_HPP
