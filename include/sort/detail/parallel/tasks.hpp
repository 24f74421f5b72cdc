// SPDX-License-Identifier: MIT
// The parallel isort's tasks: each takes its ranges through the sequential isort's steps, and hands
// the upper side of each partition to another task. Part of <sort/parallel.hpp>; include that header
// instead. The partitions that are themselves shared out over the threads are partition.hpp.
#ifndef HQS_DETAIL_PARALLEL_TASKS_HPP
#define HQS_DETAIL_PARALLEL_TASKS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/loop.hpp>
#include <sort/detail/parallel/partition.hpp>
#include <sort/detail/parallel/steps.hpp>
#include <sort/detail/tuning.hpp>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <execution>
#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// A range that the sequential isort inserts whole, partitioned first, would leave -0.0, +0.0 and
// NaN in another order.
static_assert(parallel_grain >= insert_sort_cutoff, "ranges that the sequential isort inserts are not partitioned");

template <typename Policy>
concept parallel_policy = std::same_as<std::remove_cvref_t<Policy>, std::execution::parallel_policy> ||
    std::same_as<std::remove_cvref_t<Policy>, std::execution::parallel_unsequenced_policy>;

// What the tasks of one sort share. The elements just outside a task's range, within the whole,
// are pivots or settled runs, which no task writes again, so they bound the range.
template <typename Iter, typename Comp, typename Proj>
struct task_share {
    Iter whole_first;
    Iter whole_last;
    std::ptrdiff_t grain;          // ranges up to this size go to the sequential isort
    std::ptrdiff_t partition_min;  // partitions from this size on are shared out
    Comp& comp;
    Proj& proj;
    tbb::task_group& group;
};

template <typename Rules, std::size_t sub_block, std::size_t chunk, typename Iter, typename Comp, typename Proj>
void sort_by_comparisons_in_tasks(Iter first, Iter last, const split_history& history,
                                  const task_share<Iter, Comp, Proj>& share);

// What the parallel strategies add to the sequential ones: a leaf is a range of at most the grain,
// sorted by the sequential isort with its chain's history; the upper side of each partition goes
// to another task, whatever its size (a task holds no frame of this one's stack); the loop stops,
// leaving its range unsorted, once the group is being cancelled.
template <typename Iter, typename Comp, typename Proj>
struct in_tasks {
    const task_share<Iter, Comp, Proj>& share;

    static constexpr every_place goal{};
    static constexpr bool recurse_on_smaller = false;
    [[nodiscard]] std::ptrdiff_t leaf_size() const { return share.grain; }
    [[nodiscard]] static bool stopped() { return tbb::is_current_task_group_canceling(); }
    [[nodiscard]] bool shared_out(std::ptrdiff_t size) const { return size >= share.partition_min; }
};

// The steps of by_values (loop.hpp), on the path chosen for this process, each through the path's
// entry, with the partitions of the largest ranges shared out over the threads; moves_unseen as
// there, for the sequential partitions and the sides handed over.
template <typename Rules, std::size_t sub_block, std::size_t chunk, typename T, typename Comp, typename Proj,
          bool moves_unseen>
struct values_in_tasks : in_tasks<T*, Comp, Proj> {
    using rules = Rules;
    using Rel = relations_of<Comp>;
    using sequential = by_values<plain_layer, Rel, Rules, T, every_place, moves_unseen>;
    vector_path path;

