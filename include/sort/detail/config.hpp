// SPDX-License-Identifier: MIT
// What every header of the library needs first: the language it is written in, and the name of the
// build it is compiled as. Part of <sort/sort.hpp>; include that header instead.
#ifndef HQS_DETAIL_CONFIG_HPP
#define HQS_DETAIL_CONFIG_HPP

// MSVC keeps __cplusplus at 199711L unless told otherwise, and gives the language in _MSVC_LANG.
#if defined(_MSVC_LANG)
#define HQS_DETAIL_CPLUSPLUS _MSVC_LANG
#else
#define HQS_DETAIL_CPLUSPLUS __cplusplus
#endif

#if HQS_DETAIL_CPLUSPLUS < 202002L
// The headers check this macro and define nothing without it, so the #error is the only message.
#define HQS_DETAIL_HAVE_CXX20 0
#error "hqs needs C++20 or later: compile with -std=c++20 (MSVC: /std:c++20)"
#else
#define HQS_DETAIL_HAVE_CXX20 1
#endif

// The templates are compiled one way with the vector layers, another without them (HQS_NO_VECTOR),
// and a third where the scalar calls go to the precompiled library (HQS_PRECOMPILED). Each build
// names its own inline namespace, so that files compiled in different builds can share a program:
// their instances have different names, and none stands in for another's at link time.
#if defined(HQS_PRECOMPILED)
#define HQS_DETAIL_BUILD library_build
#define HQS_DETAIL_PRECOMPILED 1
#define HQS_DETAIL_VECTOR_LAYERS 0
#elif defined(HQS_NO_VECTOR)
#define HQS_DETAIL_BUILD plain_build
#define HQS_DETAIL_PRECOMPILED 0
#define HQS_DETAIL_VECTOR_LAYERS 0
#else
#define HQS_DETAIL_BUILD vector_build
#define HQS_DETAIL_PRECOMPILED 0
#define HQS_DETAIL_VECTOR_LAYERS 1
#endif

// HQS_ASSERTIONS (the CMake option of that name, on in the dev and CI presets) checks the
// preconditions and invariants of the partitions and leaves as they run, so that a broken lane
// operation stops at its line rather than looping or writing out of bounds. Off, the checks are not
// compiled. In constant evaluation a failed check is a compile error at its line.
#if defined(HQS_ASSERTIONS) && HQS_DETAIL_HAVE_CXX20
#include <cstdio>
#include <cstdlib>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

[[noreturn]] inline void assertion_failed(const char* condition, const char* file, int line) noexcept
{
    std::fprintf(stderr, "%s:%d: hqs: assertion failed: %s\n", file, line,
                 condition);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    std::abort();
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#define HQS_DETAIL_ASSERT(condition)                                                                                   \
    ((condition) ? static_cast<void>(0)                                                                                \
                 : ::hqs::HQS_DETAIL_BUILD::detail::assertion_failed(#condition, __FILE__, __LINE__))
#else
#define HQS_DETAIL_ASSERT(condition) static_cast<void>(0)
#endif

#endif  // HQS_DETAIL_CONFIG_HPP
