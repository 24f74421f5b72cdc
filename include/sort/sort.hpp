// In-place sorting of random-access ranges: a stable insertion sort, and a hybrid quicksort that
// partitions around the first element and finishes short ranges with the insertion sort.
//
// Both templates come in the shapes of std::ranges::sort: (first, last, comp, proj), where last may
// be a sentinel of another type, and (range, comp, proj). They sort into ascending order under
// comp, looking at each element through proj, in place; they allocate nothing, move elements only
// by swapping two of them, return nothing and are constexpr. A range with first >= last (iterators,
// or a sentinel that can be subtracted from first) is left alone.
//
// The sorts use three relations. In the default order, natural_order, they are the elements' own
// <, <= and >= (applied to the projections, if any); an element that has < but not <= or >= gets
// the missing one from <, as a comparator would. With any other comparator they all come from
// comp: x < y is comp(x, y), x <= y is !comp(y, x), x >= y is !comp(x, y). Either way, an order
// that is not consistent (NaN among doubles, a comparator that answers at random) leaves the range
// unsorted, but the sort ends, stays inside the range and keeps every element.
//
// Where nobody can tell the difference, the work is done another way: on a contiguous range of
// scalars (integers, floating point, pointers), whose swaps cannot be observed, insert_sort shifts
// values along instead of swapping neighbours; isort on contiguous integers, float, double,
// enumerations and (in the default order) pointers finds the misplaced elements in blocks and moves
// them (detail/blocks.hpp), with the widest vector instructions the processor has among SSE2, AVX2
// and AVX-512, chosen at run time (detail/dispatch.hpp; define SORT_NO_VECTOR for plain C++ only).
// It sorts integer leaves with sorting networks, in vector registers where it has AVX2; float and
// double leaves with a network too where that gives insertion's arrangement (no NaN; signed zeros
// in their order), else by shifting insertion, as it sorts the other leaves. Each insertion, each
// leaf and each partition ends in the arrangement that the swaps give, bit for bit, NaN and signed
// zeros included, and integers sort to one arrangement whatever sorts them, so the result is the
// same too. Those paths compare with the built-in operators, so they are taken only in the default
// order and under the standard library's names for the built-in < (see
// detail::compares_values_with_less), never with a projection.
// Every other element type is partitioned in blocks too, by comp's own calls (partition_in_blocks_by):
// by the documented swaps, or by moves where the elements are trivially copyable and have no swap
// of their own, so that nothing can tell; with a projection onto an arithmetic key, in the default
// order or under a name for <, the keys are gathered and compared by the vector scans above, and
// leaves of records by small integer keys are sorted as (key, position) pairs by the networks.
// Input in order, and badly split ranges, are described in detail/shapes.hpp.
// (With GCC the plain neighbour swap on int is also slow: it becomes overlapping loads and stores
// that stall, GCC PR 115777.)
#ifndef SORT_SORT_HPP
#define SORT_SORT_HPP

#include <sort/detail/dispatch.hpp>
#include <sort/detail/insertion.hpp>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <ranges>
#include <type_traits>
#include <utility>

