// SPDX-License-Identifier: MIT
// Which path a call of isort takes. Part of <sort/sort.hpp>; include that header instead.
//
// The first row that matches decides (Rel: the relations that the scans compare with, the values'
// own or those derived from <; "name of <" is std::less<>, std::less<T> or std::ranges::less, and
// likewise for >):
//
// clang-format off
// | element                              | order              | proj                         | iterator                   | path (partition, leaf, rules) |
// |--------------------------------------|--------------------|------------------------------|----------------------------|-------------------------------|
// | integer, float, double, enum; object | default, name of < | identity                     | contiguous                 | values: block partition with the vector scans, network leaves; split rules, strict for floating point found with NaN or zeros of both signs |
// | pointer (default only)               |                    |                              |                            |                               |
// | integer, float, double, scoped enum  | name of >          | identity                     | contiguous                 | mirrored values: the row above on the mirror images |
// | a type of the two rows above         | default, name of < | identity                     | reverse of contiguous      | reversed values: the range under the iterators by the row above, or by the first row under a name of >; floating point with NaN or zeros of both signs, and isort_exact, by comparisons |
// |                                      | or of >            |                              |                            |                               |
// | records                              | default, name of < | onto an integer, float or    | random access              | keys: block partition by keys gathered for the vector scans; leaves by packed (key, position) pairs or insertion; strict rules |
// |                                      |                    | double key                   |                            |                               |
// | anything else                        | any                | any                          | random access              | comparisons: block partition by comp's relations; insertion leaves (binary search where comparisons are dear); split rules where equal values are identical (sorts_by_value), else strict |
// clang-format on
//
// In a file compiled with HQS_PRECOMPILED, the first two rows on the library's types, and the
// third's range under its iterators, go to the precompiled library instead (precompiled.hpp).
// isort_exact takes the same paths with rules that never fire, but for the third row's, since
// the other way along the range would be another sequence of partitions.
//
// Where nobody can tell how the elements move, the partition need not be the documented one: on
// the first two rows, under isort's rules (not isort_exact's) and with every place wanted (not
// iselect's nor ipartial_sort's, which leave the rest as the partitions do), for integers,
// enumerations and pointers, and for floating point that the one scan before the sort finds
// without NaN and zeros of both signs (has_one_arrangement), a layer that offers them sorts wide
// leaves in registers (sorts_wide_leaves: AVX-512's and AVX2's 4- and 8-byte lanes) and partitions
// by compress-stores (compress.hpp; compresses_values: their 4-byte lanes). Floating point with NaN
// or both zeros, the plain and SSE2 layers and constant evaluation keep the block partition and the
// leaves of 31, as every other row does.
#ifndef HQS_DETAIL_CHOICE_HPP
#define HQS_DETAIL_CHOICE_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>

#include <concepts>
#include <functional>
#include <iterator>
#include <type_traits>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Values: integers, float and double, enumerations, and, in the default order only, object
// pointers, which the vector scans compare as addresses. long double goes by comparisons.
template <typename Iter, typename Comp, typename Proj, typename T = std::iter_value_t<Iter>>
concept block_sortable = compares_values_with_less<Iter, Comp, Proj> &&
    (std::integral<T> || std::same_as<T, float> || std::same_as<T, double> || std::is_enum_v<T> ||
     (std::same_as<Comp, natural_order> && std::is_pointer_v<T> && std::is_object_v<std::remove_pointer_t<T>>));

// Mirrored values: under a name for >, each value's mirror image (mirrored_value in loop.hpp)
// stands to the others under < as the values do under >.
// clang-format off
template <typename Iter, typename Comp, typename Proj, typename T = std::iter_value_t<Iter>>
concept mirror_sortable = scalar_range<Iter> && std::same_as<Proj, std::identity> && names_built_in_greater<Comp, T> &&
                          (std::integral<T> || std::same_as<T, float> || std::same_as<T, double> || scoped_enum<T>);
// clang-format on

