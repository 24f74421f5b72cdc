// SPDX-License-Identifier: MIT
// Which instruction set the sort runs with, chosen once per process, and the one place where a
// call goes to the code of a set. Part of <sort/sort.hpp>; include that header instead.
//
// The paths are one ladder, narrowest first: plain, sse2, avx2, avx512 (F, BW and VL) and
// avx512_vbmi2 (the same with VBMI and VBMI2, which the stream partition of bytes and words needs).
// path_available asks every question that the choice puts to the processor, and the path taken is
// the widest that it has. The algorithm is written once, over a layer of lane operations per path
// (simd/). A piece of work for the vector paths is a job: an object whose run<Layer>() is always
// inlined. run_on_path takes the widest layer at or below the path that handles the job's values
// (on the VBMI2 path, its own layer for bytes and words and the AVX-512 one for the rest), and
// calls that layer's entry (target<Layer>::run), a function compiled for its instruction set (the
// target attribute), into which the job, its loops and scans, and the layer's lane operations are
// all inlined; so the hot loops hold no calls, and none of this needs -mavx2 to build. A job that
// recurses calls target<Layer>::run again, so that every level stays on its set. isort asks once
// per call which path to take, and the processor is asked once per process. A build for a
// processor that has AVX2 anyway (-mavx2, -march=x86-64-v3) takes it without asking, one for
// AVX-512 (F, BW and VL, as -march=x86-64-v4 gives) takes that, and one with VBMI and VBMI2 as
// well (-march=icelake-server, -march=znver4) the VBMI2 path.
//
// The environment variable HQS_VECTOR_PATH, read once per process when the path is first chosen,
// caps it: avx512, avx2, sse2 or plain hold isort to that path or a narrower one that the
// processor has (avx512vbmi2, the widest, caps nothing); any other value is ignored.
// force_vector_path is not capped.
#ifndef HQS_DETAIL_DISPATCH_HPP
#define HQS_DETAIL_DISPATCH_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/simd/avx2.hpp>
#include <sort/detail/simd/sse2.hpp>
// Last: in the SIMDe build it makes SIMDe's names stand for the native ones.
#include <sort/detail/simd/avx512.hpp>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// From narrowest to widest.
enum class vector_path : signed char { plain, sse2, avx2, avx512, avx512_vbmi2 };

constexpr const char* path_name(vector_path path)
{
    switch (path) {
    case vector_path::plain: return "plain";
    case vector_path::sse2: return "sse2";
    case vector_path::avx2: return "avx2";
    case vector_path::avx512: return "avx512";
    case vector_path::avx512_vbmi2: return "avx512vbmi2";
    }
    return "?";
}

