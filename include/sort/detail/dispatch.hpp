// Which instruction set the block partition runs with, chosen once per process. Part of
// <sort/sort.hpp>; include that header instead.
//
// There is one partition (blocks.hpp) and one thin layer of lane operations per instruction set.
// Each set has an entry point compiled for it (the target attribute), into which the sort loop, the
// partition and its scans are inlined (they are always_inline), and with them that set's lane
// operations; so the hot loops hold no calls, and none of this needs -mavx2 to build. isort asks
// once per call which path to take, and the processor is asked once per process. A build for a
// processor that has AVX2 anyway (-mavx2, -march=x86-64-v3) takes it without asking, and one for
// AVX-512 (F, BW and VL, as -march=x86-64-v4 gives) takes that. The AVX-512 path sorts its leaves
// with AVX2's registers and operations.
//
// The environment variable SORT_VECTOR_PATH, read once per process when the path is first chosen,
// caps it: avx2, sse2 or plain hold isort to that path or a narrower one that the processor has
// (avx512 caps nothing); any other value is ignored. force_vector_path is not capped.
#ifndef SORT_DETAIL_DISPATCH_HPP
#define SORT_DETAIL_DISPATCH_HPP

#include <sort/detail/blocks.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/simd_avx2.hpp>
#include <sort/detail/simd_sse2.hpp>
// Last: in the SIMDe build it makes SIMDe's names stand for the native ones.
#include <sort/detail/simd_avx512.hpp>

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <type_traits>

