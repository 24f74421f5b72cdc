// SPDX-License-Identifier: MIT
// The parallel isort's tasks: each takes its ranges through the sequential isort's steps, and hands
// the upper side of each partition to another task. Part of <sort/parallel.hpp>; include that header
// instead. The partitions that are themselves shared out over the threads are partition.hpp.
#ifndef HQS_DETAIL_PARALLEL_TASKS_HPP
#define HQS_DETAIL_PARALLEL_TASKS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/loop.hpp>
#include <sort/detail/parallel/partition.hpp>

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

// Ranges up to this size are always sorted by one call of the sequential isort: on int32 that
// takes most of a millisecond, far more than a task costs. Never below insert_sort_cutoff: a range
// that the sequential isort inserts whole, partitioned first, would leave -0.0, +0.0 and NaN in
// another order.
inline constexpr std::ptrdiff_t parallel_grain = std::ptrdiff_t{1} << 15;
static_assert(parallel_grain >= insert_sort_cutoff, "ranges that the sequential isort inserts are not partitioned");

// Larger ranges are split until their pieces are about this many to a thread, and each piece is
// then sorted by one call of the sequential isort. Fewer, larger pieces leave threads idle at the
// end, behind the largest ones: at 10^8 int32, 64 was faster than 8, 16 or 32 (at 10^7 the floor of
// parallel_grain decides).
inline constexpr std::ptrdiff_t pieces_per_thread = 64;

// A partition on scalars is shared out over the threads while its range holds more than this many
// threads' shares of the whole: near the top, where there are fewer ranges than threads. Further
// down, the sequential partition, one pass over memory where the shared one makes two, is faster
// (on int32 at 10^7 and 10^8, 4 was as fast as 8 and faster than 1, 2 or 15). Never below
// parallel_partition_min elements; in chunks of parallel_chunk sub-blocks of parallel_sub_block.
inline constexpr std::ptrdiff_t shared_partition_shares = 4;
inline constexpr std::ptrdiff_t parallel_partition_min = std::ptrdiff_t{1} << 16;
inline constexpr std::size_t parallel_sub_block = 512;
inline constexpr std::size_t parallel_chunk = 32;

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
void isort_tasks(Iter first, Iter last, split_history history, const task_share<Iter, Comp, Proj>& share);

// One task's share of the sort on scalars that the sequential isort sorts on its block path: the
// loop of isort_blocks_loop (loop.hpp), under the same split rules and with the same history, so
// that every range meets the partitions, settlings, stops and other ways that the sequential isort
// gives it; the upper side of each partition goes to another task. Returns early, leaving its range
// unsorted, once the group is being cancelled.
template <typename Rules, typename Observable, std::size_t sub_block, std::size_t chunk, typename T, typename Comp,
          typename Proj>