// Whether this build has the path and the processor can run it.
inline bool path_available(vector_path path)
{
    switch (path) {
    case vector_path::plain: return true;
    case vector_path::sse2: return HQS_DETAIL_SSE2 != 0;
    // NOLINTNEXTLINE(bugprone-branch-clone): in a build without the layers, both cases are false
    case vector_path::avx2:
#if HQS_DETAIL_AVX2 && defined(__AVX2__)
        return true;
#elif HQS_DETAIL_AVX2
        __builtin_cpu_init();
        // NOLINTNEXTLINE(readability-implicit-bool-conversion): the builtin's int is a flag
        return static_cast<bool>(__builtin_cpu_supports("avx2"));
#else
        return false;
#endif
    case vector_path::avx512_vbmi2:
        // AVX-512's path, with VBMI and VBMI2 too: asked here unless the build has them, or SIMDe
        // stands in for them as for the rest of AVX-512.
#if HQS_DETAIL_AVX512 && !defined(HQS_TEST_AVX512_WITH_SIMDE) && !(defined(__AVX512VBMI__) && defined(__AVX512VBMI2__))
        __builtin_cpu_init();
        // NOLINTBEGIN(readability-implicit-bool-conversion): the builtin's int is a flag
        if (!static_cast<bool>(__builtin_cpu_supports("avx512vbmi")) ||
            !static_cast<bool>(__builtin_cpu_supports("avx512vbmi2"))) {
            return false;
        }
        // NOLINTEND(readability-implicit-bool-conversion)
#endif
        [[fallthrough]];
    case vector_path::avx512:
#if HQS_DETAIL_AVX512 && defined(HQS_TEST_AVX512_WITH_SIMDE)
        // SIMDe's intrinsics, in functions built for AVX2.
        __builtin_cpu_init();
        // NOLINTNEXTLINE(readability-implicit-bool-conversion): the builtin's int is a flag
        return static_cast<bool>(__builtin_cpu_supports("avx2")) && static_cast<bool>(__builtin_cpu_supports("popcnt"));
#elif HQS_DETAIL_AVX512 && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__POPCNT__)
        return true;
#elif HQS_DETAIL_AVX512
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

// The widest path that HQS_VECTOR_PATH allows, read once per process.
inline vector_path widest_allowed_path()
{
    static const vector_path widest = [] {
        const char* const name = std::getenv("HQS_VECTOR_PATH");  // NOLINT(concurrency-mt-unsafe): read once
        for (const vector_path path : {vector_path::plain, vector_path::sse2, vector_path::avx2, vector_path::avx512}) {
            if (name != nullptr && std::string_view(name) == detail::path_name(path)) {
                return path;
            }
        }
        return vector_path::avx512_vbmi2;
    }();
    return widest;
}

inline vector_path fastest_path()
{
    for (const vector_path path :
         {vector_path::avx512_vbmi2, vector_path::avx512, vector_path::avx2, vector_path::sse2}) {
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

// Each layer's entry: job.run<Layer>() inlined into a function built for the layer's instruction
// set. A job declares its return type, which a recursive job could not deduce. Lambdas would not inherit the attribute,
// so the entries are these members, one per layer.
template <typename Layer>
struct target;

// NOLINTBEGIN(bugprone-macro-parentheses): a type and specifiers, which parentheses would break
#define HQS_DETAIL_TARGET_ENTRY(layer, attributes)                                                                     \
    template <>                                                                                                        \
    struct target<layer> {                                                                                             \
        template <typename Job>                                                                                        \
        attributes static auto run(const Job& job) -> decltype(job.template run<layer>())                              \
        {                                                                                                              \
            return job.template run<layer>();                                                                          \
        }                                                                                                              \
    }

// The plain layer is the one that constant evaluation takes.
HQS_DETAIL_TARGET_ENTRY(plain_layer, constexpr);
#if HQS_DETAIL_SSE2
HQS_DETAIL_TARGET_ENTRY(sse2_layer, inline);
#endif
#if HQS_DETAIL_AVX2
HQS_DETAIL_TARGET_ENTRY(avx2_layer, HQS_DETAIL_AVX2_TARGET);
#endif
#if HQS_DETAIL_AVX512
HQS_DETAIL_TARGET_ENTRY(avx512_layer, HQS_DETAIL_AVX512_TARGET);
HQS_DETAIL_TARGET_ENTRY(avx512_vbmi2_layer, HQS_DETAIL_AVX512_VBMI2_TARGET);
#endif

#undef HQS_DETAIL_TARGET_ENTRY
// NOLINTEND(bugprone-macro-parentheses)

// Runs job on `path`, which must be available: on the widest layer at or below it whose lanes take
// values of L, else on the plain layer (int64 is scanned plainly on the SSE2 path).
template <typename L, typename Job>
auto run_on_path([[maybe_unused]] vector_path path, const Job& job) -> decltype(job.template run<plain_layer>())
{
    HQS_DETAIL_ASSERT(detail::path_available(path));
#if HQS_DETAIL_AVX512
    if constexpr (avx512_vbmi2_layer::handles<L>) {
        if (path >= vector_path::avx512_vbmi2) {
            return target<avx512_vbmi2_layer>::run(job);
        }
    }
    if constexpr (avx512_layer::handles<L>) {
        if (path >= vector_path::avx512) {
            return target<avx512_layer>::run(job);
        }
    }
#endif
#if HQS_DETAIL_AVX2
    if constexpr (avx2_layer::handles<L>) {
        if (path >= vector_path::avx2) {
            return target<avx2_layer>::run(job);
        }
    }
#endif
#if HQS_DETAIL_SSE2
    if constexpr (sse2_layer::handles<L>) {
        if (path >= vector_path::sse2) {
            return target<sse2_layer>::run(job);
        }
    }
#endif
    return target<plain_layer>::run(job);
}

// The one shape of a job: Kernel::run<Layer>(args...), returning Result (a recursive kernel could
// not deduce it), held by value (references where Args names them).
template <typename Result, typename Kernel, typename... Args>
struct layer_job {
    std::tuple<Args...> args;

    // Result is void for most kernels, which [[nodiscard]] would not take.
    template <typename Layer>
    HQS_DETAIL_ALWAYS_INLINE constexpr Result run() const  // NOLINT(modernize-use-nodiscard)
    {
        return call<Layer>(std::index_sequence_for<Args...>{});
    }

    template <typename Layer, std::size_t... I>
    HQS_DETAIL_ALWAYS_INLINE constexpr Result call(std::index_sequence<I...>) const  // NOLINT(modernize-use-nodiscard)
    {
        return Kernel::template run<Layer>(std::get<I>(args)...);
    }
};

// Kernel::run<Layer>(args...) on `path`, which must be available, with the lanes for values of L.
template <typename Result, typename Kernel, typename L, typename... Args>
Result run_kernel_on_path(vector_path path, Args... args)
{
    return detail::run_on_path<L>(path, layer_job<Result, Kernel, Args...>{{args...}});
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_DISPATCH_HPP