// Keys: a projection onto an arithmetic key that the vector scans compare.
// clang-format off
template <typename Iter, typename Comp, typename Proj, typename K = key_t<Iter, Proj>>
concept vector_keys = !std::same_as<Proj, std::identity> &&
                      ((std::integral<K> && !std::same_as<K, bool>) || std::same_as<K, float> || std::same_as<K, double>) &&
                      (std::same_as<Comp, natural_order> || names_built_in_less<Comp, K>);
// clang-format on

// The values' rules: every correct sort of these gives one arrangement, where floating point holds
// no NaN and no zeros of both signs (has_one_arrangement checks that), so their fallback is unseen.
template <typename T>
concept sorts_to_one_arrangement =
    std::integral<T> || std::floating_point<T> || std::is_enum_v<T> || std::is_pointer_v<T>;

// The range under a reverse iterator: its base, where that is contiguous.
template <typename Iter>
struct reversed_contiguous : std::false_type {
};
template <std::contiguous_iterator Base>
struct reversed_contiguous<std::reverse_iterator<Base>> : std::true_type {
    using base = Base;
};

// The order that sorts the range under a reverse iterator as comp sorts the reversed view: the
// other one (std::greater<> for the default order or a name of <, std::less<> for a name of >).
template <typename Comp, typename T>
using flipped_order = std::conditional_t<names_built_in_greater<Comp, T>, std::less<>, std::greater<>>;

// Reversed values: reverse iterators over contiguous values that sort to one arrangement, whose
// range under them in the other order takes the values' or the mirrored values' path. Whatever
// sorts them, the result is the same, so the partitions may run the other way along the range.
// clang-format off
template <typename Iter, typename Comp, typename Proj, typename T = std::iter_value_t<Iter>>
concept reverse_sortable =
    reversed_contiguous<Iter>::value && std::same_as<Proj, std::identity> && sorts_to_one_arrangement<T> &&
    (std::same_as<Comp, natural_order> || names_built_in_less<Comp, T> || names_built_in_greater<Comp, T>) &&
    (block_sortable<typename reversed_contiguous<Iter>::base, flipped_order<Comp, T>, Proj> ||
     mirror_sortable<typename reversed_contiguous<Iter>::base, flipped_order<Comp, T>, Proj>);
// clang-format on

enum class sort_path { values, mirrored_values, reversed_values, keys, comparisons };

template <typename Iter, typename Comp, typename Proj>
inline constexpr sort_path path_of = block_sortable<Iter, Comp, Proj>     ? sort_path::values
                                     : mirror_sortable<Iter, Comp, Proj>  ? sort_path::mirrored_values
                                     : reverse_sortable<Iter, Comp, Proj> ? sort_path::reversed_values
                                     : vector_keys<Iter, Comp, Proj>      ? sort_path::keys
                                                                          : sort_path::comparisons;

// The comparisons' rules: not strict where nobody can watch the sort and equal values are
// identical, so that every correct sort of them in their own order, or its reverse, gives one
// arrangement (identical_when_equal in relations.hpp), with no projection and no iterator with a
// swap of its own, in the default order or under a standard name of < or >.
// clang-format off
template <typename Iter, typename Comp, typename Proj, typename T = std::iter_value_t<Iter>>
concept sorts_by_value = identical_when_equal<T>::value && std::same_as<Proj, std::identity> &&
                         std::same_as<std::iter_reference_t<Iter>, T&> && !own_swaps::has_iter_swap<Iter> &&
                         (std::same_as<Comp, natural_order> || std::same_as<Comp, std::less<>> ||
                          std::same_as<Comp, std::less<T>> || std::same_as<Comp, std::ranges::less> ||
                          std::same_as<Comp, std::greater<>> || std::same_as<Comp, std::greater<T>> ||
                          std::same_as<Comp, std::ranges::greater>);
// clang-format on

// The comparisons' leaves: binary search where a comparison costs more than the mispredicted
// branches of a search (values that point into memory to compare, anything not trivially copyable).
template <typename Iter, typename Proj, typename T = key_t<Iter, Proj>>
concept dear_to_compare = !std::is_trivially_copyable_v<T> || string_view_like<T>::value;

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_CHOICE_HPP
