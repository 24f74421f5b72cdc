// SPDX-License-Identifier: MIT
// isort_demo's shuffle: Fisher-Yates from the back, its draws made ahead of their swaps.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>

namespace demo {

// Asks for the cache line of the element at `position`, which a swap will soon write. Only where the
// element has an address and the compiler offers the hint; elsewhere the swap simply waits for memory.
template <std::random_access_iterator Iter>
void prefetch_for_swap([[maybe_unused]] Iter position)
{
#if defined(__GNUC__) || defined(__clang__)
    if constexpr (std::contiguous_iterator<Iter>) {
        __builtin_prefetch(std::to_address(position), 1);
    }
#endif
}

// Puts [first, last) into random order by Fisher-Yates, settling positions from the back. The engine
// is seeded once per process from one draw of the random device, and both live until exit. Throws
// what the random device throws when it cannot be opened or read.
//
// The draws do not depend on the swaps, so they are made `draws_ahead` positions early and the
// element each one names is prefetched: on a list larger than the caches, each swap would otherwise
// wait on memory. Draws and swaps happen in the same order as in the plain loop, so the permutation
// is the same for the same engine state.
//
// The device and the engine belong to each instantiation, so every iterator type has its own; the
// program instantiates it once.
template <std::random_access_iterator Iter>
    requires std::indirectly_swappable<Iter>
void shuffling(Iter first, Iter last)
{
    static std::random_device rd;
    static std::mt19937_64 mt_rd(rd());
    constexpr std::int32_t draws_ahead = 32;
    std::array<std::int32_t, draws_ahead> pending{};
    const auto slot = [](std::int32_t i) { return static_cast<std::size_t>(i) % draws_ahead; };  // i > 0
    const auto draw = [&](std::int32_t i) {
        std::uniform_int_distribution<std::int32_t> distribution(0, i);
        const std::int32_t index = distribution(mt_rd);
        prefetch_for_swap(first + index);
        pending[slot(i)] = index;
    };

    const auto length = static_cast<std::size_t>(last - first);
    // An empty range gives -1 here, and so no draw.
    const auto top = static_cast<std::int32_t>(length - 1);
    for (std::int32_t i = top; i > 0 && i > top - draws_ahead; --i) {
        draw(i);
    }
    for (std::int32_t i = top; i > 0; --i) {
        const std::int32_t index = pending[slot(i)];
        if (i > draws_ahead) {
            draw(i - draws_ahead);
        }
        std::ranges::iter_swap(first + index, last - 1);  // last - 1 is position i
        --last;
    }
}

}  // namespace demo
