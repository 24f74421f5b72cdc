// isort over oneTBB's threads: sort::isort(policy, first, last, comp, proj) and
// sort::isort(policy, range, comp, proj), with the standard execution policies of <execution>.
// std::execution::par and par_unseq sort in parallel; seq and unseq run the sequential isort of
// <sort/sort.hpp>. Needs oneTBB (CMake target sort::parallel); sort.hpp itself still does not.
//
// The result is the sequential isort's, element for element. Each partition is the documented one,
// and the two sides it leaves never touch each other again, so they are sorted at once, as tasks.
// Ranges of at most parallel_grain elements are sorted by the sequential isort, all its fast paths
// included. On contiguous scalars, where a swap cannot be observed, the large partitions near the
// top, which would otherwise be done by one thread while the others wait, are themselves shared out
// (detail/parallel_partition.hpp); they move values instead of swapping them, and end in the
// arrangement the swaps give. Any other element type is partitioned by the sequential swaps. Where
// the sequential isort settles a partition by the pivots around its range (settle_by_bounds in
// detail/blocks.hpp), the tasks settle it too on integers, enumerations and pointers, so that equal
// values take linear time here as well; not on floating point, where a task does not know whether
// its range holds NaN or zeros of both signs.
//
// Threads: oneTBB's, as many as the arena that the call is made in allows (all cores by default;
// fewer under a tbb::task_arena or tbb::global_control). comp and proj are called from several
// threads at once. If one of them throws, the first exception reaches the caller once every task
// has stopped; tasks not yet begun are dropped, and the range still holds each element once, in
// some order.
#ifndef SORT_PARALLEL_HPP
#define SORT_PARALLEL_HPP

#include <sort/detail/parallel_partition.hpp>
#include <sort/sort.hpp>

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

namespace sort {

namespace detail {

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

// One task's share of the sort of [whole_first, whole_last): partitions, hands the upper side to
// another task and goes on with the lower. Returns early, leaving its range unsorted, once the group
// is being cancelled.
template <std::size_t sub_block, std::size_t chunk, typename Iter, typename Comp, typename Proj>
void isort_tasks(Iter first, Iter last, Iter whole_first, Iter whole_last, std::ptrdiff_t grain,
                 std::ptrdiff_t partition_min, Comp& comp, Proj& proj, tbb::task_group& group)
{
    while (last - first > grain) {
        if (tbb::is_current_task_group_canceling()) {
            return;
        }
        if constexpr (block_sortable<Iter, Comp, Proj> && !std::floating_point<std::iter_value_t<Iter>>) {
            // Without this, a run of equal values costs a scan of its range per element. The elements
            // just outside [first, last) are pivots or settled runs, which no task writes again.
            using value = std::iter_value_t<Iter>;
            value* const whole = std::to_address(whole_first);
            value* const from = std::to_address(first);
            value* settled_first = from;
            value* settled_last = from + (last - first);
            if (detail::settle_on_path<relations_of<Comp>>(detail::current_path(), settled_first, settled_last, whole,
                                                           whole + (whole_last - whole_first))) {
                last = std::ranges::next(first, static_cast<std::iter_difference_t<Iter>>(settled_last - from));
                first = std::ranges::next(first, static_cast<std::iter_difference_t<Iter>>(settled_first - from));
                continue;
            }
        }
        Iter pivot = first;
        if constexpr (compares_values_with_less<Iter, Comp, Proj>) {
            using value = std::iter_value_t<Iter>;
            value* const begin = std::to_address(first);
            if (last - first >= partition_min) {
                value* const place =
                    detail::partition_in_chunks<Comp>(begin, begin + (last - first), sub_block, chunk, true);
                if (place == nullptr) {
                    return;
                }
                pivot = std::ranges::next(first, static_cast<std::iter_difference_t<Iter>>(place - begin));
            } else if constexpr (block_sortable<Iter, Comp, Proj>) {
                // The sequential isort's own partition: one pass, in blocks, on this process's path.
                value* const place = detail::partition_on_path<partition_block, relations_of<Comp>>(
                    detail::current_path(), begin, begin + (last - first));
                pivot = std::ranges::next(first, static_cast<std::iter_difference_t<Iter>>(place - begin));
            } else {
                pivot = detail::partition_by_swaps(first, last, comp, proj);
            }
        } else {
            pivot = detail::partition_by_swaps(first, last, comp, proj);
        }
        const Iter after_pivot = std::ranges::next(pivot);
        if (last - after_pivot > 0) {
            group.run([=, &comp, &proj, &group] {
                detail::isort_tasks<sub_block, chunk>(after_pivot, last, whole_first, whole_last, grain, partition_min,
                                                      comp, proj, group);
            });
        }
        last = pivot;
    }
    if (last - first > 1) {
        detail::isort_range(first, last, comp, proj);
    }
}

// The parallel isort on [first, last). The sizes are parameters so that tests can make small
// ranges cross them; with shares 0, every partition from partition_min on is shared out. grain has
// parallel_grain's lower limit, insert_sort_cutoff, for the same reason.
template <std::ptrdiff_t grain = parallel_grain, std::ptrdiff_t partition_min = parallel_partition_min,
          std::ptrdiff_t shares = shared_partition_shares, std::size_t sub_block = parallel_sub_block,
          std::size_t chunk = parallel_chunk, typename Iter, typename Comp, typename Proj>
void isort_parallel(Iter first, Iter last, Comp& comp, Proj& proj)
{
    static_assert(grain >= insert_sort_cutoff, "ranges that the sequential isort inserts are not partitioned");
    // The arena's size does not show a tbb::global_control's limit, which can be lower.
    const auto threads = static_cast<std::ptrdiff_t>(
        std::min(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()),
                 tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)));
    if (last - first <= grain || threads == 1) {
        if (last - first > 1) {
            detail::isort_range(first, last, comp, proj);
        }
        return;
    }
    const std::ptrdiff_t pieces = std::max(grain, (last - first) / (threads * pieces_per_thread));
    const std::ptrdiff_t shared = std::max(partition_min, (last - first) / threads * shares);
    tbb::task_group group;
    group.run(
        [&] { detail::isort_tasks<sub_block, chunk>(first, last, first, last, pieces, shared, comp, proj, group); });
    group.wait();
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

}  // namespace detail

// isort under an execution policy: par and par_unseq sort over oneTBB's threads, any other policy
// (seq, unseq) sorts on the calling thread. Either way the arrangement is the sequential isort's.
// As in the sequential forms, comp and proj are never copied or moved.
template <typename Policy, std::random_access_iterator Iter, std::sentinel_for<Iter> Sent,
          typename Comp = natural_order, typename Proj = std::identity>
    requires std::is_execution_policy_v<std::remove_cvref_t<Policy>> && detail::sortable_by<Iter, Comp, Proj>
void isort(Policy&& /*policy*/, Iter first, Sent last, Comp comp = {}, Proj proj = {})
{
    detail::isort_under<Policy>(std::move(first), std::move(last), comp, proj);
}

template <typename Policy, std::ranges::random_access_range Range, typename Comp = natural_order,
          typename Proj = std::identity>
    requires std::is_execution_policy_v<std::remove_cvref_t<Policy>> &&
        detail::sortable_by<std::ranges::iterator_t<Range>, Comp, Proj>
void isort(Policy&& /*policy*/, Range&& range, Comp comp = {}, Proj proj = {})
{
    detail::isort_under<Policy>(std::ranges::begin(range), std::ranges::end(range), comp, proj);
}

}  // namespace sort

#endif  // SORT_PARALLEL_HPP
