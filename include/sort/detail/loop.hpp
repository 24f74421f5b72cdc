// SPDX-License-Identifier: MIT
// isort's loops, and the choice of a path for a call. Part of <sort/sort.hpp>; include that header
// instead.
//
// There are two loops, one shape: each partition is followed by a call on the smaller side and a
// loop on the larger one, so that the stack holds at most log2(n) frames, and ranges of at most
// insert_sort_cutoff elements go to a leaf; both follow the split rules of shapes.hpp, with a
// history per chain of ranges. isort_loop takes any element type, with a partition and a leaf as
// parameters: by comparisons (blocks.hpp) or by projected keys (records.hpp), and its other ways by
// swaps. isort_blocks_loop takes the contiguous scalars of the block path, with the settling of
// runs, and hands a chain of floating point with NaN or zeros of both signs to isort_loop where it
// would go another way. isort_range picks the path for a call, and isort_exact's rules; the vector
// paths go through dispatch.hpp's run_on_path, as jobs.
#ifndef HQS_DETAIL_LOOP_HPP
#define HQS_DETAIL_LOOP_HPP

#include <sort/detail/blocks.hpp>
#include <sort/detail/config.hpp>
#include <sort/detail/dispatch.hpp>
#include <sort/detail/insertion.hpp>
#include <sort/detail/network.hpp>
#include <sort/detail/precompiled.hpp>
#include <sort/detail/records.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/shapes.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <type_traits>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Whether the documented sort would move nothing in [first, last): no element is less than the one
// before it, by the right scan's x >= y. Where the order is consistent (x >= y is !(x < y), and
// transitive), every element is then >= all those before it, so each partition leaves its pivot
// where it stands, and insertion, which asks x < y, moves nothing. Floating-point keys are ordered
// so only without NaN, so a NaN stops the test; with an order that is not consistent, the sort's
// promise is only to end, stay inside the range and keep every element, which stopping keeps.
template <typename Iter, typename Comp, typename Proj>
constexpr bool rest_in_order(Iter first, Iter last, Comp& comp, Proj& proj)
{
    if (detail::projects_to_nan(proj, first)) {
        return false;
    }
    Iter before = first;
    for (Iter next = std::ranges::next(first); next < last; ++next) {
        if (detail::projects_to_nan(proj, next) || !detail::is_greater_equal(comp, proj, next, before)) {
            return false;
        }
        before = next;
    }
    return true;
}

// isort's loop on [first, last), for any element type: each partition (partition(first, last)) is
// followed by recurse on the smaller side, with the chain's history, ranges of at most
// insert_sort_cutoff elements go to partition.leaf, and a loop on the larger one, so the recursion
// is at most log2(n) deep. Where a partition leaves its pivot in front of a rest in order, nothing
// would move again, and the sort stops. A chain that the split rules Rules find badly split goes on
// with median pivots, and past its second budget is heapsorted, by swaps (shapes.hpp).
template <typename Rules, typename Iter, typename Comp, typename Proj, typename Partition, typename Recurse>
HQS_DETAIL_ALWAYS_INLINE constexpr void isort_loop(Iter first, Iter last, split_history history, Comp& comp, Proj& proj,
                                                   const Partition& partition, const Recurse& recurse)
{
    while (last - first > insert_sort_cutoff) {
        const auto size = static_cast<std::ptrdiff_t>(last - first);
        if (history.otherwise) {
            if (detail::finish_runs_by(first, last, comp, proj)) {
                return;
            }
            detail::median_to_front_by(first, last, comp, proj);
        }
        if (detail::settled_least_by<Rules>(first, last, history, comp, proj)) {
            continue;
        }
        Rules::partitioned(size);
        const Iter pivot = partition(first, last);
        const Iter after_pivot = std::ranges::next(pivot);
        if (pivot == first && detail::rest_in_order(after_pivot, last, comp, proj)) {
            return;
        }
        const auto below = static_cast<std::ptrdiff_t>(pivot - first);
        const auto above = static_cast<std::ptrdiff_t>(last - after_pivot);
        const split_history next = detail::history_after_split<Rules>(size, std::min(below, above), history);
        if (detail::budget_spent(history, next)) {
            detail::heapsort_by_swaps(first, last, comp, proj);
            return;
        }
        if (below < above) {
            recurse(first, pivot, next);
            first = after_pivot;
            history = detail::above_pivot(next);
        } else {
            recurse(after_pivot, last, detail::above_pivot(next));
            last = pivot;
            history = next;
        }
    }
    if (first < last) {
        partition.leaf(first, last);
    }
}