namespace sort::detail {

// From narrowest to widest.
enum class vector_path : signed char { plain, sse2, avx2, avx512 };

constexpr const char* path_name(vector_path path)
{
    switch (path) {
    case vector_path::plain: return "plain";
    case vector_path::sse2: return "sse2";
    case vector_path::avx2: return "avx2";
    case vector_path::avx512: return "avx512";
    }
    return "?";
}

// Whether this build has the path and the processor can run it.
inline bool path_available(vector_path path)
{
    switch (path) {
    case vector_path::plain: return true;
    case vector_path::sse2: return SORT_DETAIL_SSE2 != 0;
    case vector_path::avx2:
#if SORT_DETAIL_AVX2 && defined(__AVX2__)
        return true;
#elif SORT_DETAIL_AVX2
        __builtin_cpu_init();
        // NOLINTNEXTLINE(readability-implicit-bool-conversion): the builtin's int is a flag
        return static_cast<bool>(__builtin_cpu_supports("avx2"));
#else
        return false;
#endif
    case vector_path::avx512:
#if SORT_DETAIL_AVX512 && defined(SORT_TEST_AVX512_WITH_SIMDE)
        // SIMDe's intrinsics, in functions built for AVX2.
        __builtin_cpu_init();
        // NOLINTNEXTLINE(readability-implicit-bool-conversion): the builtin's int is a flag
        return static_cast<bool>(__builtin_cpu_supports("avx2")) && static_cast<bool>(__builtin_cpu_supports("popcnt"));
#elif SORT_DETAIL_AVX512 && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) &&                  \
    defined(__POPCNT__)
        return true;
#elif SORT_DETAIL_AVX512
        // The builtin also asks whether the system saves the registers.
        __builtin_cpu_init();
        // NOLINTBEGIN(readability-implicit-bool-conversion): the builtin's int is a flag
        return static_cast<bool>(__builtin_cpu_supports("avx512f")) &&
               static_cast<bool>(__builtin_cpu_supports("avx512bw")) &&
               static_cast<bool>(__builtin_cpu_supports("avx512vl")) &&
               static_cast<bool>(__builtin_cpu_supports("popcnt"));
        // NOLINTEND(readability-implicit-bool-conversion)
#else
        return false;
#endif
    }
    return false;
}

// The widest path that SORT_VECTOR_PATH allows, read once per process.
inline vector_path widest_allowed_path()
{
    static const vector_path widest = [] {
        const char* const name = std::getenv("SORT_VECTOR_PATH");  // NOLINT(concurrency-mt-unsafe): read once
        for (const vector_path path : {vector_path::plain, vector_path::sse2, vector_path::avx2}) {
            if (name != nullptr && std::string_view(name) == detail::path_name(path)) {
                return path;
            }
        }
        return vector_path::avx512;
    }();
    return widest;
}

inline vector_path fastest_path()
{
    for (const vector_path path : {vector_path::avx512, vector_path::avx2, vector_path::sse2}) {
        if (path <= detail::widest_allowed_path() && detail::path_available(path)) {
            return path;
        }
    }
    return vector_path::plain;
}

// The path isort takes; negative until the first call chooses the fastest one. Atomic, so that
// threads that sort at once may all make that first choice, which comes out the same.
inline std::atomic<signed char> chosen_path{-1};

inline vector_path current_path()
{
    const signed char chosen = chosen_path.load(std::memory_order_relaxed);
    if (chosen >= 0) {
        return static_cast<vector_path>(chosen);
    }
    const vector_path fastest = fastest_path();
    chosen_path.store(static_cast<signed char>(fastest), std::memory_order_relaxed);
    return fastest;
}

// For tests and benchmarks: makes isort take `path` from now on, if this build and processor have
// it; returns whether they do. A type that the path's lanes do not take goes to the next narrower
// path that does (int64 without AVX2 is scanned plainly).
inline bool force_vector_path(vector_path path)
{
    if (!detail::path_available(path)) {
        return false;
    }
    chosen_path.store(static_cast<signed char>(path), std::memory_order_relaxed);
    return true;
}

#if SORT_DETAIL_SSE2
template <typename Rel, typename Rules, typename T>
void isort_blocks_sse2(T* first, T* last, T* begin, T* end, split_history history)
{
    detail::isort_blocks_loop<sse2_lanes, Rel, Rules>(first, last, begin, end, history,
                                                      &isort_blocks_sse2<Rel, Rules, T>);
}

template <int block, typename Rel, typename T>
T* partition_blocks_sse2(T* first, T* last)
{
    return detail::partition_blocks<block, sse2_lanes, Rel>(first, last);
}
#endif

#if SORT_DETAIL_AVX512
template <typename Rel, typename Rules, typename T>
SORT_DETAIL_AVX512_TARGET void isort_blocks_avx512(T* first, T* last, T* begin, T* end, split_history history)
{
    detail::isort_blocks_loop<avx512_lanes, Rel, Rules>(first, last, begin, end, history,
                                                        &isort_blocks_avx512<Rel, Rules, T>);
}

template <int block, typename Rel, typename T>
SORT_DETAIL_AVX512_TARGET T* partition_blocks_avx512(T* first, T* last)
{
    return detail::partition_blocks<block, avx512_lanes, Rel>(first, last);
}

template <typename T>
SORT_DETAIL_AVX512_TARGET void sort_block_leaf_avx512(T* first, T* last)
{
    detail::sort_block_leaf<avx512_lanes>(first, last);
}
#endif

#if SORT_DETAIL_AVX2
template <typename Rel, typename Rules, typename T>
SORT_DETAIL_AVX2_TARGET void isort_blocks_avx2(T* first, T* last, T* begin, T* end, split_history history)
{
    detail::isort_blocks_loop<avx2_lanes, Rel, Rules>(first, last, begin, end, history,
                                                      &isort_blocks_avx2<Rel, Rules, T>);
}

template <int block, typename Rel, typename T>
SORT_DETAIL_AVX2_TARGET T* partition_blocks_avx2(T* first, T* last)
{
    return detail::partition_blocks<block, avx2_lanes, Rel>(first, last);
}

template <typename T>
SORT_DETAIL_AVX2_TARGET void sort_block_leaf_avx2(T* first, T* last)
{
    detail::sort_block_leaf<avx2_lanes>(first, last);
}
#endif

// isort's loop on `path`, which must be available, on [first, last), part of the sort of
// [begin, end), continuing a chain of ranges from its history: the sort of a whole range, and
// where the parallel isort's task loop hands a range over, the rest of its sort, which is then
// exactly the sequential isort's.
template <typename Rel, typename Rules, typename T>
void isort_blocks_on_path([[maybe_unused]] vector_path path, T* first, T* last, T* begin, T* end, split_history history)
{
#if SORT_DETAIL_AVX512
    if constexpr (avx512_lanes::handles<lane_t<T>>) {
        if (path == vector_path::avx512) {
            detail::isort_blocks_avx512<Rel, Rules>(first, last, begin, end, history);
            return;
        }
    }
#endif
#if SORT_DETAIL_AVX2
    if constexpr (avx2_lanes::handles<lane_t<T>>) {
        if (path == vector_path::avx2) {
            detail::isort_blocks_avx2<Rel, Rules>(first, last, begin, end, history);
            return;
        }
    }
#endif
#if SORT_DETAIL_SSE2
    if constexpr (sse2_lanes::handles<lane_t<T>>) {
        if (path != vector_path::plain) {
            detail::isort_blocks_sse2<Rel, Rules>(first, last, begin, end, history);
            return;
        }
    }
#endif
    detail::isort_blocks_plain<Rel, Rules>(first, last, begin, end, history);
}

// isort on [first, last) with the block partition, on the path chosen for this process; Rules are
// the split rules (shapes.hpp), which tests change to take the other ways on short input.
template <typename Rel, typename Rules = split_rules, typename T>
constexpr void isort_blocks(T* first, T* last)
{
    const split_history history = detail::first_history<Rules>(first, last);
    if (std::is_constant_evaluated()) {
        detail::isort_blocks_plain<Rel, Rules>(first, last, first, last, history);
    } else {
        detail::isort_blocks_on_path<Rel, Rules>(detail::current_path(), first, last, first, last, history);
    }
}

// One partition of [first, last) on `path`, which must be available (the parallel isort's, and the
// tests'); a type that the path's lanes do not take is scanned plainly.
template <int block, typename Rel, typename T>
T* partition_on_path([[maybe_unused]] vector_path path, T* first, T* last)
{
#if SORT_DETAIL_AVX512
    if constexpr (avx512_lanes::handles<lane_t<T>>) {
        if (path == vector_path::avx512) {
            return detail::partition_blocks_avx512<block, Rel>(first, last);
        }
    }
#endif
#if SORT_DETAIL_AVX2
    if constexpr (avx2_lanes::handles<lane_t<T>>) {
        if (path == vector_path::avx2) {
            return detail::partition_blocks_avx2<block, Rel>(first, last);
        }
    }
#endif
#if SORT_DETAIL_SSE2
    if constexpr (sse2_lanes::handles<lane_t<T>>) {
        if (path != vector_path::plain) {
            return detail::partition_blocks_sse2<block, Rel>(first, last);
        }
    }
#endif
    return detail::partition_blocks<block, plain_lanes, Rel>(first, last);
}

// One leaf, at most 32 elements, on `path`, which must be available (the tests'). SSE2 has no leaf
// operations of its own, so it sorts leaves as the plain path does.
template <typename T>
void sort_leaf_on_path([[maybe_unused]] vector_path path, T* first, T* last)
{
#if SORT_DETAIL_AVX512
    if (path == vector_path::avx512) {
        detail::sort_block_leaf_avx512(first, last);
        return;
    }
#endif
#if SORT_DETAIL_AVX2
    if (path == vector_path::avx2) {
        detail::sort_block_leaf_avx2(first, last);
        return;
    }
#endif
    detail::sort_block_leaf<plain_lanes>(first, last);
}

}  // namespace sort::detail

#endif  // SORT_DETAIL_DISPATCH_HPP
