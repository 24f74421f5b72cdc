// SPDX-License-Identifier: MIT
// isort's quicksort loop, written once, and the strategies that supply its steps. Part of
// <sort/sort.hpp>; include that header instead.
//
// quicksort_loop takes each range through the same steps, in this order: the fallback's
// steps where the chain has fallen back (finish runs, median pivot); settle runs equal to a bound;
// partition; stop where the pivot stayed in front of a rest that is finished; the history after
// the split (split_rules.hpp), where a chain that turns strict goes on by comparisons and one that
// has spent its fallback budget is heapsorted; recurse on one side and loop on the other, of the
// sides that hold a place the call wants sorted (every place for isort; iselect's and
// ipartial_sort's fewer); a leaf at the end. A strategy supplies each step:
// - by_values: contiguous scalars on the block path, with a vector layer (Layer), and where nobody
//   can tell how the elements move (moves_unseen), the layer's compress partition (compress.hpp);
// - by_comparisons: any element type, through comp and proj, with the block partition by comp's
//   relations, or by projected keys (records.hpp);
// - and in <sort/parallel.hpp>, the same two whose recursion is a task (parallel/tasks.hpp).
// choice.hpp says which path a call takes; the entries are isort_range and isort_places at the end
// of this file.
//
// Words of this library's own:
// - chain: the ranges from the whole range down to a leaf, each a side of the one before.
// - left-misplaced, right-misplaced: the elements at which the scan from the left, or from the
//   right, stops (scan.hpp): !(x <= pivot), and !(x >= pivot).
// - hole: the pivot's slot, which walks from one misplaced element to the next as they move
//   (blocks.hpp).
// - stream: a register's worth of misplaced elements gathered in order, the vector form of the
//   hole's walk (streams.hpp).
#ifndef HQS_DETAIL_LOOP_HPP
#define HQS_DETAIL_LOOP_HPP

#include <sort/detail/blocks.hpp>
#include <sort/detail/choice.hpp>
#include <sort/detail/compress.hpp>
#include <sort/detail/config.hpp>
#include <sort/detail/dispatch.hpp>
#include <sort/detail/insertion.hpp>
#include <sort/detail/network.hpp>
#include <sort/detail/precompiled.hpp>
#include <sort/detail/records.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/runs.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/shapes.hpp>
#include <sort/detail/split_rules.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <type_traits>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Whether the documented sort would move nothing in [first, last): no element is less than the one
// before it, by the right scan's x >= y. Where the order is consistent, every element is then >= all
// those before it, so each partition leaves its pivot where it stands, and insertion moves nothing.
// A NaN key stops the test, since floating point is ordered only without NaN.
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

// The places whose elements a loop must leave where the sorted range would hold them: every place
// (isort), or those in [lo, hi) (iselect's nth, ipartial_sort's front). A side of a partition that
// holds none of them is left as the partition leaves it, which makes the loop Hoare's selection
// (FIND) where one place is wanted, as vqsort's Recurse is in its select mode.
struct every_place {
    template <typename Iter>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr bool wants(Iter /*first*/, Iter /*last*/)
    {
        return true;
    }
};

template <typename Iter>
struct places_between {
    Iter lo;
    Iter hi;
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool wants(Iter first, Iter last) const
    {
        return first < hi && lo < last;
    }
};

// The same places, counted from `values` where they were counted from `first`.
template <typename Iter, typename T>
constexpr every_place places_from(every_place goal, Iter /*first*/, T* /*values*/)
{
    return goal;
}
template <typename Iter, typename T>
constexpr places_between<T*> places_from(places_between<Iter> goal, Iter first, T* values)
{
    return {values + (goal.lo - first), values + (goal.hi - first)};
}