    [[nodiscard]] static bool finish_runs(T* first, T* last) { return sequential::finish_runs(first, last); }
    static void median_to_front(T* first, T* last) { sequential::median_to_front(first, last); }
    // Settled on the path while the range is not a leaf: on two values alternating, each call
    // settles only a few elements, and calls one by one from here took twice the sequential time.
    [[nodiscard]] bool settle(T*& first, T*& last, split_history& history) const
    {
        T* const begin = this->share.whole_first;
        T* const end = this->share.whole_last;
        return detail::settle_on_path<Rel>(path, first, last, begin, end,
                                           detail::knows_one_arrangement(first, last, begin, end, history),
                                           this->share.grain);
    }
    [[nodiscard]] T* partition(T* first, T* last) const
    {
        if (this->shared_out(last - first)) {
            T* const pivot = detail::partition_in_chunks<Comp>(first, last, sub_block, chunk, true);
            HQS_DETAIL_ASSERT(pivot != nullptr || this->stopped());
            return pivot;
        }
        return detail::partition_values_on_path<Rel, moves_unseen>(path, first, last);
    }
    // As the sequential isort's, and shared out where the partition was.
    [[nodiscard]] bool finish_rest(T* first, T* last, const split_history& history) const
    {
        if (!this->shared_out(last - first)) {
            return sequential::finish_rest(first, last, history);
        }
        if (history.fallback) {
            return false;
        }
        T* const rest = first + 1;
        constexpr std::size_t length = sub_block * chunk;
        if (detail::neighbours_in_chunks(rest, last, length,
                                         [](T* f, T* l) { return detail::values_in_order(f, l); })) {
            return true;
        }
        if (Rules::may_fall_back && detail::neighbours_in_chunks(rest, last, length, [](T* f, T* l) {
                return detail::values_in_reverse(f, l);
            })) {
            detail::reverse_in_chunks(rest, last, length);
            return true;
        }
        return false;
    }
    [[nodiscard]] static bool can_fall_back(T* first, T* last) { return sequential::can_fall_back(first, last); }
    void go_on_strictly(T* first, T* pivot, T* last, const split_history& next) const
    {
        const task_share<T*, Comp, Proj>& tasks = this->share;
        if (last - (pivot + 1) > 1) {
            tasks.group.run([=, &tasks] {
                detail::sort_by_comparisons_in_tasks<Rules, sub_block, chunk>(pivot + 1, last,
                                                                              detail::above_pivot(next), tasks);
            });
        }
        if (pivot - first > 1) {
            detail::sort_by_comparisons_in_tasks<Rules, sub_block, chunk>(first, pivot, next, tasks);
        }
    }
    // Where the sequential isort heapsorts the range, each side goes to the sequential loop, which
    // heapsorts it after one more partition: values sort to one arrangement, so the result is the
    // same, still in n log n, and the sides sort at once.
    void heapsort(T* first, T* pivot, T* last, const split_history& next) const
    {
        const task_share<T*, Comp, Proj>& tasks = this->share;
        const vector_path on = path;
        if (last - (pivot + 1) > 1) {
            tasks.group.run([=, &tasks] {
                detail::sort_values_on_path<Rel, Rules, moves_unseen>(on, pivot + 1, last, tasks.whole_first,
                                                                      tasks.whole_last, detail::above_pivot(next));
            });
        }
        if (pivot - first > 1) {
            detail::sort_values_on_path<Rel, Rules, moves_unseen>(path, first, pivot, tasks.whole_first,
                                                                  tasks.whole_last, next);
        }
    }
    void recurse(T* first, T* last, const split_history& history) const
    {
        const values_in_tasks step = *this;
        this->share.group.run([=] { detail::quicksort_loop(step, first, last, history); });
    }
    void leaf(T* first, T* last, const split_history& history) const
    {
        detail::sort_values_on_path<Rel, Rules, moves_unseen>(path, first, last, this->share.whole_first,
                                                              this->share.whole_last, history);
    }
};

// The steps of by_comparisons (loop.hpp), with a task for each upper side. Scalars that the block
// path leaves out (long double, function pointers) come as pointers, and their largest partitions
// are shared out over the threads.
template <typename Rules, std::size_t sub_block, std::size_t chunk, typename Iter, typename Comp, typename Proj>
struct comparisons_in_tasks : in_tasks<Iter, Comp, Proj> {
    using rules = Rules;