// The partition by comp's relations, a block at a time (partition_in_blocks_by), and insertion,
// which finds each place by binary search where comparisons are dear.
template <typename Comp, typename Proj>
struct partition_by_comparisons {
    Comp& comp;
    Proj& proj;
    template <typename Iter>
    HQS_DETAIL_ALWAYS_INLINE constexpr Iter operator()(Iter first, Iter last) const
    {
        return detail::partition_in_blocks_by(first, last, comp, proj);
    }
    template <typename Iter>
    HQS_DETAIL_ALWAYS_INLINE constexpr void leaf(Iter first, Iter last) const
    {
        if constexpr (dear_to_compare<Iter, Proj>) {
            detail::insert_sort_by_search(first, last, comp, proj);
        } else {
            detail::insert_sort_range(first, last, comp, proj);
        }
    }
};

// isort on [first, last) for any element type, continuing a chain of ranges from its history.
template <typename Rules, typename Iter, typename Comp, typename Proj>
constexpr void isort_by_swaps(Iter first, Iter last, const split_history& history, Comp& comp, Proj& proj)
{
    detail::isort_loop<Rules>(
        first, last, history, comp, proj, partition_by_comparisons<Comp, Proj>{comp, proj},
        [&](Iter f, Iter l, const split_history& h) { detail::isort_by_swaps<Rules>(f, l, h, comp, proj); });
}

// The history that the sort of a whole range of `size` elements starts with, where the arrangement
// is not the same whatever sorts it.
template <typename Rules>
constexpr split_history first_history_of(std::ptrdiff_t size)
{
    split_history history{.bad_allowed = Rules::budget(size)};
    if constexpr (Rules::starts_otherwise) {
        detail::finish_otherwise<Rules>(history, size);
    }
    return history;
}

// The comparator whose relations are Rel: the values' own in the default order, those derived
// from < under a name for it.
template <typename Rel>
struct comparator_for {
    using type = natural_order;
};
template <>
struct comparator_for<derived_relations> {
    using type = std::less<>;
};

// The history that the sides of a partition of `size` elements go on with, in a chain of scalars
// part of the sort of `whole` elements, counted under Rules, as it would stand under Observable: as
// many bad splits spent, and the other way from now on where Observable says so.
template <typename Rules, typename Observable>
constexpr split_history observable_history(split_history next, std::ptrdiff_t size, std::ptrdiff_t whole)
{
    next.mixed = false;
    next.bad_allowed += Observable::budget(whole) - Rules::budget(whole);
    if (detail::calls_for_otherwise<Observable>(split_history{}, next)) {
        detail::finish_otherwise<Observable>(next, size);
    }
    return next;
}

template <typename Rules, typename Iter, typename Comp, typename Proj>
constexpr void isort_from(Iter first, Iter last, const split_history& history, Comp& comp, Proj& proj);

// [first, last), floating point with NaN or zeros of both signs, whose chain the split rules would
// finish another way: another way would show there, so the chain goes on with history (see
// observable_history) as any element type's does, by comparisons, under Observable, as it would
// have from the start (the partitions and leaves up to here are the same on both paths).
template <typename Rel, typename Observable, typename T>
constexpr void sort_as_observable(T* first, T* last, const split_history& history)
{
    if (last - first > 1) {
        typename comparator_for<Rel>::type comp{};
        std::identity proj{};
        detail::isort_from<Observable>(first, last, history, comp, proj);
    }
}