// isort's loop on [first, last), continuing a chain from its history, with the steps of `step`,
// which leaves in place the places that step.goal wants.
template <typename Strategy, typename Iter>
HQS_DETAIL_ALWAYS_INLINE constexpr void quicksort_loop(const Strategy& step, Iter first, Iter last,
                                                       split_history history)
{
    using rules = typename Strategy::rules;
    while (step.goal.wants(first, last) && last - first > step.leaf_size()) {
        if (step.stopped()) {
            return;
        }
        const auto size = static_cast<std::ptrdiff_t>(last - first);
        if (history.fallback) {
            if (step.finish_runs(first, last)) {
                return;
            }
            step.median_to_front(first, last);
        }
        if (step.settle(first, last, history)) {
            continue;
        }
        rules::partitioned(size);
        const Iter pivot = step.partition(first, last);
        if (step.stopped()) {
            return;
        }
        HQS_DETAIL_ASSERT(first <= pivot && pivot < last);
        // Nothing would move again where the rest lies above the pivot in order (shapes.hpp).
        if (pivot == first && step.finish_rest(first, last, history)) {
            return;
        }
        const Iter after_pivot = std::ranges::next(pivot);
        const auto below = static_cast<std::ptrdiff_t>(pivot - first);
        const auto above = static_cast<std::ptrdiff_t>(last - after_pivot);
        const split_history next = detail::history_after_split<rules>(size, std::min(below, above), history,
                                                                      [&] { return step.can_fall_back(first, last); });
        if (next.strict && !history.strict) {
            step.go_on_strictly(first, pivot, last, next);
            return;
        }
        if (detail::budget_spent<rules>(history, next)) {
            step.heapsort(first, pivot, last, next);
            return;
        }
        const bool take_below = below > 1 && step.goal.wants(first, pivot);
        const bool take_above = above > 1 && step.goal.wants(after_pivot, last);
        if (take_below && take_above) {
            if (Strategy::recurse_on_smaller && below < above) {
                step.recurse(first, pivot, next);
                first = after_pivot;
                history = detail::above_pivot(next);
            } else {
                step.recurse(after_pivot, last, detail::above_pivot(next));
                last = pivot;
                history = next;
            }
        } else if (take_below) {
            last = pivot;
            history = next;
        } else if (take_above) {
            first = after_pivot;
            history = detail::above_pivot(next);
        } else {
            return;
        }
    }
    if (last - first > 1 && step.goal.wants(first, last)) {
        step.leaf(first, last, history);
    }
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

template <typename Rules, typename Iter, typename Comp, typename Proj, typename Goal = every_place>
constexpr void sort_chain(Iter first, Iter last, const split_history& history, Comp& comp, Proj& proj, Goal goal = {});

// The partition by comp's relations, a block at a time, and leaves by insertion, which finds each
// place by binary search where comparisons are dear.
template <typename Comp, typename Proj>
struct partition_by_comparisons {
    Comp& comp;
    Proj& proj;
    template <typename Iter>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr Iter operator()(Iter first, Iter last) const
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

// The steps by comparisons, for any element type: Kernel partitions and sorts the leaves (by
// comparisons, or by projected keys), Recurse(first, last, history) sorts a side.
template <typename Rules, typename Iter, typename Comp, typename Proj, typename Kernel, typename Recurse, typename Goal>
struct by_comparisons {
    using rules = Rules;
    Comp& comp;
    Proj& proj;
    Kernel kernel;
    Recurse recurse_side;
    Goal goal;

    // Recursing on the smaller side bounds the stack by log2(n) frames.
    static constexpr bool recurse_on_smaller = true;
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr std::ptrdiff_t leaf_size() { return insert_sort_cutoff; }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr bool stopped() { return false; }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool finish_runs(Iter first, Iter last) const
    {
        return detail::finish_runs_by(first, last, comp, proj);
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr void median_to_front(Iter first, Iter last) const
    {
        detail::median_to_front_by(first, last, comp, proj);
    }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool settle(Iter& first, Iter last, split_history& history) const
    {
        return detail::settle_left_by<Rules, sorts_by_value<Iter, Comp, Proj>>(first, last, history, comp, proj);
    }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr Iter partition(Iter first, Iter last) const
    {
        return kernel(first, last);
    }
    // The rest is finished where it is in order; it is not reversed, since by comparisons that
    // would show.
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool finish_rest(Iter first, Iter last,
                                                                      const split_history& /*history*/) const
    {
        return detail::rest_in_order(std::ranges::next(first), last, comp, proj);
    }
    // The rules' strictness was chosen for the whole chain at its start.
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr bool can_fall_back(Iter /*first*/, Iter /*last*/)
    {
        return true;
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr void go_on_strictly(Iter first, Iter pivot, Iter last,
                                                           const split_history& next) const
    {
        recurse_side(first, pivot, next);
        recurse_side(std::ranges::next(pivot), last, detail::above_pivot(next));
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr void heapsort(Iter first, Iter /*pivot*/, Iter last,
                                                     const split_history& /*next*/) const
    {
        detail::heapsort_by_swaps(first, last, comp, proj);
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr void recurse(Iter first, Iter last, const split_history& history) const
    {
        recurse_side(first, last, history);
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr void leaf(Iter first, Iter last, const split_history& /*history*/) const
    {
        kernel.leaf(first, last);
    }
};

// The steps by comparisons where no vector layer takes part.
template <typename Rules, typename Iter, typename Comp, typename Proj, typename Goal>
constexpr void sort_by_comparisons(Iter first, Iter last, const split_history& history, Comp& comp, Proj& proj,
                                   Goal goal)
{
    const auto recurse = [&](Iter f, Iter l, const split_history& h) {
        detail::sort_by_comparisons<Rules>(f, l, h, comp, proj, goal);
    };
    const by_comparisons<Rules, Iter, Comp, Proj, partition_by_comparisons<Comp, Proj>, decltype(recurse), Goal> step{
        comp, proj, {comp, proj}, recurse, goal};
    detail::quicksort_loop(step, first, last, history);
}

// The sort of records by projected keys, continuing a chain from its history, on a layer.
template <typename Rel, typename Rules, typename Iter, typename Comp, typename Proj, typename Goal>
struct keys_kernel {
    template <typename Layer>
    HQS_DETAIL_ALWAYS_INLINE static constexpr void run(Iter first, Iter last, split_history history, Comp& comp,
                                                       Proj& proj, Goal goal)
    {
        // Each recursion goes back through the layer's entry, so that every level runs on its set.
        const auto recurse = [&](Iter f, Iter l, const split_history& h) {
            target<Layer>::run(layer_job<void, keys_kernel, Iter, Iter, split_history, Comp&, Proj&, Goal>{
                {f, l, h, comp, proj, goal}});
        };
        const by_comparisons<Rules, Iter, Comp, Proj, partition_by_keys<Layer, Rel, Comp, Proj>, decltype(recurse),
                             Goal>
            step{comp, proj, {comp, proj}, recurse, goal};
        detail::quicksort_loop(step, first, last, history);
    }
};

// isort on [first, last), for any element type but the block path's values, continuing a chain
// from its history: by projected keys or by comparisons.
template <typename Rules, typename Iter, typename Comp, typename Proj, typename Goal>
constexpr void sort_chain(Iter first, Iter last, const split_history& history, Comp& comp, Proj& proj, Goal goal)
{
    if constexpr (vector_keys<Iter, Comp, Proj>) {
        using kernel = keys_kernel<relations_of<Comp>, Rules, Iter, Comp, Proj, Goal>;
        const layer_job<void, kernel, Iter, Iter, split_history, Comp&, Proj&, Goal> job{
            {first, last, history, comp, proj, goal}};
        if (std::is_constant_evaluated()) {
            target<plain_layer>::run(job);
        } else {
            detail::run_on_path<lane_t<key_t<Iter, Proj>>>(detail::current_path(), job);
        }
    } else {
        detail::sort_by_comparisons<Rules>(first, last, history, comp, proj, goal);
    }
}

// [first, last) of values, part of a chain that has turned strict (floating point with NaN or zeros
// of both signs, where the fallback would show): it goes on by comparisons, with the same relations.
template <typename Rel, typename Rules, typename T, typename Goal>
constexpr void sort_values_strictly(T* first, T* last, const split_history& history, Goal goal)
{
    if (last - first > 1) {
        typename comparator_for<Rel>::type comp{};
        std::identity proj{};
        detail::sort_chain<Rules>(first, last, history, comp, proj, goal);
    }
}

template <typename Rel, typename Rules, typename T, typename Goal = every_place, bool moves_unseen = false>
struct values_kernel;

// The stream partition (streams.hpp) on a layer.
template <typename Rel>
struct stream_partition_kernel {
    template <typename Layer, typename T>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static T* run(T* first, T* last)
    {
        return detail::partition_in_streams<Layer, Rel>(first, last);
    }
};

// How the loop's partitions run the stream partition: through the layer's entry, so that its
// registers and lists stay out of the frame that recurses (without optimisation, every one of them
// would stay on the stack at every level).
struct streams_through_entry {
    template <typename Layer, typename Rel, typename T>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static T* partition(T* first, T* last)
    {
        return target<Layer>::run(layer_job<T*, stream_partition_kernel<Rel>, T*, T*>{{first, last}});
    }
};

template <typename Layer, typename L>
concept wide_leaves_of = requires
{
    requires Layer::template sorts_wide_leaves<L>;
};

// The compress partition (compress.hpp) on a layer, run through its entry as the streams are.
template <typename Rel>
struct compress_partition_kernel {
    template <typename Layer, typename T>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static T* run(T* first, T* last)
    {
        return detail::partition_by_compress<Layer, Rel>(first, last);
    }
};

// The partition of the loop on values: where nobody can tell how the elements move (moves_unseen)
// and the layer compresses values of T, by compress-stores, else the documented block partition.
// Both leave the pivot, *first, where every value before it is below it and none after it is.
template <typename Layer, typename Rel, bool moves_unseen, typename T>
HQS_DETAIL_ALWAYS_INLINE constexpr T* partition_values(T* first, T* last)
{
    if constexpr (moves_unseen && compresses_values_of<Layer, lane_t<T>>) {
        if (last - first >= compress_partition_least<Layer, lane_t<T>>) {
            return target<Layer>::run(layer_job<T*, compress_partition_kernel<Rel>, T*, T*>{{first, last}});
        }
    }
    return detail::partition_blocks<partition_block, Layer, Rel, streams_through_entry>(first, last);
}

// A wide leaf, at most `most` values that sort to one arrangement, in a layer's registers.
template <int most>
struct wide_leaf_kernel {
    template <typename Layer, typename T>
    HQS_DETAIL_ALWAYS_INLINE static void run(T* first, T* last)
    {
        // Floating point here holds no NaN and not both zeros, which is all the registers ask, so
        // they do not look for them.
        HQS_DETAIL_ASSERT(detail::has_one_arrangement(first, last));
        [[maybe_unused]] const bool sorted = detail::sort_leaf_in_registers<Layer, most, true>(first, last);
        HQS_DETAIL_ASSERT(sorted);
    }
};

// The steps on values: contiguous scalars of the block path, compared with the built-in operators
// under the relations Rel, with the scans of Layer. [begin, end) is the range the sort was called
// on, whose ends bound nothing. moves_unseen: the rules may fall back, every place is wanted and
// the values sort to one arrangement (floating point found without NaN and zeros of both signs), so
// that nobody can tell how the elements move, and the partition need not be the documented one.
template <typename Layer, typename Rel, typename Rules, typename T, typename Goal = every_place,
          bool moves_unseen = false>
struct by_values {
    using rules = Rules;
    T* begin;
    T* end;
    Goal goal;

    // Where nobody can tell how they move, leaves of up to eight of the layer's registers are each
    // sorted whole by a network in them: 128 values of 4 bytes, which the compress partition takes
    // from 129 on, or 64 of 8.
    static constexpr bool wide_leaves = moves_unseen && wide_leaves_of<Layer, lane_t<T>>;
    static constexpr std::ptrdiff_t wide_leaf_size = [] {
        if constexpr (wide_leaves) {
            return std::ptrdiff_t{8} * Layer::template leaf_lanes<lane_t<T>>;
        } else {
            return std::ptrdiff_t{insert_sort_cutoff};
        }
    }();

    static constexpr bool recurse_on_smaller = true;
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr std::ptrdiff_t leaf_size() { return wide_leaf_size; }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr bool stopped() { return false; }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr bool finish_runs(T* first, T* last)
    {
        return detail::finish_runs(first, last);
    }
    HQS_DETAIL_ALWAYS_INLINE static constexpr void median_to_front(T* first, T* last)
    {
        // The built-in <, which is all that a median asks of values (std::less<> is the same on them).
        std::less<> less;
        std::identity proj;
        detail::median_to_front_by(first, last, less, proj);
    }
    // Runs equal to a bound settle without a partition; floating point only once the fallback has
    // found that it sorts to one arrangement.
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE constexpr bool settle(T*& first, T*& last, split_history& history) const
    {
        return detail::settle_values<Layer, Rel, Rules>(first, last, begin, end, history);
    }
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr T* partition(T* first, T* last)
    {
        return detail::partition_values<Layer, Rel, moves_unseen>(first, last);
    }
    // In the fallback, finish_runs has looked already. A rest that runs down sorts to one
    // arrangement whatever sorts it, and reversing is one.
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr bool finish_rest(T* first, T* last,
                                                                             const split_history& history)
    {
        if (history.fallback) {
            return false;
        }
        if (detail::values_in_order(first + 1, last)) {
            return true;
        }
        if (Rules::may_fall_back && detail::values_in_reverse(first + 1, last)) {
            detail::reverse_values(first + 1, last);
            return true;
        }
        return false;
    }
    // Floating point with NaN or zeros of both signs would show another way of sorting.
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static constexpr bool can_fall_back(T* first, T* last)
    {
        return detail::has_one_arrangement(first, last);
    }
    HQS_DETAIL_ALWAYS_INLINE constexpr void go_on_strictly(T* first, T* pivot, T* last, const split_history& next) const
    {
        detail::sort_values_strictly<Rel, Rules>(first, pivot, next, goal);
        detail::sort_values_strictly<Rel, Rules>(pivot + 1, last, detail::above_pivot(next), goal);
    }
    HQS_DETAIL_ALWAYS_INLINE static constexpr void heapsort(T* first, T* /*pivot*/, T* last,
                                                            const split_history& /*next*/)
    {
        std::make_heap(first, last);
        std::sort_heap(first, last);
    }
    // Through the layer's entry, so that every level runs with its scans inlined.
    HQS_DETAIL_ALWAYS_INLINE constexpr void recurse(T* first, T* last, const split_history& history) const
    {
        target<Layer>::run(
            layer_job<void, values_kernel<Rel, Rules, T, Goal, moves_unseen>, T*, T*, T*, T*, split_history, Goal>{
                {first, last, begin, end, history, goal}});
    }
    HQS_DETAIL_ALWAYS_INLINE static constexpr void leaf(T* first, T* last, const split_history& /*history*/)
    {
        if constexpr (wide_leaves) {
            // Through the layer's entry, as the partitions, so that the registers stay out of the
            // frame that recurses.
            target<Layer>::run(
                layer_job<void, wide_leaf_kernel<static_cast<int>(wide_leaf_size)>, T*, T*>{{first, last}});
        } else {
            detail::sort_block_leaf<Layer>(first, last);
        }
    }
};

// The sort of [first, last) of values, part of the sort of [begin, end), on a layer.
template <typename Rel, typename Rules, typename T, typename Goal, bool moves_unseen>
struct values_kernel {
    template <typename Layer>
    HQS_DETAIL_ALWAYS_INLINE static constexpr void run(T* first, T* last, T* begin, T* end, split_history history,
                                                       Goal goal = {})
    {
        detail::quicksort_loop(by_values<Layer, Rel, Rules, T, Goal, moves_unseen>{begin, end, goal}, first, last,
                               history);
    }
};

// Whether the layer that run_on_path takes for values of L on `path` has the wide leaves, which the
// compress partition goes with.
template <typename L>
struct wide_leaves_kernel {
    template <typename Layer>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static bool run()
    {
        return wide_leaves_of<Layer, L>;
    }
};

template <typename L>
bool wide_leaves_on_path(vector_path path)
{
    return detail::run_kernel_on_path<bool, wide_leaves_kernel<L>, L>(path);
}

// has_one_arrangement on a layer, a leaf register at a time where the layer has them for T.
struct one_arrangement_kernel {
    template <typename Layer, typename T>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static bool run(const T* first, const T* last)
    {
        using L = leaf_key_t<T>;
        if constexpr (std::floating_point<T> && Layer::template sorts_leaves<L>) {
            constexpr int lanes = Layer::template leaf_lanes<L>;
            typename Layer::floating_lanes found;
            leaf_register_t<Layer> r;
            for (; last - first >= lanes; first += lanes) {
                Layer::template load_leaf<L>(r, first, lanes);
                Layer::template find_nan_and_zeros<T>(r, lanes, found);
            }
            const auto rest = static_cast<int>(last - first);
            Layer::template load_leaf<L>(r, first, rest);
            Layer::template find_nan_and_zeros<T>(r, rest, found);
            return !found.nan && !(found.negative_zero && found.positive_zero);
        } else {
            return detail::has_one_arrangement(first, last);
        }
    }
};

// Whether nobody can tell how isort, under rules that may fall back, moves the values of [first,
// last): those that sort to one arrangement. Floating point takes one scan for NaN and zeros of both
// signs to know it, and only where the path's layer has the wide leaves for it.
template <typename T>
bool moves_unseen_in(const T* first, const T* last)
{
    if constexpr (std::floating_point<T>) {
        const vector_path path = detail::current_path();
        return detail::wide_leaves_on_path<lane_t<T>>(path) &&
               detail::run_kernel_on_path<bool, one_arrangement_kernel, lane_t<T>>(path, first, last);
    } else {
        return true;
    }
}

// The history that the sort of a whole range of values starts with.
template <typename Rules, typename T>
constexpr split_history start_values_history(T* first, T* last)
{
    return detail::start_history<Rules>(last - first, false, [=] { return detail::has_one_arrangement(first, last); });
}

// isort on [first, last) of values, on the path chosen for this process. Where the chain may fall
// back, a range made of a few runs is merged instead (runs.hpp; a selection's, of fewer): it sorts
// to one arrangement, so nobody can tell, and the look stops within a few dozen comparisons on
// shuffled input. The pieces between runs are shorter than the ranges that are looked at, so they
// are sorted here.
template <typename Rel, typename Rules, typename T, typename Goal = every_place>
constexpr void sort_values(T* first, T* last, Goal goal = {})
{
    if constexpr (Rules::may_fall_back) {
        constexpr int most = std::same_as<Goal, every_place> ? most_runs : most_runs_to_select;
        if (last - first >= runs_least_buffers * merge_buffer_size &&
            detail::sort_in_runs(first, last, most, most, runs_of_values<T>{},
                                 [](T* f, T* l) { detail::sort_values<Rel, Rules>(f, l); })) {
            return;
        }
    }
    const split_history history = detail::start_values_history<Rules>(first, last);
    if (history.strict) {
        detail::sort_values_strictly<Rel, Rules>(first, last, history, goal);
        return;
    }
    const layer_job<void, values_kernel<Rel, Rules, T, Goal>, T*, T*, T*, T*, split_history, Goal> job{
        {first, last, first, last, history, goal}};
    if (std::is_constant_evaluated()) {
        target<plain_layer>::run(job);
        return;
    }
    // Where the rules may fall back and every place is wanted, nobody can tell how values that sort
    // to one arrangement move (iselect and ipartial_sort leave the rest as the partitions do).
    if constexpr (Rules::may_fall_back && std::same_as<Goal, every_place>) {
        if (detail::moves_unseen_in(first, last)) {
            const layer_job<void, values_kernel<Rel, Rules, T, Goal, true>, T*, T*, T*, T*, split_history, Goal> unseen{
                {first, last, first, last, history, goal}};
            detail::run_on_path<lane_t<T>>(detail::current_path(), unseen);
            return;
        }
    }
    detail::run_on_path<lane_t<T>>(detail::current_path(), job);
}

// One partition of [first, last) with blocks of `block` elements, on a layer.
template <int block, typename Rel>
struct partition_kernel {
    template <typename Layer, typename T>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static T* run(T* first, T* last)
    {
        return detail::partition_blocks<block, Layer, Rel>(first, last);
    }
};

// One partition of [first, last) on `path`, which must be available (the parallel isort's, and the
// tests'); a type that the path's lanes do not take is scanned plainly.
template <int block, typename Rel, typename T>
T* partition_on_path(vector_path path, T* first, T* last)
{
    return detail::run_kernel_on_path<T*, partition_kernel<block, Rel>, lane_t<T>>(path, first, last);
}

// The loop's partition on values (partition_values) on a layer.
template <typename Rel, bool moves_unseen>
struct values_partition_kernel {
    template <typename Layer, typename T>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static T* run(T* first, T* last)
    {
        return detail::partition_values<Layer, Rel, moves_unseen>(first, last);
    }
};

// The loop's partition on values on `path`, which must be available (the parallel isort's
// sequential partitions, and the tests').
template <typename Rel, bool moves_unseen, typename T>
T* partition_values_on_path(vector_path path, T* first, T* last)
{
    return detail::run_kernel_on_path<T*, values_partition_kernel<Rel, moves_unseen>, lane_t<T>>(path, first, last);
}

// One leaf, at most 32 elements, on a layer.
struct leaf_kernel {
    template <typename Layer, typename T>
    HQS_DETAIL_ALWAYS_INLINE static void run(T* first, T* last)
    {
        detail::sort_block_leaf<Layer>(first, last);
    }
};

// One leaf on `path`, which must be available (the tests'). SSE2 has no leaf operations of its
// own, so it sorts leaves with the plain networks.
template <typename T>
void sort_leaf_on_path(vector_path path, T* first, T* last)
{
    detail::run_kernel_on_path<void, leaf_kernel, lane_t<T>>(path, first, last);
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

template <typename Rules = split_rules, typename Iter, typename Sent, typename Comp, typename Proj>
constexpr void isort_between(Iter first, Sent last, Comp& comp, Proj& proj);

template <typename Rules = split_rules, typename Iter, typename Comp, typename Proj, typename Goal = every_place>
constexpr void isort_range(Iter first, Iter last, Comp& comp, Proj& proj, Goal goal = {});

// By comparisons, where the rules may fall back, a range made of a few runs is merged instead, as
// on values (sort_values), and sorted whole; returns whether it was. Where equivalent elements can
// be told apart, the runs' way leaves them otherwise than the documented partitions, on a shape
// that shuffled input takes with odds below 10^-1000 (docs/design.md). A selection merges only
// where one run is long, and elements whose swaps cost more than moving their bytes only up to
// most_runs runs (tuning.hpp). The parallel isort looks here too, so that it leaves equivalent
// elements as the sequential one does.
template <typename Rules, typename Iter, typename Comp, typename Proj, typename Goal>
constexpr bool sort_in_runs_by(Iter first, Iter last, Comp& comp, Proj& proj, Goal /*goal*/)
{
    if constexpr (Rules::may_fall_back) {
        constexpr bool whole = std::same_as<Goal, every_place>;
        using element = std::iter_value_t<Iter>;
        constexpr bool moves_bytes =
            std::is_trivially_move_constructible_v<element> && std::is_trivially_destructible_v<element>;
        constexpr int most = !whole ? most_runs_to_select : moves_bytes ? most_runs_by_comparisons : most_runs;
        constexpr int most_long = whole ? most : most_long_runs_to_select_by_comparisons;
        if (static_cast<std::ptrdiff_t>(last - first) < runs_least_buffers * merge_buffer_size) {
            return false;
        }
        if constexpr (!whole) {
            // A selection's one long run spans the range but for a piece at each end: its elements
            // a piece's length from either end and in the middle, out of both orders, rule it out at
            // once (an organ pipe), where the look would go over the first run.
            using offset = std::iter_difference_t<Iter>;
            const Iter low = first + static_cast<offset>(merge_buffer_size);
            const Iter high = last - static_cast<offset>(merge_buffer_size + 1);
            const Iter middle = first + static_cast<offset>((last - first) / 2);
            const bool up = !detail::is_less(comp, proj, middle, low) && !detail::is_less(comp, proj, high, middle);
            const bool down = !detail::is_less(comp, proj, low, middle) && !detail::is_less(comp, proj, middle, high);
            if (!up && !down) {
                return false;
            }
        }
        const runs_by_comparisons<Iter, Comp, Proj, sorts_by_value<Iter, Comp, Proj>> runs{comp, proj};
        return detail::sort_in_runs(first, last, most, most_long, runs,
                                    [&](Iter f, Iter l) { detail::isort_range<Rules>(f, l, comp, proj); });
    } else {
        return false;
    }
}

// isort on [first, last), which holds at least one element, under the split rules Rules (tests
// change them to take the fallback on short input; isort_exact's never fire), on the path that
// choice.hpp gives the call, leaving in place the places that goal wants.
template <typename Rules, typename Iter, typename Comp, typename Proj, typename Goal>
constexpr void isort_range(Iter first, Iter last, Comp& comp, Proj& proj, Goal goal)
{
    // Input already in order (as after the first partition, were it made) is left at once: the
    // test stops at the first element out of order, so on other input it costs a comparison or two.
    constexpr sort_path path = path_of<Iter, Comp, Proj>;
    if constexpr (path == sort_path::values) {
        const auto values = std::to_address(first);
        const auto end = values + static_cast<std::ptrdiff_t>(last - first);
        if (!detail::values_in_order(values, end)) {
            detail::sort_values<relations_of<Comp>, Rules>(values, end, detail::places_from(goal, first, values));
        }
    } else if constexpr (path == sort_path::mirrored_values) {
        // The images under a name for < meet the partitions, swaps and leaves that the values meet
        // under >, all the way, so their sort is the values' sort, turned back.
        const auto values = std::to_address(first);
        const auto end = values + static_cast<std::ptrdiff_t>(last - first);
        // Images in order, as values_in_order would find them: values that never rise.
        if (std::is_sorted(values, end, [](auto next, auto before) { return !(next <= before); })) {
            return;
        }
        detail::mirror_values(values, end);
        detail::sort_values<relations_of<std::less<>>, Rules>(values, end, detail::places_from(goal, first, values));
        detail::mirror_values(values, end);
    } else {
        if constexpr (path == sort_path::reversed_values && Rules::may_fall_back && std::same_as<Goal, every_place>) {
            // Sorted, the values stand in one arrangement, whichever way along the range the
            // partitions run: the range under the iterators is sorted in the other order.
            const auto values = std::to_address(last.base());
            if (detail::has_one_arrangement(values, values + static_cast<std::ptrdiff_t>(last - first))) {
                flipped_order<Comp, std::iter_value_t<Iter>> flipped;
                std::identity identity;
                detail::isort_between<Rules>(last.base(), first.base(), flipped, identity);
                return;
            }
        }
        if (!detail::rest_in_order(first, last, comp, proj)) {
            const auto size = static_cast<std::ptrdiff_t>(last - first);
            // A range longer than a leaf that runs strictly down is a shape that shuffled input
            // takes with odds below 1 in 32!, and it sorts to one arrangement: it is reversed at
            // once, where the first element's partitions would split it badly again and again. On
            // other input the test stops at once, after two comparisons on average.
            if (Rules::may_fall_back && size > insert_sort_cutoff &&
                detail::strictly_descending_by(first, last, comp, proj)) {
                detail::reverse_by_swaps(first, last);
                return;
            }
            if (detail::sort_in_runs_by<Rules>(first, last, comp, proj, goal)) {
                return;
            }
            detail::sort_chain<Rules>(
                first, last, detail::start_history<Rules>(size, !sorts_by_value<Iter, Comp, Proj>, always_unseen), comp,
                proj, goal);
        }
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

template <typename Rules, typename Iter, typename Sent, typename Comp, typename Proj>
constexpr void isort_between(Iter first, Sent last, Comp& comp, Proj& proj)
{
    const Iter end = std::ranges::next(first, last);
    if (first < end) {
        if constexpr (precompiled_call<Rules, Iter, Comp, Proj>) {
            if (!std::is_constant_evaluated()) {
                const auto values = std::to_address(first);
                detail::run_precompiled<Rules, Comp>(values, values + (end - first));
                return;
            }
        }
        detail::isort_range<Rules>(first, end, comp, proj);
    }
}

// iselect and ipartial_sort: the places [lo, hi) of [first, end) end as the sorted range would
// hold them, and the elements on each side of them are those that the sorted range would hold
// there. Where they are the whole range, that is isort, the precompiled one included.
template <typename Iter, typename Comp, typename Proj>
constexpr void isort_places(Iter first, Iter lo, Iter hi, Iter end, Comp& comp, Proj& proj)
{
    if (lo == first && hi == end) {
        detail::isort_between(first, end, comp, proj);
    } else {
        detail::isort_range(first, end, comp, proj, places_between<Iter>{lo, hi});
    }
}

// An nth or a middle outside the range leaves it alone, as an empty front does.
template <typename Iter, typename Sent, typename Comp, typename Proj>
constexpr void select_between(Iter first, Iter nth, Sent last, Comp& comp, Proj& proj)
{
    const Iter end = std::ranges::next(first, last);
    if (first <= nth && nth < end) {
        detail::isort_places(first, nth, std::ranges::next(nth), end, comp, proj);
    }
}

template <typename Iter, typename Sent, typename Comp, typename Proj>
constexpr void partial_sort_between(Iter first, Iter middle, Sent last, Comp& comp, Proj& proj)
{
    const Iter end = std::ranges::next(first, last);
    if (first < middle && middle <= end) {
        detail::isort_places(first, first, middle, end, comp, proj);
    }
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_LOOP_HPP
