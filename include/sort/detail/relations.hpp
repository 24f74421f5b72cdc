// SPDX-License-Identifier: MIT
// How the sorts compare and move the caller's elements: the three relations of an order, the
// relations of the block path's scans, the traits that tell which faster path a call may take, and
// the test for a swap of the caller's own. Part of <sort/sort.hpp>; include that header instead.
//
// On the caller's types this uses only what the iterator and sortable concepts promise, and calls
// are qualified, so that argument-dependent lookup cannot pick a caller's function of the same name.
#ifndef HQS_DETAIL_RELATIONS_HPP
#define HQS_DETAIL_RELATIONS_HPP

#include <sort/detail/config.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hqs::inline HQS_DETAIL_BUILD {

// The default order, defined in <sort/sort.hpp>; the relations tell it apart by its type alone.
struct natural_order;

}  // namespace hqs::inline HQS_DETAIL_BUILD

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Whether the elements at a and b, as proj shows them, have a <= or a >= of their own.
// clang-format off
template <typename Iter, typename Proj>
concept projections_have_less_equal = requires(const Iter a, const Iter b, Proj& proj) {
    { std::invoke(proj, *a) <= std::invoke(proj, *b) } -> std::convertible_to<bool>;
};
template <typename Iter, typename Proj>
concept projections_have_greater_equal = requires(const Iter a, const Iter b, Proj& proj) {
    { std::invoke(proj, *a) >= std::invoke(proj, *b) } -> std::convertible_to<bool>;
};
// clang-format on

// The three relations between the elements at a and b. Calls are qualified so that argument-dependent
// lookup cannot pick a caller's function of the same name. Without a projection, the default order
// writes *a < *b itself: the same comparison as through std::identity, but without two more calls
// per comparison in an unoptimised build, where that doubles the time of a sort by swaps.
template <typename Comp, typename Proj, typename Iter, typename Other = Iter>
constexpr bool is_less(Comp& comp, Proj& proj, Iter a, Other b)
{
    if constexpr (std::same_as<Comp, natural_order> && std::same_as<Proj, std::identity>) {
        return static_cast<bool>(*a < *b);
    } else if constexpr (std::same_as<Comp, natural_order>) {
        return static_cast<bool>(std::invoke(proj, *a) < std::invoke(proj, *b));
    } else {
        return static_cast<bool>(std::invoke(comp, std::invoke(proj, *a), std::invoke(proj, *b)));
    }
}

// x <= y: the element's own <= in the default order where it has one, else !(y < x).
template <typename Comp, typename Proj, typename Iter, typename Other = Iter>
constexpr bool is_less_equal(Comp& comp, Proj& proj, Iter a, Other b)
{
    if constexpr (std::same_as<Comp, natural_order> && projections_have_less_equal<Iter, Proj>) {
        if constexpr (std::same_as<Proj, std::identity>) {
            return static_cast<bool>(*a <= *b);
        } else {
            return static_cast<bool>(std::invoke(proj, *a) <= std::invoke(proj, *b));
        }
    } else {
        return !detail::is_less(comp, proj, b, a);
    }
}

// x >= y: the element's own >= in the default order where it has one, else !(x < y).
template <typename Comp, typename Proj, typename Iter, typename Other = Iter>
constexpr bool is_greater_equal(Comp& comp, Proj& proj, Iter a, Other b)
{
    if constexpr (std::same_as<Comp, natural_order> && projections_have_greater_equal<Iter, Proj>) {
        if constexpr (std::same_as<Proj, std::identity>) {
            return static_cast<bool>(*a >= *b);
        } else {
            return static_cast<bool>(std::invoke(proj, *a) >= std::invoke(proj, *b));
        }
    } else {
        return !detail::is_less(comp, proj, a, b);
    }
}

// Whether the projection of the element at a is NaN, which no comparison orders transitively.
template <typename Proj, typename Iter>
constexpr bool projects_to_nan(Proj& proj, Iter a)
{
    using key = std::remove_cvref_t<std::indirect_result_t<Proj&, Iter>>;
    if constexpr (std::floating_point<key>) {
        const key x = std::invoke(proj, *a);
        return x != x;  // NOLINT(misc-redundant-expression): true for NaN alone, and constexpr
    } else {
        return false;
    }
}

// The two tests the partition makes on each value x against the pivot p. An element is left
// misplaced when the scan from the left stops at it, !(x <= p), and right misplaced when the scan
// from the right does, !(x >= p). In the default order these are the values' own <= and >=; under a
// name for < they are derived from it. They differ only where x or p is NaN.
struct built_in_relations {
    template <typename T>
    static constexpr bool left_misplaced(T x, T pivot)
    {
        return !(x <= pivot);
    }
    template <typename T>
    static constexpr bool right_misplaced(T x, T pivot)
    {
        return !(x >= pivot);
    }
};

struct derived_relations {
    template <typename T>
    static constexpr bool left_misplaced(T x, T pivot)
    {
        return pivot < x;
    }
    template <typename T>
    static constexpr bool right_misplaced(T x, T pivot)
    {
        return x < pivot;
    }
};