namespace sort {

// The default order: the sorts compare elements, or their projections, with their own <, <= and
// >=, so that these three need not agree with one another as a comparator's derived relations do;
// where an element lacks <= or >=, that one is derived from < (x <= y as !(y < x), x >= y as
// !(x < y)). Called as a comparator, it is x < y, so it can be handed to any algorithm that takes one.
// clang-format off
struct natural_order {
    template <typename T, typename U>
        requires requires(T&& x, U&& y) {
            { std::forward<T>(x) < std::forward<U>(y) } -> std::convertible_to<bool>;
        }
    constexpr bool operator()(T&& x, U&& y) const
    {
        return static_cast<bool>(std::forward<T>(x) < std::forward<U>(y));
    }
};
// clang-format on

// Iterators whose elements the sorts can order in place in the default order: random access,
// writable elements that can be swapped, and x < y between the elements as proj shows them.
// (clang-format 14 mangles concept definitions.)
// clang-format off
template <typename Iter, typename Proj = std::identity>
concept sortable_iterator = std::random_access_iterator<Iter> && std::indirectly_swappable<Iter> &&
                            requires(const Iter a, const Iter b, Proj& proj) {
                                { std::invoke(proj, *a) < std::invoke(proj, *b) } -> std::convertible_to<bool>;
                            };
// clang-format on

namespace detail {

// std::projected<Iter, Proj> as a class nested in a template, so that argument-dependent lookup on
// it does not look into the classes of Iter's value type (that could instantiate a class template
// that cannot be completed); the standard's own is made so in C++23 (P2538).
template <typename Iter, typename Proj>
struct projected_of {
    struct type {
        using value_type = std::remove_cvref_t<std::indirect_result_t<Proj&, Iter>>;
        using difference_type = std::iter_difference_t<Iter>;
        std::indirect_result_t<Proj&, Iter> operator*() const;  // never defined: only looked at
    };
};

// What the sorts need of Iter, comp and proj: the default order needs the three comparisons; any
// other comparator must be a strict weak order on the projections, as std::ranges::sort asks
// (std::sortable, with the projection above).
// clang-format off
template <typename Iter, typename Comp, typename Proj>
concept sortable_by = (std::same_as<Comp, natural_order> && sortable_iterator<Iter, Proj>) ||
                      (!std::same_as<Comp, natural_order> && std::random_access_iterator<Iter> &&
                       std::permutable<Iter> && std::indirectly_readable<Iter> &&
                       std::indirectly_regular_unary_invocable<Proj, Iter> &&
                       std::indirect_strict_weak_order<Comp, typename projected_of<Iter, Proj>::type>);
// clang-format on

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

// The values isort's block path takes: integers, float and double, enumerations, and, in the
// default order only, object pointers, which the vector scans compare as addresses (the built-in <
// is all the contract asks there, and pointers with the same address are the same value). long
// double takes the swapping path.
template <typename Iter, typename Comp, typename Proj, typename T = std::iter_value_t<Iter>>
concept block_sortable =
    compares_values_with_less<Iter, Comp, Proj> &&
    (std::integral<T> || std::same_as<T, float> || std::same_as<T, double> || std::is_enum_v<T> ||
     (std::same_as<Comp, natural_order> && std::is_pointer_v<T> && std::is_object_v<std::remove_pointer_t<T>>));
// clang-format on

// The relations that the block partition compares with: the values' own <= and >= in the default
// order, and those derived from < under a name for it (they differ for NaN).
template <typename Comp>
using relations_of = std::conditional_t<std::same_as<Comp, natural_order>, built_in_relations, derived_relations>;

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

// insert_sort on [first, last), which holds at least one element.
template <typename Iter, typename Comp, typename Proj>
constexpr void insert_sort_range(Iter first, Iter last, Comp& comp, Proj& proj)
{
    if constexpr (compares_values_with_less<Iter, Comp, Proj>) {
        const auto values = std::to_address(first);
        detail::insert_values(values, values + static_cast<std::ptrdiff_t>(last - first));
    } else if constexpr (swaps_unobserved<Iter>) {
        // Where nobody can tell a swap from moves, each element is lifted out and the greater ones
        // shifted up past it, one move each, to where the neighbour swaps would take it.
        for (Iter head = std::ranges::next(first); head < last; ++head) {
            std::iter_value_t<Iter> value = *head;
            Iter cursor = head;
#if defined(__cpp_exceptions)
            try {
#endif
                for (; cursor > first && detail::is_less(comp, proj, &value, std::ranges::prev(cursor)); --cursor) {
                    *cursor = *std::ranges::prev(cursor);
                }
#if defined(__cpp_exceptions)
            } catch (...) {
                *cursor = value;  // the range holds every element once again
                throw;
            }
#endif
            *cursor = value;
        }
    } else {
        for (Iter head = std::ranges::next(first); head < last; ++head) {
            for (Iter cursor = head; cursor > first; --cursor) {
                const Iter before = std::ranges::prev(cursor);
                if (!detail::is_less(comp, proj, cursor, before)) {
                    break;
                }
                std::ranges::iter_swap(cursor, before);
            }
        }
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

// Whether the documented sort would move nothing in [first, last): no element is less than the one
// before it, by the right scan's x >= y. Where the order is consistent (x >= y is !(x < y), and
// transitive), every element is then >= all those before it, so each partition leaves its pivot
// where it stands, and insertion, which asks x < y, moves nothing. Floating-point keys are ordered
// so only without NaN, so a NaN stops the test; with an order that is not consistent, the sort's
// promise is only to end, stay inside the range and keep every element, which stopping keeps.
template <typename Iter, typename Comp, typename Proj>
constexpr bool rest_in_order(Iter first, Iter last, Comp& comp, Proj& proj)
{
    if (detail::projects_to_nan(proj, first)) {
        return false;
    }
    for (Iter before = first, next = std::ranges::next(first); next < last; before = next, ++next) {
        if (detail::projects_to_nan(proj, next) || !detail::is_greater_equal(comp, proj, next, before)) {
            return false;
        }
    }
    return true;
}

// The scans of the block partition for any element type: comp's relations, called on each element
// of a block and the pivot (where mover keeps it), the offsets written without a branch on the
// answers, as blocks.hpp's plain scans write them.
template <typename Comp, typename Proj, typename Mover>
struct comparison_scans {
    Comp& comp;
    Proj& proj;
    const Mover& mover;

    template <typename Iter>
    constexpr int left(Iter base, int n, unsigned char* out) const
    {
        const auto pivot = mover.pivot_at();
        int count = 0;
        for (int i = 0; i < n; ++i) {
            out[count] = static_cast<unsigned char>(i);
            count +=
                int{!detail::is_less_equal(comp, proj, base + static_cast<std::iter_difference_t<Iter>>(i), pivot)};
        }
        return count;
    }
    template <typename Iter>
    constexpr int right(Iter base, int n, unsigned char* out) const
    {
        const auto pivot = mover.pivot_at();
        int count = 0;
        for (int i = n; i-- > 0;) {
            out[count] = static_cast<unsigned char>(i);
            count +=
                int{!detail::is_greater_equal(comp, proj, base + static_cast<std::iter_difference_t<Iter>>(i), pivot)};
        }
        return count;
    }
    template <typename Iter>
    [[nodiscard]] constexpr bool right_misplaced(Iter at) const
    {
        return !detail::is_greater_equal(comp, proj, at, mover.pivot_at());
    }
};

// partition_in_blocks with the pivot's value held aside by mover. If a comparison or a projection
// throws, the value goes back to its slot, so that the range still holds every element once.
template <typename Iter, typename Scans>
constexpr Iter partition_through_hole(Iter first, Iter last, const Scans& scans, moves_through_hole<Iter>& mover)
{
#if defined(__cpp_exceptions)
    try {
        return detail::partition_in_blocks<partition_block>(first, last, scans, mover);
    } catch (...) {
        mover.finish();
        throw;
    }
#else
    return detail::partition_in_blocks<partition_block>(first, last, scans, mover);
#endif
}

// The partition of isort on [first, last), at least two elements, for any element type: the pairs
// of blocks.hpp, found a block at a time without a branch on the comparisons, which the processor
// could not guess, and made by the documented swaps or, where nobody can tell, by moves through the
// pivot's slot. The arrangement and the pivot's place are those of the documented scans; comp and
// proj are called on every element of a block, and twice more on those of the last window (less
// than two blocks), so at most 4 * partition_block times more a partition than by those scans.
template <typename Iter, typename Comp, typename Proj>
constexpr Iter partition_in_blocks_by(Iter first, Iter last, Comp& comp, Proj& proj)
{
    if constexpr (swaps_unobserved<Iter>) {
        moves_through_hole<Iter> mover(first);
        return detail::partition_through_hole(
            first, last, comparison_scans<Comp, Proj, moves_through_hole<Iter>>{comp, proj, mover}, mover);
    } else {
        moves_by_swaps<Iter> mover(first);
        return detail::partition_in_blocks<partition_block>(
            first, last, comparison_scans<Comp, Proj, moves_by_swaps<Iter>>{comp, proj, mover}, mover);
    }
}

// isort's loop on [first, last), for any element type: each partition (partition(first, last)) is
// followed by recurse on the smaller side, ranges of at most insert_sort_cutoff elements go to
// partition.leaf, and a loop on the larger one, so the recursion is at
// most log2(n) deep. Where a partition leaves its pivot in front of a rest in order, nothing would
// move again, and the sort stops.
template <typename Iter, typename Comp, typename Proj, typename Partition, typename Recurse>
SORT_DETAIL_ALWAYS_INLINE constexpr void isort_loop(Iter first, Iter last, Comp& comp, Proj& proj,
                                                    const Partition& partition, const Recurse& recurse)
{
    while (last - first > insert_sort_cutoff) {
        const Iter pivot = partition(first, last);
        const Iter after_pivot = std::ranges::next(pivot);
        if (pivot == first && detail::rest_in_order(after_pivot, last, comp, proj)) {
            return;
        }
        if (pivot - first < last - after_pivot) {
            recurse(first, pivot);
            first = after_pivot;
        } else {
            recurse(after_pivot, last);
            last = pivot;
        }
    }
    if (first < last) {
        partition.leaf(first, last);
    }
}

// The partition by comp's relations, a block at a time (partition_in_blocks_by), and insertion.
template <typename Comp, typename Proj>
struct partition_by_comparisons {
    Comp& comp;
    Proj& proj;
    template <typename Iter>
    SORT_DETAIL_ALWAYS_INLINE constexpr Iter operator()(Iter first, Iter last) const
    {
        return detail::partition_in_blocks_by(first, last, comp, proj);
    }
    template <typename Iter>
    SORT_DETAIL_ALWAYS_INLINE constexpr void leaf(Iter first, Iter last) const
    {
        detail::insert_sort_range(first, last, comp, proj);
    }
};

// isort on [first, last) for any element type.
template <typename Iter, typename Comp, typename Proj>
constexpr void isort_by_swaps(Iter first, Iter last, Comp& comp, Proj& proj)
{
    detail::isort_loop(first, last, comp, proj, partition_by_comparisons<Comp, Proj>{comp, proj},
                       [&](Iter f, Iter l) { detail::isort_by_swaps(f, l, comp, proj); });
}

// The keys that proj gives, where the block path's vector scans can compare them: integers, float
// and double, in the default order or under a name for the built-in <.
template <typename Iter, typename Proj>
using key_t = std::remove_cvref_t<std::indirect_result_t<Proj&, Iter>>;

// clang-format off
template <typename Iter, typename Comp, typename Proj, typename K = key_t<Iter, Proj>>
concept vector_keys = !std::same_as<Proj, std::identity> &&
                      ((std::integral<K> && !std::same_as<K, bool>) || std::same_as<K, float> || std::same_as<K, double>) &&
                      (std::same_as<Comp, natural_order> || names_built_in_less<Comp, K>);
// clang-format on

// GCC 12 sees that the scans of a gathered stretch start at the start of its buffer, and takes
// their chunks from the top, and the last few values below them, for reads that could run on below
// it (-Waggressive-loop-optimizations, -Warray-bounds); they never do, since each chunk is read
// only while a whole chunk is left, and the values below the last one are fewer than a chunk.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waggressive-loop-optimizations"
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
// The loops that gather keys: unrolled, and never vectorised, since a vector gather and scatter of
// the keys (which clang makes on the AVX-512 path) takes several times as long as plain loads and
// stores.
#if defined(__clang__)
#define SORT_DETAIL_GATHER_LOOP _Pragma("clang loop vectorize(disable) unroll_count(8)")
#elif defined(__GNUC__)
#define SORT_DETAIL_GATHER_LOOP _Pragma("GCC unroll 8")
#else
#define SORT_DETAIL_GATHER_LOOP
#endif

// Asks the processor to fetch the n elements below at, where it would not fetch ahead by itself.
template <typename T>
SORT_DETAIL_ALWAYS_INLINE inline void prefetch_below([[maybe_unused]] const T* at, [[maybe_unused]] int n)
{
#if defined(__GNUC__) || defined(__clang__)
    constexpr int line = 64;
    const auto* const end = reinterpret_cast<const char*>(at);
    for (int i = 1; i <= n * static_cast<int>(sizeof(T)); i += line) {
        __builtin_prefetch(end - i);
    }
#endif
}

// The scans of the block partition on keys: each stretch's keys are gathered into a buffer and
// compared with the pivot's key by the vector scans of scalars (scan.hpp), which find the same
// offsets as comp's relations on the keys would (Rel is those relations, built in or derived
// from <). The projection is regular, so the pivot's key is taken once.
template <typename Lanes, typename Rel, typename Iter, typename Proj>
struct key_scans {
    using key = key_t<Iter, Proj>;
    Proj& proj;
    key pivot;
    key* keys;  // room for 2 * partition_block keys

    SORT_DETAIL_ALWAYS_INLINE constexpr void gather(Iter base, int n) const
    {
        if constexpr (std::is_member_object_pointer_v<Proj>) {
            // A member's offset, which the stores of keys could otherwise be taken to change.
            const Proj member = proj;
            SORT_DETAIL_GATHER_LOOP
            for (int i = 0; i < n; ++i) {
                keys[i] = (*(base + static_cast<std::iter_difference_t<Iter>>(i))).*member;
            }
        } else {
            SORT_DETAIL_GATHER_LOOP
            for (int i = 0; i < n; ++i) {
                keys[i] = std::invoke(proj, *(base + static_cast<std::iter_difference_t<Iter>>(i)));
            }
        }
    }
    SORT_DETAIL_ALWAYS_INLINE constexpr int left(Iter base, int n, unsigned char* out) const
    {
        gather(base, n);
        return detail::left_offsets<Lanes, Rel>(keys, n, pivot, out);
    }
    SORT_DETAIL_ALWAYS_INLINE constexpr int right(Iter base, int n, unsigned char* out) const
    {
        // The right scan's stretches lie one below the other, and each is gathered upwards, so the
        // processor would fetch nothing ahead of the next one; asked to, it takes about a tenth off
        // the time on records.
        if constexpr (std::contiguous_iterator<Iter>) {
            if (!std::is_constant_evaluated()) {
                detail::prefetch_below(std::to_address(base), n);
            }
        }
        gather(base, n);
        return detail::right_offsets<Lanes, Rel>(keys, n, pivot, out);
    }
    [[nodiscard]] SORT_DETAIL_ALWAYS_INLINE constexpr bool right_misplaced(Iter at) const
    {
        return Rel::right_misplaced(static_cast<key>(std::invoke(proj, *at)), pivot);
    }
};

// Leaves of records that nobody can watch being moved, by integer keys of at most four bytes,
// and not too large to copy aside: insertion leaves them ordered by key and, among equal keys, in
// the order they came, which is the order of (key, position) pairs. So the pairs are packed into
// 8-byte integers, sorted by the leaf networks, and the records put in their order.
template <typename Iter, typename Proj, typename K = key_t<Iter, Proj>>
concept leaf_by_packed_keys = swaps_unobserved<Iter> && std::integral<K> && sizeof(K) <= 4 &&
                              sizeof(std::iter_value_t<Iter>) <= 32;

template <typename Lanes, typename Iter, typename Proj>
SORT_DETAIL_ALWAYS_INLINE inline void sort_leaf_by_packed_keys(Iter first, Iter last, Proj& proj)
{
    using key = key_t<Iter, Proj>;
    using value = std::iter_value_t<Iter>;
    using offset = std::iter_difference_t<Iter>;
    const auto size = static_cast<int>(last - first);
    std::uint64_t packed[insert_sort_cutoff];
    for (int i = 0; i < size; ++i) {
        const auto k = static_cast<std::int64_t>(std::invoke(proj, *(first + static_cast<offset>(i))));
        const auto biased = static_cast<std::uint64_t>(k - std::int64_t{std::numeric_limits<key>::min()});
        packed[i] = biased << 32U | static_cast<std::uint64_t>(i);
    }
    detail::sort_block_leaf<Lanes>(packed, packed + size);
    alignas(value) unsigned char aside[insert_sort_cutoff * sizeof(value)];
    std::memcpy(aside, std::addressof(*first), static_cast<std::size_t>(size) * sizeof(value));
    for (int i = 0; i < size; ++i) {
        std::memcpy(std::addressof(*(first + static_cast<offset>(i))),
                    aside + (packed[i] & 0xffffffffU) * sizeof(value), sizeof(value));
    }
}

// Leaves of the other records that nobody can watch being moved. Insertion leaves them ordered by
// key and, among equal keys, in the order they came; where < on the keys is a strict weak order
// (integers, and floating point without NaN, -0.0 and +0.0 being equivalent), that puts each record
// at its rank: the number of keys less than its own, plus the number of equal ones before it. The
// ranks are counted over 32 slots whatever the leaf's size, the unused ones holding the greatest
// key (never less than a key, and when equal to one, after it), a loop without a branch that the
// compiler can vectorise; against insertion of the records themselves it takes about a quarter
// off the sort of 16- and 32-byte records. Returns false, having moved nothing, on a NaN key.
template <typename Iter, typename Proj>
SORT_DETAIL_ALWAYS_INLINE inline bool sort_leaf_by_ranks(Iter first, Iter last, Proj& proj)
{
    using key = key_t<Iter, Proj>;
    using value = std::iter_value_t<Iter>;
    using offset = std::iter_difference_t<Iter>;
    constexpr int slots = 32;
    static_assert(insert_sort_cutoff <= slots);
    const auto size = static_cast<int>(last - first);
    key keys[slots];
    bool unordered = false;
    for (int i = 0; i < size; ++i) {
        keys[i] = std::invoke(proj, *(first + static_cast<offset>(i)));
        if constexpr (std::floating_point<key>) {
            unordered |= std::isnan(keys[i]);
        }
    }
    if (unordered) {
        return false;
    }
    std::fill(keys + size, keys + slots,
              std::numeric_limits<key>::has_infinity ? std::numeric_limits<key>::infinity()
                                                     : std::numeric_limits<key>::max());
    unsigned char ranks[slots];
    for (int i = 0; i < size; ++i) {
        const key own = keys[i];
        int rank = 0;
        for (int j = 0; j < slots; ++j) {
            rank += int{keys[j] < own} + int{keys[j] == own && j < i};
        }
        ranks[i] = static_cast<unsigned char>(rank);
    }
    alignas(value) unsigned char aside[insert_sort_cutoff * sizeof(value)];
    std::memcpy(aside, std::addressof(*first), static_cast<std::size_t>(size) * sizeof(value));
    for (int i = 0; i < size; ++i) {
        std::memcpy(std::addressof(*(first + static_cast<offset>(ranks[i]))),
                    aside + static_cast<std::size_t>(i) * sizeof(value), sizeof(value));
    }
    return true;
}

// The partition on keys, with Lanes' scans; the elements move as partition_in_blocks_by moves them.
template <typename Lanes, typename Rel, typename Comp, typename Proj>
struct partition_by_keys {
    Comp& comp;
    Proj& proj;
    template <typename Iter>
    SORT_DETAIL_ALWAYS_INLINE constexpr void leaf(Iter first, Iter last) const
    {
        if constexpr (leaf_by_packed_keys<Iter, Proj> && std::contiguous_iterator<Iter>) {
            if (!std::is_constant_evaluated() && last - first > 1) {
                detail::sort_leaf_by_packed_keys<Lanes>(first, last, proj);
                return;
            }
        } else if constexpr (swaps_unobserved<Iter> && std::contiguous_iterator<Iter>) {
            if (!std::is_constant_evaluated() && last - first > 1 && detail::sort_leaf_by_ranks(first, last, proj)) {
                return;
            }
        }
        detail::insert_sort_range(first, last, comp, proj);
    }
    template <typename Iter>
    SORT_DETAIL_ALWAYS_INLINE constexpr Iter operator()(Iter first, Iter last) const
    {
        using key = key_t<Iter, Proj>;
        // A block shorter than a vector chunk is scanned plainly, as in partition_blocks.
        using lanes = std::conditional_t<(partition_block >= Lanes::template chunk<lane_t<key>>), Lanes, plain_lanes>;
        key keys[2 * partition_block];
        const key_scans<lanes, Rel, Iter, Proj> scans{proj, std::invoke(proj, *first), keys};
        if constexpr (swaps_unobserved<Iter>) {
            moves_through_hole<Iter> mover(first);
            return detail::partition_through_hole(first, last, scans, mover);
        } else {
            moves_by_swaps<Iter> mover(first);
            return detail::partition_in_blocks<partition_block>(first, last, scans, mover);
        }
    }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <typename Lanes, typename Rel, typename Iter, typename Comp, typename Proj, typename Recurse>
SORT_DETAIL_ALWAYS_INLINE constexpr void isort_by_keys_loop(Iter first, Iter last, Comp& comp, Proj& proj,
                                                            const Recurse& recurse)
{
    detail::isort_loop(first, last, comp, proj, partition_by_keys<Lanes, Rel, Comp, Proj>{comp, proj}, recurse);
}

// isort on [first, last) by projected keys, on each vector path (see dispatch.hpp).
template <typename Rel, typename Iter, typename Comp, typename Proj>
constexpr void isort_by_keys_plain(Iter first, Iter last, Comp& comp, Proj& proj)
{
    detail::isort_by_keys_loop<plain_lanes, Rel>(
        first, last, comp, proj, [&](Iter f, Iter l) { detail::isort_by_keys_plain<Rel>(f, l, comp, proj); });
}

#if SORT_DETAIL_SSE2
template <typename Rel, typename Iter, typename Comp, typename Proj>
void isort_by_keys_sse2(Iter first, Iter last, Comp& comp, Proj& proj)
{
    detail::isort_by_keys_loop<sse2_lanes, Rel>(
        first, last, comp, proj, [&](Iter f, Iter l) { detail::isort_by_keys_sse2<Rel>(f, l, comp, proj); });
}
#endif

#if SORT_DETAIL_AVX2
template <typename Rel, typename Iter, typename Comp, typename Proj>
SORT_DETAIL_AVX2_TARGET void isort_by_keys_avx2(Iter first, Iter last, Comp& comp, Proj& proj)
{
    detail::isort_by_keys_loop<avx2_lanes, Rel>(
        first, last, comp, proj, [&](Iter f, Iter l) { detail::isort_by_keys_avx2<Rel>(f, l, comp, proj); });
}
#endif

#if SORT_DETAIL_AVX512
template <typename Rel, typename Iter, typename Comp, typename Proj>
SORT_DETAIL_AVX512_TARGET void isort_by_keys_avx512(Iter first, Iter last, Comp& comp, Proj& proj)
{
    detail::isort_by_keys_loop<avx512_lanes, Rel>(
        first, last, comp, proj, [&](Iter f, Iter l) { detail::isort_by_keys_avx512<Rel>(f, l, comp, proj); });
}
#endif

template <typename Rel, typename Iter, typename Comp, typename Proj>
constexpr void isort_by_keys(Iter first, Iter last, Comp& comp, Proj& proj)
{
    using lane [[maybe_unused]] = lane_t<key_t<Iter, Proj>>;
    if (!std::is_constant_evaluated()) {
        [[maybe_unused]] const vector_path path = detail::current_path();
#if SORT_DETAIL_AVX512
        if constexpr (avx512_lanes::handles<lane>) {
            if (path == vector_path::avx512) {
                detail::isort_by_keys_avx512<Rel>(first, last, comp, proj);
                return;
            }
        }
#endif
#if SORT_DETAIL_AVX2
        if constexpr (avx2_lanes::handles<lane>) {
            if (path == vector_path::avx2) {
                detail::isort_by_keys_avx2<Rel>(first, last, comp, proj);
                return;
            }
        }
#endif
#if SORT_DETAIL_SSE2
        if constexpr (sse2_lanes::handles<lane>) {
            if (path != vector_path::plain) {
                detail::isort_by_keys_sse2<Rel>(first, last, comp, proj);
                return;
            }
        }
#endif
    }
    detail::isort_by_keys_plain<Rel>(first, last, comp, proj);
}

// isort on [first, last), which holds at least one element, under the split rules Rules where it
// takes the block path (shapes.hpp; tests change them to take the other ways on short input).
template <typename Rules = split_rules, typename Iter, typename Comp, typename Proj>
constexpr void isort_range(Iter first, Iter last, Comp& comp, Proj& proj)
{
    // Input already in order (as after the first partition, were it made) is left at once: the
    // test stops at the first element out of order, so on other input it costs a comparison or two.
    if constexpr (block_sortable<Iter, Comp, Proj>) {
        using relations = relations_of<Comp>;
        const auto values = std::to_address(first);
        const auto end = values + static_cast<std::ptrdiff_t>(last - first);
        if (!detail::values_in_order(values, end)) {
            detail::isort_blocks<relations, Rules>(values, end);
        }
    } else if (detail::rest_in_order(first, last, comp, proj)) {
        return;
    } else if constexpr (vector_keys<Iter, Comp, Proj>) {
        detail::isort_by_keys<relations_of<Comp>>(first, last, comp, proj);
    } else {
        detail::isort_by_swaps(first, last, comp, proj);
    }
}

// The public forms end here, with comp and proj by reference, so that no form copies them: a
// comparator or projection with state is the caller's one object throughout. A sentinel that
// cannot be subtracted from an iterator is first turned into one by stepping from first.
template <typename Iter, typename Sent, typename Comp, typename Proj>
constexpr void insert_sort_between(Iter first, Sent last, Comp& comp, Proj& proj)
{
    const Iter end = std::ranges::next(first, last);
    if (first < end) {
        detail::insert_sort_range(first, end, comp, proj);
    }
}

template <typename Iter, typename Sent, typename Comp, typename Proj>
constexpr void isort_between(Iter first, Sent last, Comp& comp, Proj& proj)
{
    const Iter end = std::ranges::next(first, last);
    if (first < end) {
        detail::isort_range(first, end, comp, proj);
    }
}

}  // namespace detail

// Insertion sort by neighbour swaps: each element moves down while it is less than the one before it.
// Stable: equal elements never swap. Uses x < y only. Time: linear on ascending input, quadratic on
// average and at worst; meant for short or nearly sorted ranges. With a sentinel that cannot be
// subtracted from an iterator, last is first found by stepping from first.
template <std::random_access_iterator Iter, std::sentinel_for<Iter> Sent, typename Comp = natural_order,
          typename Proj = std::identity>
    requires detail::sortable_by<Iter, Comp, Proj>
constexpr void insert_sort(Iter first, Sent last, Comp comp = {}, Proj proj = {})
{
    detail::insert_sort_between(std::move(first), std::move(last), comp, proj);
}

template <std::ranges::random_access_range Range, typename Comp = natural_order, typename Proj = std::identity>
    requires detail::sortable_by<std::ranges::iterator_t<Range>, Comp, Proj>
constexpr void insert_sort(Range&& range, Comp comp = {}, Proj proj = {})
{
    detail::insert_sort_between(std::ranges::begin(range), std::ranges::end(range), comp, proj);
}

// Quicksort with the first element as pivot. The pivot travels by swaps while the range is scanned
// from both ends; then it stands in its final place, and the two sides are sorted apart: the
// smaller one by a recursive call, the larger one by the same loop, so the recursion is at most
// log2(n) deep for every input. Ranges of at most insert_sort_cutoff elements go to insert_sort.
// Not stable. Uses x < y, x <= y and x >= y (see natural_order for an element with < alone).
// Time: n log n on average for input in random order; linear on input already in order (no
// element less than one before it), where a partition leaves its pivot in front of a rest in order
// and the sort stops, since nothing would move again. Otherwise, with the first element as pivot,
// input nearly in order, in reverse or with few distinct values splits off little more than the
// pivot at each level: quadratic time for class types and others on the swapping path. Contiguous
// integers, enumerations, pointers, float and double in the orders of the faster paths are spared
// it, where the arrangement is the same whatever sorts the range (floating point without NaN or
// zeros of both signs): a partition whose pivot equals the element just before or after its range
// is settled without a scan, and a range that keeps splitting badly is finished with median
// pivots, heapsort at worst (detail/shapes.hpp): n log n at worst, and the same arrangement.
template <std::random_access_iterator Iter, std::sentinel_for<Iter> Sent, typename Comp = natural_order,
          typename Proj = std::identity>
    requires detail::sortable_by<Iter, Comp, Proj>
constexpr void isort(Iter first, Sent last, Comp comp = {}, Proj proj = {})
{
    detail::isort_between(std::move(first), std::move(last), comp, proj);
}

template <std::ranges::random_access_range Range, typename Comp = natural_order, typename Proj = std::identity>
    requires detail::sortable_by<std::ranges::iterator_t<Range>, Comp, Proj>
constexpr void isort(Range&& range, Comp comp = {}, Proj proj = {})
{
    detail::isort_between(std::ranges::begin(range), std::ranges::end(range), comp, proj);
}

}  // namespace sort

#endif  // SORT_SORT_HPP