// isort on [first, last), part of the sort of [begin, end), with the block partition. Each
// partition is followed by a call of recurse on the smaller side and a loop on the larger one, so
// the stack holds at most log2(n) frames. recurse goes back through the layer's entry
// (dispatch.hpp), so that every level runs with its scans inlined. history is what the chain of
// ranges above this one has met (shapes.hpp), under the split rules Rules.
template <typename Lanes, typename Rel, typename Rules, typename Observable, typename T, typename Recurse>
HQS_DETAIL_ALWAYS_INLINE constexpr void isort_blocks_loop(T* first, T* last, T* begin, T* end, split_history history,
                                                          Recurse recurse)
{
    static_assert(insert_sort_cutoff <= 32, "the leaf networks sort up to 32 values");
    while (last - first > insert_sort_cutoff) {
        if (detail::settle_by_bounds<Lanes, Rel>(first, last, begin, end, history.otherwise)) {
            continue;
        }
        if (history.otherwise) {
            if (detail::finish_runs(first, last)) {
                return;
            }
            detail::median_to_front(first, last);
        }
        Rules::partitioned(last - first);
        T* const pivot = detail::partition_blocks<partition_block, Lanes, Rel>(first, last);
        if (pivot == first && !history.otherwise) {
            // The rest lies above the pivot; in order, nothing would move again (shapes.hpp). In
            // reverse, it sorts to one arrangement whatever sorts it, and reversing is one.
            if (detail::values_in_order(first + 1, last)) {
                return;
            }
            if constexpr (sorts_to_one_arrangement<T> && Rules::departs) {
                if (detail::values_in_reverse(first + 1, last)) {
                    detail::reverse_values(first + 1, last);
                    return;
                }
            }
        }
        const split_history next = detail::history_after<Rules>(first, last, pivot, history);
        if (next.mixed) {
            const split_history observable =
                detail::observable_history<Rules, Observable>(next, last - first, end - begin);
            detail::sort_as_observable<Rel, Observable>(first, pivot, observable);
            detail::sort_as_observable<Rel, Observable>(pivot + 1, last, detail::above_pivot(observable));
            return;
        }
        if (detail::budget_spent(history, next)) {
            // Introsort's bound: whatever the values, n log n.
            std::make_heap(first, last);
            std::sort_heap(first, last);
            return;
        }
        const std::ptrdiff_t below = pivot - first;
        const std::ptrdiff_t above = last - (pivot + 1);
        if (below < above) {
            if (below > 1) {
                recurse(first, pivot, begin, end, next);
            }
            first = pivot + 1;
            history = detail::above_pivot(next);
        } else {
            if (above > 1) {
                recurse(pivot + 1, last, begin, end, detail::above_pivot(next));
            }
            last = pivot;
            history = next;
        }
    }
    if (last - first > 1) {
        detail::sort_block_leaf<Lanes>(first, last);
    }
}

// The sort of [first, last), part of the sort of [begin, end), continuing a chain of ranges from its
// history, as a job for any layer.
template <typename Rel, typename Rules, typename Observable, typename T>
struct isort_blocks_job {
    T* first;
    T* last;
    T* begin;
    T* end;
    split_history history;

    template <typename Lanes>
    HQS_DETAIL_ALWAYS_INLINE constexpr void run() const
    {
        detail::isort_blocks_loop<Lanes, Rel, Rules, Observable>(
            first, last, begin, end, history, [](T* f, T* l, T* b, T* e, split_history h) {
                target<Lanes>::run(isort_blocks_job{f, l, b, e, h});
            });
    }
};

// isort's loop on `path`, which must be available, on [first, last), part of the sort of
// [begin, end), continuing a chain of ranges from its history: the sort of a whole range, and
// where the parallel isort's task loop hands a range over, the rest of its sort, which is then
// exactly the sequential isort's.
template <typename Rel, typename Rules, typename Observable, typename T>
void isort_blocks_on_path(vector_path path, T* first, T* last, T* begin, T* end, split_history history)
{
    detail::run_on_path<lane_t<T>>(path, isort_blocks_job<Rel, Rules, Observable, T>{first, last, begin, end, history});
}

// isort on [first, last) with the block partition, on the path chosen for this process; Rules are
// the split rules (shapes.hpp), which tests change to take the other ways on short input.
template <typename Rel, typename Rules = split_rules, typename Observable = observable_split_rules, typename T>
constexpr void isort_blocks(T* first, T* last)
{
    const isort_blocks_job<Rel, Rules, Observable, T> job{first, last, first, last,
                                                          detail::first_history<Rules>(first, last)};
    if (job.history.mixed) {
        detail::sort_as_observable<Rel, Observable>(first, last, detail::first_history_of<Observable>(last - first));
    } else if (std::is_constant_evaluated()) {
        target<plain_lanes>::run(job);
    } else {
        detail::run_on_path<lane_t<T>>(detail::current_path(), job);
    }
}