// Whether std::ranges::swap and std::ranges::iter_swap would find a swap of the caller's, by the
// lookup they make: argument-dependent, past these deleted stand-ins, on class and enumeration
// types only (a pointer's pointee is never looked into).
namespace own_swaps {
template <typename T>
void swap(T&, T&) = delete;
template <typename I1, typename I2>
void iter_swap(I1, I2) = delete;

// clang-format off
template <typename T>
concept has_swap = (std::is_class_v<T> || std::is_union_v<T> || std::is_enum_v<T>) &&
                   requires(T& a, T& b) { swap(a, b); };
template <typename Iter>
concept has_iter_swap = (std::is_class_v<Iter> || std::is_enum_v<Iter>) &&
                        requires(const Iter a, const Iter b) { iter_swap(a, b); };
// clang-format on
}  // namespace own_swaps

// Where moving is all that a swap of two elements would do, and nobody can tell the moves from the
// swaps: trivially copyable values, reached as themselves, with no swap of their own.
// clang-format off
template <typename Iter>
concept swaps_unobserved = std::is_trivially_copyable_v<std::iter_value_t<Iter>> &&
                           std::same_as<std::iter_reference_t<Iter>, std::iter_value_t<Iter>&> &&
                           !own_swaps::has_swap<std::iter_value_t<Iter>> && !own_swaps::has_iter_swap<Iter>;
// clang-format on

// Contiguous scalars that nobody can watch being swapped: they can be moved as plain values.
// clang-format off
template <typename Iter>
concept scalar_range = std::contiguous_iterator<Iter> && std::is_scalar_v<std::iter_value_t<Iter>> &&
                       swaps_unobserved<Iter>;
// clang-format on

// The standard library's names for the built-in < on arithmetic and enumeration values. On
// pointers they promise a total order even between unrelated objects, which the built-in < does
// not, so pointers are not among them.
// clang-format off
template <typename Comp, typename T>
concept names_built_in_less = (std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
                              (std::same_as<Comp, std::less<>> || std::same_as<Comp, std::less<T>> ||
                               std::same_as<Comp, std::ranges::less>);

// Where the fast paths, which compare the values themselves with the built-in <, give what the
// relations above give: contiguous scalars, no projection, and the default order or a name for <.
// That is enough for insert_sort, which uses only x < y. isort's block path also uses x <= y and
// x >= y: the built-in ones in the default order, the ones derived from < under a name for it. On
// floating point these differ (x <= NaN is false, !(NaN < x) is true), so the path is told which.
template <typename Iter, typename Comp, typename Proj>
concept compares_values_with_less =
    scalar_range<Iter> && std::same_as<Proj, std::identity> &&
    (std::same_as<Comp, natural_order> || names_built_in_less<Comp, std::iter_value_t<Iter>>);
// clang-format on

// The standard library's names for the built-in > on arithmetic and enumeration values.
// clang-format off
template <typename Comp, typename T>
concept names_built_in_greater = (std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
                                 (std::same_as<Comp, std::greater<>> || std::same_as<Comp, std::greater<T>> ||
                                  std::same_as<Comp, std::ranges::greater>);
// clang-format on

// Enumerations that convert to nothing, so hold any value of their underlying type.
template <typename T>
concept scoped_enum = std::is_enum_v<T> && !std::is_convertible_v<T, std::underlying_type_t<T>>;

// Values whose equal ones are identical, so that every correct sort of them in their own order, or
// its reverse, gives the one arrangement: integers, enumerations, pointers, strings (with the
// standard allocator, which no two strings can tell apart) and string views of the standard
// character traits, and pairs, tuples and arrays of such values. (Floating point is not among
// them: -0.0 and +0.0 are equal, and NaN is unordered.)
template <typename T>
struct identical_when_equal : std::bool_constant<std::integral<T> || std::is_enum_v<T> || std::is_pointer_v<T>> {
};
// clang-format off
template <typename C>
concept character = std::same_as<C, char> || std::same_as<C, wchar_t> || std::same_as<C, char8_t> ||
                    std::same_as<C, char16_t> || std::same_as<C, char32_t>;
// clang-format on
template <character C>
struct identical_when_equal<std::basic_string<C, std::char_traits<C>, std::allocator<C>>> : std::true_type {
};
template <character C>
struct identical_when_equal<std::basic_string_view<C, std::char_traits<C>>> : std::true_type {
};
template <typename A, typename B>
struct identical_when_equal<std::pair<A, B>>
    : std::bool_constant<identical_when_equal<A>::value && identical_when_equal<B>::value> {
};
template <typename... Ts>
struct identical_when_equal<std::tuple<Ts...>> : std::bool_constant<(identical_when_equal<Ts>::value && ...)> {
};
template <typename T, std::size_t N>
struct identical_when_equal<std::array<T, N>> : identical_when_equal<T> {
};

// String views, which point into memory to compare (dear_to_compare in choice.hpp).
template <typename T>
struct string_view_like : std::false_type {
};
template <typename C, typename Traits>
struct string_view_like<std::basic_string_view<C, Traits>> : std::true_type {
};

// The keys that proj gives.
template <typename Iter, typename Proj>
using key_t = std::remove_cvref_t<std::indirect_result_t<Proj&, Iter>>;

// The relations that the block partition compares with: the values' own <= and >= in the default
// order, and those derived from < under a name for it (they differ for NaN).
template <typename Comp>
using relations_of = std::conditional_t<std::same_as<Comp, natural_order>, built_in_relations, derived_relations>;

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_RELATIONS_HPP
