// SPDX-License-Identifier: MIT
// The sorts that the precompiled library holds, and the calls that go to it. Part of
// <sort/sort.hpp>; include that header instead.
//
// The library (src/precompiled.cpp, CMake target hqs::precompiled) is built once with the vector
// layers, and holds isort and isort_exact of each value type below, on contiguous ranges, in the
// default order and under the standard names of >. A file compiled with HQS_PRECOMPILED leaves the
// vector layers out, and its calls of those sorts go to the library when they run; under
// constant evaluation they still take the header's own loop. Every other call is compiled from the
// header, as it is without the library but for the vector layers: same results, plain C++ code.
#ifndef HQS_DETAIL_PRECOMPILED_HPP
#define HQS_DETAIL_PRECOMPILED_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/split_rules.hpp>

#include <concepts>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>

// The value types of the library's sorts, as X(type), once each: the list that both the calls here
// and the library's instances are made from.
#define HQS_DETAIL_PRECOMPILED_TYPES(X)                                                                                \
    X(char)                                                                                                            \
    X(signed char)                                                                                                     \
    X(unsigned char)                                                                                                   \
    X(short)                                                                                                           \
    X(unsigned short)                                                                                                  \
    X(int)                                                                                                             \
    X(unsigned int)                                                                                                    \
    X(long)                                                                                                            \
    X(unsigned long)                                                                                                   \
    X(long long)                                                                                                       \
    X(unsigned long long)                                                                                              \
    X(float)                                                                                                           \
    X(double)

// Outside the builds' namespaces: a file compiled with HQS_PRECOMPILED and the library, compiled
// without it, name the same functions.
namespace hqs::precompiled {

enum class order : unsigned char { ascending, descending };

// isort and isort_exact on [first, last), ascending in the default order (the values' own <, <= and
// >=), descending under std::greater<>. Defined in the library for the types above.
template <typename T, order Order>
void isort(T* first, T* last);
template <typename T, order Order>
void isort_exact(T* first, T* last);

}  // namespace hqs::precompiled

namespace hqs::inline HQS_DETAIL_BUILD::detail {

template <typename T>
inline constexpr bool precompiled_value = false;
// NOLINTBEGIN(bugprone-macro-parentheses): a type, which parentheses would break
#define HQS_DETAIL_PRECOMPILED_VALUE(T)                                                                                \
    template <>                                                                                                        \
    inline constexpr bool precompiled_value<T> = true;
HQS_DETAIL_PRECOMPILED_TYPES(HQS_DETAIL_PRECOMPILED_VALUE)
#undef HQS_DETAIL_PRECOMPILED_VALUE
// NOLINTEND(bugprone-macro-parentheses)

// The order of a call that the library holds: the default one, or a standard name of >, each of
// which compares as std::greater<> does on these values.
template <typename Comp, typename T>
inline constexpr bool precompiled_order =
    std::same_as<Comp, natural_order> || std::same_as<Comp, std::greater<>> || std::same_as<Comp, std::greater<T>> ||
    std::same_as<Comp, std::ranges::greater>;

// A call that goes to the library, in a file compiled with HQS_PRECOMPILED: isort's rules or
// isort_exact's, on contiguous values of the types above, in one of those orders, no projection.
// clang-format off
template <typename Rules, typename Iter, typename Comp, typename Proj, typename T = std::iter_value_t<Iter>>
concept precompiled_call =
    HQS_DETAIL_PRECOMPILED != 0 && scalar_range<Iter> && std::same_as<Proj, std::identity> &&
    precompiled_value<T> && precompiled_order<Comp, T> &&
    (std::same_as<Rules, split_rules> || std::same_as<Rules, exact_split_rules>);
// clang-format on

template <typename Rules, typename Comp, typename T>
void run_precompiled(T* first, T* last)
{
    constexpr auto order =
        std::same_as<Comp, natural_order> ? precompiled::order::ascending : precompiled::order::descending;
    if constexpr (std::same_as<Rules, exact_split_rules>) {
        precompiled::isort_exact<T, order>(first, last);
    } else {
        precompiled::isort<T, order>(first, last);
    }
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_PRECOMPILED_HPP
