// SPDX-License-Identifier: MIT
// The sequential isort's steps, other than the partition, as the parallel isort's tasks take them:
// on the process's vector path, or shared out over oneTBB's threads in chunks. Part of
// <sort/parallel.hpp>; include that header instead. The tasks are tasks.hpp, the partition shared
// out over the threads partition.hpp.
#ifndef HQS_DETAIL_PARALLEL_STEPS_HPP
#define HQS_DETAIL_PARALLEL_STEPS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/loop.hpp>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Calls f(c) for every chunk c in [0, chunks): over the threads, or on this one. In parallel, the
// caller's thread only takes part of this loop while it waits (isolate), so that it comes back as
// soon as the loop is done and not after some other, longer task that it picked up meanwhile.
template <typename F>
void for_each_chunk(std::size_t chunks, bool parallel, tbb::task_group_context& context, const F& f)
{
    if (!parallel) {
        for (std::size_t c = 0; c < chunks; ++c) {
            f(c);
        }
        return;
    }
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, chunks, 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t c = r.begin(); c != r.end(); ++c) {
                    f(c);
                }
            },
            context);
    });
}

// Whether holds(from, to) is true of each chunk of [first, last), `chunk` elements long, taken
// with the last element of the chunk before it: for a test of every two neighbours (values_in_order,
// values_in_reverse, rest_in_order), that is the test of the whole range. Over the threads; once a
// chunk fails, the chunks not yet begun are passed over. False if the look was cancelled from
// outside. The failure is a flag, not a cancellation of the loop: oneTBB drops an exception thrown
// in a loop already cancelled, and the first exception of a comparison must reach the caller.
template <typename Iter, typename Holds>
bool neighbours_in_chunks(Iter first, Iter last, std::size_t chunk, const Holds& holds)
{
    using offset = std::iter_difference_t<Iter>;
    const auto length = static_cast<std::size_t>(last - first);
    const std::size_t chunks = (length + chunk - 1) / chunk;
    std::atomic<bool> failed{false};
    tbb::task_group_context looking;
    detail::for_each_chunk(chunks, true, looking, [&](std::size_t c) {
        if (failed.load(std::memory_order_relaxed)) {
            return;
        }
        const Iter from = c == 0 ? first : first + static_cast<offset>(c * chunk - 1);
        const Iter to = c + 1 == chunks ? last : first + static_cast<offset>((c + 1) * chunk);
        if (!holds(from, to)) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    return !failed.load(std::memory_order_relaxed) && !looking.is_group_execution_cancelled();
}

// reverse_values (shapes.hpp) on [first, last), over the threads: each chunk of the front half
// swaps with its mirror in the back half.
template <typename T>
void reverse_in_chunks(T* first, T* last, std::size_t chunk)
{
    const auto half = static_cast<std::size_t>(last - first) / 2;
    tbb::task_group_context reversing;
    detail::for_each_chunk((half + chunk - 1) / chunk, true, reversing, [&](std::size_t c) {
        for (std::size_t i = c * chunk, end = std::min(half, (c + 1) * chunk); i != end; ++i) {
            std::swap(first[i], *(last - 1 - i));
        }
    });
}

// mirror_values (loop.hpp) on [first, last), over the threads, a chunk at a time.
template <typename T>
void mirror_in_chunks(T* first, T* last, std::size_t chunk)
{
    const auto length = static_cast<std::size_t>(last - first);
    tbb::task_group_context mirroring;
    detail::for_each_chunk((length + chunk - 1) / chunk, true, mirroring, [&](std::size_t c) {
        detail::mirror_values(first + c * chunk, first + std::min(length, (c + 1) * chunk));
    });
}

// settle_by_bounds again and again while the range holds more than `above` elements, as the
// sequential loop calls it while the range is not a leaf; returns whether it settled any. On two
// values alternating each call settles only a few elements, so the calls are made here, inlined on
// the path, and not one by one from the task loop, where they cost far more (docs/parallel.md).
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE inline bool settle_while_above(T*& first, T*& last, T* begin, T* end,
                                                        bool known_one_arrangement, std::ptrdiff_t above)
{
    bool settled = false;
    while (last - first > above &&
           detail::settle_by_bounds<Layer, Rel>(first, last, begin, end, known_one_arrangement)) {
        settled = true;
    }
    return settled;
}

// settle_while_above on a layer.
template <typename Rel>
struct settle_kernel {
    template <typename Layer, typename T>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static bool run(T*& first, T*& last, T* begin, T* end,
                                                           bool known_one_arrangement, std::ptrdiff_t above)
    {
        return detail::settle_while_above<Layer, Rel>(first, last, begin, end, known_one_arrangement, above);
    }
};

// settle_while_above on `path`, which must be available, so that the task loop searches for runs
// as the sequential isort would; a type that the path's lanes do not take is searched plainly.
// Floating point is settled only where its range is known to sort to one arrangement, as in the
// sequential loop.
template <typename Rel, typename T>
bool settle_on_path(vector_path path, T*& first, T*& last, T* begin, T* end, bool known_one_arrangement,
                    std::ptrdiff_t above)
{
    return detail::run_kernel_on_path<bool, settle_kernel<Rel>, lane_t<T>, T*&, T*&, T*, T*, bool, std::ptrdiff_t>(
        path, first, last, begin, end, known_one_arrangement, above);
}

// The sort of values on `path`, which must be available, continuing a chain from its history: where
// the parallel isort hands a range over, the rest of its sort is exactly the sequential isort's.
template <typename Rel, typename Rules, bool moves_unseen, typename T>
void sort_values_on_path(vector_path path, T* first, T* last, T* begin, T* end, const split_history& history)
{
    detail::run_kernel_on_path<void, values_kernel<Rel, Rules, T, every_place, moves_unseen>, lane_t<T>>(
        path, first, last, begin, end, history);
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_PARALLEL_STEPS_HPP