    [[nodiscard]] bool finish_runs(Iter first, Iter last) const
    {
        return detail::finish_runs_by(first, last, this->share.comp, this->share.proj);
    }
    void median_to_front(Iter first, Iter last) const
    {
        detail::median_to_front_by(first, last, this->share.comp, this->share.proj);
    }
    [[nodiscard]] bool settle(Iter& first, Iter last, split_history& history) const
    {
        return detail::settle_left_by<Rules, sorts_by_value<Iter, Comp, Proj>>(first, last, history, this->share.comp,
                                                                               this->share.proj);
    }
    [[nodiscard]] Iter partition(Iter first, Iter last) const
    {
        if constexpr (compares_values_with_less<Iter, Comp, Proj>) {
            static_assert(std::is_pointer_v<Iter>);
            if (this->shared_out(last - first)) {
                Iter const pivot = detail::partition_in_chunks<Comp>(first, last, sub_block, chunk, true);
                HQS_DETAIL_ASSERT(pivot != nullptr || this->stopped());
                return pivot;
            }
        }
        return detail::partition_in_blocks_by(first, last, this->share.comp, this->share.proj);
    }
    [[nodiscard]] bool finish_rest(Iter first, Iter last, const split_history& /*history*/) const
    {
        return detail::rest_in_order(std::ranges::next(first), last, this->share.comp, this->share.proj);
    }
    [[nodiscard]] static bool can_fall_back(Iter /*first*/, Iter /*last*/) { return true; }
    void go_on_strictly(Iter first, Iter pivot, Iter last, const split_history& next) const
    {
        recurse(std::ranges::next(pivot), last, detail::above_pivot(next));
        detail::quicksort_loop(*this, first, pivot, next);
    }
    void heapsort(Iter first, Iter /*pivot*/, Iter last, const split_history& /*next*/) const
    {
        detail::heapsort_by_swaps(first, last, this->share.comp, this->share.proj);
    }
    void recurse(Iter first, Iter last, const split_history& history) const
    {
        const comparisons_in_tasks step = *this;
        this->share.group.run([=] { detail::quicksort_loop(step, first, last, history); });
    }
    void leaf(Iter first, Iter last, const split_history& history) const
    {
        detail::sort_chain<Rules>(first, last, history, this->share.comp, this->share.proj);
    }
};

template <typename Rules, std::size_t sub_block, std::size_t chunk, typename Iter, typename Comp, typename Proj>
void sort_by_comparisons_in_tasks(Iter first, Iter last, const split_history& history,
                                  const task_share<Iter, Comp, Proj>& share)
{
    detail::quicksort_loop(comparisons_in_tasks<Rules, sub_block, chunk, Iter, Comp, Proj>{{share}}, first, last,
                           history);
}

// The sequential isort's test for input already in order, which it leaves at once (isort_range),
// over the threads in chunks of `chunk` elements.
template <typename Iter, typename Comp, typename Proj>
bool in_order_in_chunks(Iter first, Iter last, std::size_t chunk, Comp& comp, Proj& proj)
{
    if constexpr (path_of<Iter, Comp, Proj> == sort_path::values) {
        using value = std::iter_value_t<Iter>;
        const auto values = std::to_address(first);
        return detail::neighbours_in_chunks(values, values + static_cast<std::ptrdiff_t>(last - first), chunk,
                                            [](value* f, value* l) { return detail::values_in_order(f, l); });
    } else {
        return detail::neighbours_in_chunks(first, last, chunk,
                                            [&](Iter f, Iter l) { return detail::rest_in_order(f, l, comp, proj); });
    }
}

// The tasks on [first, last), the whole range.
template <typename Rules, std::size_t sub_block, std::size_t chunk, typename Iter, typename Comp, typename Proj>
void run_tasks(Iter first, Iter last, std::ptrdiff_t grain, std::ptrdiff_t partition_min, Comp& comp, Proj& proj)
{
    tbb::task_group group;
    const task_share<Iter, Comp, Proj> share{first, last, grain, partition_min, comp, proj, group};
    group.run([&] {
        if constexpr (path_of<Iter, Comp, Proj> == sort_path::values) {
            const split_history history = detail::start_values_history<Rules>(first, last);
            if (history.strict) {
                detail::sort_by_comparisons_in_tasks<Rules, sub_block, chunk>(first, last, history, share);
            } else if (Rules::may_fall_back && detail::moves_unseen_in(first, last)) {
                // As the sequential isort's sort_values: nobody can tell how these values move.
                const values_in_tasks<Rules, sub_block, chunk, std::iter_value_t<Iter>, Comp, Proj, true> step{
                    {share}, detail::current_path()};
                detail::quicksort_loop(step, first, last, history);
            } else {
                const values_in_tasks<Rules, sub_block, chunk, std::iter_value_t<Iter>, Comp, Proj, false> step{
                    {share}, detail::current_path()};
                detail::quicksort_loop(step, first, last, history);
            }
        } else {
            const auto size = static_cast<std::ptrdiff_t>(last - first);
            detail::sort_by_comparisons_in_tasks<Rules, sub_block, chunk>(
                first, last, detail::start_history<Rules>(size, !sorts_by_value<Iter, Comp, Proj>, always_unseen),
                share);
        }
    });
    group.wait();
}