void isort_value_tasks(T* first, T* last, split_history history, const task_share<T*, Comp, Proj>& share)
{
    static_assert(sorts_to_one_arrangement<T>);
    using Rel = relations_of<Comp>;
    const vector_path path = detail::current_path();
    while (last - first > share.grain) {
        if (tbb::is_current_task_group_canceling()) {
            return;
        }
        // Without this, a run of equal values costs a scan of its range per element.
        if (detail::settle_on_path<Rel>(path, first, last, share.whole_first, share.whole_last, history.otherwise,
                                        share.grain)) {
            continue;
        }
        if (history.otherwise) {
            if (detail::finish_runs(first, last)) {
                return;
            }
            detail::median_to_front(first, last);
        }
        Rules::partitioned(last - first);
        T* pivot = nullptr;
        if (last - first >= share.partition_min) {
            pivot = detail::partition_in_chunks<Comp>(first, last, sub_block, chunk, true);
            if (pivot == nullptr) {
                return;
            }
        } else {
            // The sequential isort's own partition: one pass, in blocks.
            pivot = detail::partition_on_path<partition_block, Rel>(path, first, last);
        }
        if (pivot == first && !history.otherwise) {
            // In order, nothing would move again (shapes.hpp); in reverse, reversing is the one
            // arrangement. Where the partition was shared out, so are the tests and the reversal.
            T* const rest = first + 1;
            if (last - first >= share.partition_min) {
                if (detail::neighbours_in_chunks(rest, last, sub_block * chunk,
                                                 [](T* f, T* l) { return detail::values_in_order(f, l); })) {
                    return;
                }
                if (Rules::departs && detail::neighbours_in_chunks(rest, last, sub_block * chunk, [](T* f, T* l) {
                        return detail::values_in_reverse(f, l);
                    })) {
                    detail::reverse_in_chunks(rest, last, sub_block * chunk);
                    return;
                }
            } else if (detail::values_in_order(rest, last)) {
                return;
            } else if (Rules::departs && detail::values_in_reverse(rest, last)) {
                detail::reverse_values(rest, last);
                return;
            }
        }
        const split_history next = detail::history_after<Rules>(first, last, pivot, history);
        if (next.mixed) {
            // As the sequential isort: the chain goes on as any element type's does.
            const split_history observable =
                detail::observable_history<Rules, Observable>(next, last - first, share.whole_last - share.whole_first);
            if (last - (pivot + 1) > 1) {
                share.group.run([=, &share] {
                    detail::isort_tasks<Observable, sub_block, chunk>(pivot + 1, last, detail::above_pivot(observable),
                                                                      share);
                });
            }
            if (pivot - first > 1) {
                detail::isort_tasks<Observable, sub_block, chunk>(first, pivot, observable, share);
            }
            return;
        }
        if (detail::budget_spent(history, next)) {
            // The budget is spent, and the sequential isort would heapsort the range. Its values sort
            // to one arrangement, so the sequential loop on each side, which heapsorts the side after
            // one more partition, gives the same, and still in n log n.
            if (last - (pivot + 1) > 1) {
                share.group.run([=, &share] {
                    detail::isort_blocks_on_path<Rel, Rules, Observable>(path, pivot + 1, last, share.whole_first,
                                                                         share.whole_last, detail::above_pivot(next));
                });
            }
            if (pivot - first > 1) {
                detail::isort_blocks_on_path<Rel, Rules, Observable>(path, first, pivot, share.whole_first,
                                                                     share.whole_last, next);
            }
            return;
        }
        if (last - (pivot + 1) > 1) {
            share.group.run([=, &share] {
                detail::isort_value_tasks<Rules, Observable, sub_block, chunk>(pivot + 1, last,
                                                                               detail::above_pivot(next), share);
            });
        }
        last = pivot;
        history = next;
    }
    if (last - first > 1) {
        detail::isort_blocks_on_path<Rel, Rules, Observable>(path, first, last, share.whole_first, share.whole_last,
                                                             history);
    }
}

// One task's share of the sort of any other element type: the loop of isort_loop (loop.hpp), which
// stops where a partition leaves its pivot in front of a rest in order, under the same split rules
// and with the same history of each chain; the upper side of each partition goes to another task.
// Returns early, leaving its range unsorted, once the group is being cancelled.
template <typename Rules, std::size_t sub_block, std::size_t chunk, typename Iter, typename Comp, typename Proj>
void isort_tasks(Iter first, Iter last, split_history history, const task_share<Iter, Comp, Proj>& share)
{
    while (last - first > share.grain) {
        if (tbb::is_current_task_group_canceling()) {
            return;
        }
        const auto size = static_cast<std::ptrdiff_t>(last - first);
        if (history.otherwise) {
            if (detail::finish_runs_by(first, last, share.comp, share.proj)) {
                return;
            }
            detail::median_to_front_by(first, last, share.comp, share.proj);
        }
        if (detail::settled_least_by<Rules>(first, last, history, share.comp, share.proj)) {
            continue;
        }
        Rules::partitioned(size);
        Iter pivot = first;
        if constexpr (compares_values_with_less<Iter, Comp, Proj>) {
            // Scalars that the block path leaves out (long double, function pointers), as pointers.
            static_assert(std::is_pointer_v<Iter>);
            if (last - first >= share.partition_min) {
                pivot = detail::partition_in_chunks<Comp>(first, last, sub_block, chunk, true);
                if (pivot == nullptr) {
                    return;
                }
            } else {
                pivot = detail::partition_in_blocks_by(first, last, share.comp, share.proj);
            }
        } else {
            pivot = detail::partition_in_blocks_by(first, last, share.comp, share.proj);
        }
        const Iter after_pivot = std::ranges::next(pivot);
        if (pivot == first && detail::rest_in_order(after_pivot, last, share.comp, share.proj)) {
            return;
        }
        const auto below = static_cast<std::ptrdiff_t>(pivot - first);
        const auto above = static_cast<std::ptrdiff_t>(last - after_pivot);
        const split_history next = detail::history_after_split<Rules>(size, std::min(below, above), history);
        if (detail::budget_spent(history, next)) {
            // As the sequential isort: the whole range, heapsorted.
            detail::heapsort_by_swaps(first, last, share.comp, share.proj);
            return;
        }
        if (above > 1) {
            share.group.run([=, &share] {
                detail::isort_tasks<Rules, sub_block, chunk>(after_pivot, last, detail::above_pivot(next), share);
            });
        }
        last = pivot;
        history = next;
    }
    if (last - first > 1) {
        detail::isort_from<Rules>(first, last, history, share.comp, share.proj);
    }
}