// One partition of [first, last) with blocks of `block` elements, as a job.
template <int block, typename Rel, typename T>
struct partition_job {
    T* first;
    T* last;

    template <typename Lanes>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE T* run() const
    {
        return detail::partition_blocks<block, Lanes, Rel>(first, last);
    }
};

// One partition of [first, last) on `path`, which must be available (the parallel isort's, and the
// tests'); a type that the path's lanes do not take is scanned plainly.
template <int block, typename Rel, typename T>
T* partition_on_path(vector_path path, T* first, T* last)
{
    return detail::run_on_path<lane_t<T>>(path, partition_job<block, Rel, T>{first, last});
}

// One leaf, at most 32 elements, as a job.
template <typename T>
struct leaf_job {
    T* first;
    T* last;

    template <typename Lanes>
    HQS_DETAIL_ALWAYS_INLINE void run() const
    {
        detail::sort_block_leaf<Lanes>(first, last);
    }
};

// One leaf on `path`, which must be available (the tests'). SSE2 has no leaf operations of its
// own, so it sorts leaves with the plain networks.
template <typename T>
void sort_leaf_on_path(vector_path path, T* first, T* last)
{
    detail::run_on_path<lane_t<T>>(path, leaf_job<T>{first, last});
}

// isort on [first, last) by projected keys, continuing a chain of ranges from its history, as a job.
template <typename Rel, typename Rules, typename Iter, typename Comp, typename Proj>
struct isort_by_keys_job {
    Iter first;
    Iter last;
    split_history history;
    Comp& comp;
    Proj& proj;

    template <typename Lanes>
    HQS_DETAIL_ALWAYS_INLINE constexpr void run() const
    {
        detail::isort_loop<Rules>(first, last, history, comp, proj,
                                  partition_by_keys<Lanes, Rel, Comp, Proj>{comp, proj},
                                  [this](Iter f, Iter l, const split_history& h) {
                                      target<Lanes>::run(isort_by_keys_job{f, l, h, comp, proj});
                                  });
    }
};

// isort on [first, last) by projected keys, on the path chosen for this process.
template <typename Rel, typename Rules, typename Iter, typename Comp, typename Proj>
constexpr void isort_by_keys(Iter first, Iter last, const split_history& history, Comp& comp, Proj& proj)
{
    const isort_by_keys_job<Rel, Rules, Iter, Comp, Proj> job{first, last, history, comp, proj};
    if (std::is_constant_evaluated()) {
        target<plain_lanes>::run(job);
    } else {
        detail::run_on_path<lane_t<key_t<Iter, Proj>>>(detail::current_path(), job);
    }
}

// isort on [first, last), for any element type but the block path's scalars, continuing a chain of
// ranges from its history under the split rules Rules: by projected keys or by comparisons.
template <typename Rules, typename Iter, typename Comp, typename Proj>
constexpr void isort_from(Iter first, Iter last, const split_history& history, Comp& comp, Proj& proj)
{
    if constexpr (vector_keys<Iter, Comp, Proj>) {
        detail::isort_by_keys<relations_of<Comp>, Rules>(first, last, history, comp, proj);
    } else {
        detail::isort_by_swaps<Rules>(first, last, history, comp, proj);
    }
}

// The mirror image of x: a value that stands to the other images as x stands to the other values
// under >, as they would under <, and whose image is x. For integers ~x, for floating point -x
// (the sign bit, NaN and zeros included: -x < -y exactly where x > y, and both are false with NaN),
// for a scoped enumeration its underlying value's image.
template <typename T>
constexpr T mirrored_value(T x)
{
    if constexpr (std::same_as<T, bool>) {
        return !x;
    } else if constexpr (std::integral<T>) {
        return static_cast<T>(~x);
    } else if constexpr (std::floating_point<T>) {
        return -x;
    } else {
        using underlying = std::underlying_type_t<T>;
        return static_cast<T>(detail::mirrored_value(static_cast<underlying>(x)));
    }
}