// The parallel isort on [first, last). The sizes are parameters so that tests can make small
// ranges cross them; with shares 0, every partition from partition_min on is shared out. grain has
// parallel_grain's lower limit, insert_sort_cutoff, for the same reason. Rules are the split rules
// (split_rules.hpp, as isort_range takes them), which tests change to take the fallback on short
// input.
template <std::ptrdiff_t grain = parallel_grain, std::ptrdiff_t partition_min = parallel_partition_min,
          std::ptrdiff_t shares = shared_partition_shares, std::size_t sub_block = parallel_sub_block,
          std::size_t chunk = parallel_chunk, typename Rules = split_rules, typename Iter, typename Comp, typename Proj>
void isort_parallel(Iter first, Iter last, Comp& comp, Proj& proj)
{
    static_assert(grain >= insert_sort_cutoff, "ranges that the sequential isort inserts are not partitioned");
    // The arena's size does not show a tbb::global_control's limit, which can be lower.
    const auto threads = static_cast<std::ptrdiff_t>(
        std::min(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()),
                 tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)));
    if (last - first <= grain || threads == 1) {
        if (last - first > 1) {
            detail::isort_range<Rules>(first, last, comp, proj);
        }
        return;
    }
    if constexpr (mirror_sortable<Iter, Comp, Proj>) {
        // As the sequential isort: the images' sort under a name for <, turned back.
        const auto values = std::to_address(first);
        const auto end = values + static_cast<std::ptrdiff_t>(last - first);
        std::less<> less;
        detail::mirror_in_chunks(values, end, sub_block * chunk);
        detail::isort_parallel<grain, partition_min, shares, sub_block, chunk, Rules>(values, end, less, proj);
        detail::mirror_in_chunks(values, end, sub_block * chunk);
        return;
    }
    if (detail::in_order_in_chunks(first, last, sub_block * chunk, comp, proj)) {
        return;
    }
    const std::ptrdiff_t pieces = std::max(grain, (last - first) / (threads * pieces_per_thread));
    const std::ptrdiff_t shared = std::max(partition_min, (last - first) / threads * shares);
    if constexpr (compares_values_with_less<Iter, Comp, Proj>) {
        // Scalars are sorted as pointers to them.
        const auto values = std::to_address(first);
        detail::run_tasks<Rules, sub_block, chunk>(values, values + static_cast<std::ptrdiff_t>(last - first), pieces,
                                                   shared, comp, proj);
    } else {
        // Runs are merged as the sequential isort merges them, which equivalent elements can show.
        if (detail::sort_in_runs_by<Rules>(first, last, comp, proj, every_place{})) {
            return;
        }
        detail::run_tasks<Rules, sub_block, chunk>(first, last, pieces, shared, comp, proj);
    }
}

template <typename Policy, typename Iter, typename Sent, typename Comp, typename Proj>
void isort_under(Iter first, Sent last, Comp& comp, Proj& proj)
{
    if constexpr (parallel_policy<Policy>) {
        const Iter end = std::ranges::next(first, last);
        if (first < end) {
            detail::isort_parallel(first, end, comp, proj);
        }
    } else {
        detail::isort_between(std::move(first), std::move(last), comp, proj);
    }
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_PARALLEL_TASKS_HPP