// The sequential isort's test for input already in order, which it leaves at once (isort_range),
// over the threads in chunks of `chunk` elements.
template <typename Iter, typename Comp, typename Proj>
bool in_order_in_chunks(Iter first, Iter last, std::size_t chunk, Comp& comp, Proj& proj)
{
    if constexpr (block_sortable<Iter, Comp, Proj>) {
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
template <typename Rules, typename Observable, std::size_t sub_block, std::size_t chunk, typename Iter, typename Comp,
          typename Proj>
void run_tasks(Iter first, Iter last, std::ptrdiff_t grain, std::ptrdiff_t partition_min, Comp& comp, Proj& proj)
{
    tbb::task_group group;
    const task_share<Iter, Comp, Proj> share{first, last, grain, partition_min, comp, proj, group};
    group.run([&] {
        if constexpr (block_sortable<Iter, Comp, Proj>) {
            const split_history history = detail::first_history<Rules>(first, last);
            if (history.mixed) {
                detail::isort_tasks<Observable, sub_block, chunk>(
                    first, last, detail::first_history_of<Observable>(last - first), share);
            } else {
                detail::isort_value_tasks<Rules, Observable, sub_block, chunk>(first, last, history, share);
            }
        } else {
            using rules = rules_for<Rules, Observable, Iter, Comp, Proj>;
            detail::isort_tasks<rules, sub_block, chunk>(
                first, last, detail::first_history_of<rules>(static_cast<std::ptrdiff_t>(last - first)), share);
        }
    });
    group.wait();
}

// The parallel isort on [first, last). The sizes are parameters so that tests can make small
// ranges cross them; with shares 0, every partition from partition_min on is shared out. grain has
// parallel_grain's lower limit, insert_sort_cutoff, for the same reason. Rules and Observable are
// the split rules (shapes.hpp, as isort_range takes them), which tests change to take the other ways
// on short input.
template <std::ptrdiff_t grain = parallel_grain, std::ptrdiff_t partition_min = parallel_partition_min,
          std::ptrdiff_t shares = shared_partition_shares, std::size_t sub_block = parallel_sub_block,
          std::size_t chunk = parallel_chunk, typename Rules = split_rules,
          typename Observable = observable_split_rules, typename Iter, typename Comp, typename Proj>
void isort_parallel(Iter first, Iter last, Comp& comp, Proj& proj)
{
    static_assert(grain >= insert_sort_cutoff, "ranges that the sequential isort inserts are not partitioned");
    // The arena's size does not show a tbb::global_control's limit, which can be lower.
    const auto threads = static_cast<std::ptrdiff_t>(
        std::min(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()),
                 tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)));
    if (last - first <= grain || threads == 1) {
        if (last - first > 1) {
            detail::isort_range<Rules, Observable>(first, last, comp, proj);
        }
        return;
    }
    if constexpr (mirror_sortable<Iter, Comp, Proj>) {
        // As the sequential isort: the images' sort under a name for <, turned back.
        const auto values = std::to_address(first);
        const auto end = values + static_cast<std::ptrdiff_t>(last - first);
        std::less<> less;
        detail::mirror_in_chunks(values, end, sub_block * chunk);
        detail::isort_parallel<grain, partition_min, shares, sub_block, chunk, Rules, Observable>(values, end, less,
                                                                                                  proj);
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
        detail::run_tasks<Rules, Observable, sub_block, chunk>(
            values, values + static_cast<std::ptrdiff_t>(last - first), pieces, shared, comp, proj);
    } else {
        detail::run_tasks<Rules, Observable, sub_block, chunk>(first, last, pieces, shared, comp, proj);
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