// In groups of a fixed size, which compilers turn into vector code at -O2 as well.
template <typename T>
constexpr void mirror_values(T* first, T* last)
{
    constexpr std::ptrdiff_t group = 64 / sizeof(T);
    for (; last - first >= group; first += group) {
        for (std::ptrdiff_t i = 0; i < group; ++i) {
            first[i] = detail::mirrored_value(first[i]);
        }
    }
    for (; first != last; ++first) {
        *first = detail::mirrored_value(*first);
    }
}

// The split rules for a call that takes isort_loop from the start: Rules where the values sort to
// one arrangement whatever sorts them and nobody can watch them sorted, Observable elsewhere.
template <typename Rules, typename Observable, typename Iter, typename Comp, typename Proj>
using rules_for = std::conditional_t<sorts_by_value<Iter, Comp, Proj>, Rules, Observable>;

// isort on [first, last), which holds at least one element, under the split rules Rules where the
// arrangement is the same whatever sorts the range (the block path's scalars), and Observable where
// another way of sorting could show (shapes.hpp; tests change them to take the other ways on short
// input, and isort_exact to keep the documented partitions).
template <typename Rules = split_rules, typename Observable = observable_split_rules, typename Iter, typename Comp,
          typename Proj>
constexpr void isort_range(Iter first, Iter last, Comp& comp, Proj& proj)
{
    // Input already in order (as after the first partition, were it made) is left at once: the
    // test stops at the first element out of order, so on other input it costs a comparison or two.
    if constexpr (block_sortable<Iter, Comp, Proj>) {
        using relations = relations_of<Comp>;
        const auto values = std::to_address(first);
        const auto end = values + static_cast<std::ptrdiff_t>(last - first);
        if (!detail::values_in_order(values, end)) {
            detail::isort_blocks<relations, Rules, Observable>(values, end);
        }
    } else if constexpr (mirror_sortable<Iter, Comp, Proj>) {
        // The images under a name for < meet the partitions, swaps and leaves that the values meet
        // under >, all the way, so their sort is the values' sort, turned back.
        const auto values = std::to_address(first);
        const auto end = values + static_cast<std::ptrdiff_t>(last - first);
        // Images in order, as values_in_order would find them: values that never rise.
        if (std::is_sorted(values, end, [](auto next, auto before) { return !(next <= before); })) {
            return;
        }
        detail::mirror_values(values, end);
        detail::isort_blocks<relations_of<std::less<>>, Rules, Observable>(values, end);
        detail::mirror_values(values, end);
    } else if (!detail::rest_in_order(first, last, comp, proj)) {
        using rules = rules_for<Rules, Observable, Iter, Comp, Proj>;
        detail::isort_from<rules>(
            first, last, detail::first_history_of<rules>(static_cast<std::ptrdiff_t>(last - first)), comp, proj);
    }
}

// The public forms end here, with comp and proj by reference, so that no form copies them: a
// comparator or projection with state is the caller's one object throughout. A sentinel that
// cannot be subtracted from an iterator is first turned into one by stepping from first.
template <typename Iter, typename Sent, typename Comp, typename Proj>
constexpr void insert_sort_between(Iter first, Sent last, Comp& comp, Proj& proj)
{
    const Iter end = std::ranges::next(first, last);
    if (first < end) {
        detail::insert_sort_range(first, end, comp, proj);
    }
}

template <typename Rules = split_rules, typename Observable = observable_split_rules, typename Iter, typename Sent,
          typename Comp, typename Proj>
constexpr void isort_between(Iter first, Sent last, Comp& comp, Proj& proj)
{
    const Iter end = std::ranges::next(first, last);
    if (first < end) {
        if constexpr (precompiled_call<Rules, Observable, Iter, Comp, Proj>) {
            if (!std::is_constant_evaluated()) {
                const auto values = std::to_address(first);
                detail::run_precompiled<Rules, Comp>(values, values + (end - first));
                return;
            }
        }
        detail::isort_range<Rules, Observable>(first, end, comp, proj);
    }
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_LOOP_HPP
