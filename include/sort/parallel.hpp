// SPDX-License-Identifier: MIT
// isort over oneTBB's threads: hqs::isort(policy, first, last, comp, proj) and
// hqs::isort(policy, range, comp, proj), with the standard execution policies of <execution>.
// std::execution::par and par_unseq sort in parallel; seq and unseq run the sequential isort of
// <sort/sort.hpp>. Needs oneTBB (CMake target hqs::parallel); sort.hpp itself still does not.
//
// The result is the sequential isort's, element for element. The tasks take each range through the
// steps that the sequential isort takes it through: the documented partition, and wherever the
// sequential isort does something else (detail/shapes.hpp), the same thing: input already in order
// is left after one look at it, shared out over the threads; on every element type the tasks stop
// where a partition leaves its pivot in front of a rest in order; on the scalars of its block path
// they settle partitions by the pivots around their range, reverse a rest in reverse, and finish
// badly split ranges with median pivots, under the same split rules and with the same history of
// each chain of ranges. The two sides that a partition leaves never touch each other again, so they
// are sorted at once, as tasks. Ranges of at most parallel_grain elements are sorted by the
// sequential isort, all its fast paths included; on its block path it goes on with the range's
// history. On contiguous scalars, where a swap cannot be observed, the large partitions near the
// top, which would otherwise be done by one thread while the others wait, are themselves shared out
// (detail/parallel/partition.hpp); they move values instead of swapping them, and end in the
// arrangement the swaps give. So are the tests for a rest in order or in reverse after them, and
// the reversal. Any other element type is partitioned by the sequential isort's block partition by
// comparisons, one partition per task.
//
// Threads: oneTBB's, as many as the arena that the call is made in allows (all cores by default;
// fewer under a tbb::task_arena or tbb::global_control). comp and proj are called from several
// threads at once. If one of them throws, the first exception reaches the caller once every task
// has stopped; tasks not yet begun are dropped, and the range still holds each element once, in
// some order.
//
// The tasks are in detail/parallel/tasks.hpp, the shared partition in detail/parallel/partition.hpp,
// the other steps that the tasks take on the vector path or in chunks in detail/parallel/steps.hpp.
#ifndef HQS_PARALLEL_HPP
#define HQS_PARALLEL_HPP

#include <sort/sort.hpp>
#if HQS_DETAIL_HAVE_CXX20

#include <sort/detail/parallel/tasks.hpp>

#include <execution>
#include <functional>
#include <iterator>
#include <ranges>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD {

namespace detail {

// The policies have the forms below, so the call that names this header in <sort/sort.hpp> is
// not taken for them.
template <typename P>
    requires std::is_execution_policy_v<P>
struct policy_form<P> : std::true_type {
};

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

}  // namespace hqs::inline HQS_DETAIL_BUILD

#endif  // HQS_DETAIL_HAVE_CXX20
#endif  // HQS_PARALLEL_HPP
