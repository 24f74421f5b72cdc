// SPDX-License-Identifier: MIT
// Ranges of values that sort to one arrangement and are made of a few runs, each in order or
// running down, with short pieces out of order between them (input in order but for a few values,
// rotated, organ pipes, saw teeth): the runs are turned the right way, the pieces sorted, and all of
// them merged, in place, with a buffer of a fixed size on the stack. Part of <sort/sort.hpp>;
// include that header instead.
#ifndef HQS_DETAIL_RUNS_HPP
#define HQS_DETAIL_RUNS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/shapes.hpp>
#include <sort/detail/tuning.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <type_traits>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// std::copy of values to out, which may overlap [first, last) from below, and std::copy_backward
// to out_end, which may overlap it from above: by memmove, except in constant evaluation. std::copy
// itself would look for the caller's assignments by argument-dependent lookup in constant
// evaluation, into the classes that a pointer's pointee type names.
template <typename T>
constexpr T* copy_values(const T* first, const T* last, T* out)
{
    const std::ptrdiff_t count = last - first;
    if (!std::is_constant_evaluated()) {
        if (count > 0) {
            // NOLINTNEXTLINE(bugprone-sizeof-expression): the elements' size, pointers too
            std::memmove(out, first, static_cast<std::size_t>(count) * sizeof(T));
        }
        return out + count;
    }
    for (; first != last; ++first, ++out) {
        *out = *first;
    }
    return out;
}
template <typename T>
constexpr T* copy_values_backward(const T* first, const T* last, T* out_end)
{
    const std::ptrdiff_t count = last - first;
    if (!std::is_constant_evaluated()) {
        if (count > 0) {
            // NOLINTNEXTLINE(bugprone-sizeof-expression): the elements' size, pointers too
            std::memmove(out_end - count, first, static_cast<std::size_t>(count) * sizeof(T));
        }
        return out_end - count;
    }
    while (last != first) {
        --last;
        --out_end;
        *out_end = *last;
    }
    return out_end;
}

// std::upper_bound and std::lower_bound of the element at `value` in [low, high), by less, which
// takes the places of two elements (iterators or pointers).
template <typename Iter, typename Less>
constexpr Iter upper_bound_with(Iter low, Iter high, Iter value, const Less& less)
{
    return std::upper_bound(low, high, *value,
                            [&](const auto& x, const auto& y) { return less(std::addressof(x), std::addressof(y)); });
}
template <typename Iter, typename Less>
constexpr Iter lower_bound_with(Iter low, Iter high, Iter value, const Less& less)
{
    return std::lower_bound(low, high, *value,
                            [&](const auto& x, const auto& y) { return less(std::addressof(x), std::addressof(y)); });
}

// Merges [first, middle) and [middle, last), each in order by less, of trivially copyable elements
// that nobody can watch move, where the shorter of the two fits in buffer: it is copied there, and
// the merge fills the range from the end that it left open. Where the longer side is many times
// longer, each held element finds its place in it by binary search and the elements before that
// move as a block (input in order with a few elements out of place); otherwise each element is
// chosen by a select, not a branch, since on runs that interleave it is a coin toss.
template <typename T, typename Less>
constexpr void merge_through_buffer(T* first, T* middle, T* last, T* buffer, const Less& less)
{
    constexpr std::ptrdiff_t gallop_ratio = 16;
    const std::ptrdiff_t left = middle - first;
    const std::ptrdiff_t right = last - middle;
    if (left <= right) {
        T* const held_end = detail::copy_values(first, middle, buffer);
        T* from = buffer;
        T* rest = middle;
        T* out = first;
        if (right / gallop_ratio >= left) {
            for (; from != held_end; ++from) {
                T* const place = detail::lower_bound_with(rest, last, from, less);
                out = detail::copy_values(rest, place, out);
                *out = *from;
                ++out;
                rest = place;
            }
        }
        while (from != held_end && rest != last) {
            const bool take_rest = less(rest, from);
            *out = take_rest ? *rest : *from;
            rest += take_rest ? 1 : 0;
            from += take_rest ? 0 : 1;
            ++out;
        }
        detail::copy_values(from, held_end, out);
    } else {
        T* const held_end = detail::copy_values(middle, last, buffer);
        T* from = held_end;
        T* rest = middle;
        T* out = last;
        if (left / gallop_ratio >= right) {
            for (; from != buffer; --from) {
                T* const place = detail::upper_bound_with(first, rest, from - 1, less);
                out = detail::copy_values_backward(place, rest, out);
                --out;
                *out = from[-1];
                rest = place;
            }
        }
        while (from != buffer && rest != first) {
            const bool take_rest = less(from - 1, rest - 1);
            --out;
            *out = take_rest ? rest[-1] : from[-1];
            rest -= take_rest ? 1 : 0;
            from -= take_rest ? 0 : 1;
        }
        detail::copy_values_backward(buffer, from, out);
    }
}

// std::rotate; on pointers by reversals (reverse_values), which swap with the standard swap
// itself: std::rotate swaps by std::iter_swap, which looks for a swap of the caller's by
// argument-dependent lookup, into the classes that a pointer's pointee type names. Elsewhere
// std::rotate, which makes half the swaps. Returns where the value at first ends up.
template <typename T>
constexpr T* rotate_values(T* first, T* middle, T* last)
{
    if constexpr (std::is_pointer_v<T>) {
        detail::reverse_values(first, middle);
        detail::reverse_values(middle, last);
        detail::reverse_values(first, last);
        return first + (last - middle);
    } else {
        return std::rotate(first, middle, last);
    }
}

// The rotation for any element type, by three reversals of the caller's swaps (reverse_by_swaps).
template <typename Iter>
constexpr Iter rotate_by_swaps(Iter first, Iter middle, Iter last)
{
    if (first == middle || middle == last) {
        return first == middle ? last : first;
    }
    detail::reverse_by_swaps(first, middle);
    detail::reverse_by_swaps(middle, last);
    detail::reverse_by_swaps(first, last);
    return first + (last - middle);
}

// Merges [first, middle) and [middle, last), each in order, with the steps of `runs` (below): the
// elements already in place at either end stay there; a merge that runs.merge_short cannot finish
// (its shorter side does not fit in the buffer, or there is none) is split in two by a rotation, and
// the smaller of the two merges is done by recursion, so that the stack holds at most log2 of the
// range's size frames. Where the shorter side is at most the square root of the longer, the
// rotation moves the block of the longer side that goes past the shorter side's end element, which
// then stands in its place: that is a rotation per element of the shorter side, and each element of
// the longer side moves once (input in order but for a short tail or head). Otherwise both sides
// are cut, the longer one at its middle, as SymMerge does.
template <typename Iter, typename Runs, typename Buffer>
constexpr void merge_runs(Iter first, Iter middle, Iter last, const Runs& runs, Buffer buffer)
{
    const auto less = [&](auto a, auto b) { return runs.less(a, b); };
    while (first != middle && middle != last && runs.less(middle, std::ranges::prev(middle))) {
        first = detail::upper_bound_with(first, middle, middle, less);
        last = detail::lower_bound_with(middle, last, std::ranges::prev(middle), less);
        if (runs.merge_short(first, middle, last, buffer)) {
            return;
        }
        using offset = std::iter_difference_t<Iter>;
        const offset left = middle - first;
        const offset right = last - middle;
        Iter left_cut = first;
        Iter right_cut = last;
        // Neither side is empty: each keeps its element of the pair out of order at the seam.
        if (left <= right / left) {  // NOLINT(clang-analyzer-core.DivideZero)
            right_cut = detail::lower_bound_with(middle, last, first, less);
        } else if (right <= left / right) {  // NOLINT(clang-analyzer-core.DivideZero)
            left_cut = detail::upper_bound_with(first, middle, std::ranges::prev(last), less);
        } else if (left >= right) {
            left_cut = first + static_cast<offset>(left / 2);
            right_cut = detail::lower_bound_with(middle, last, left_cut, less);
        } else {
            right_cut = middle + static_cast<offset>(right / 2);
            left_cut = detail::upper_bound_with(first, middle, right_cut, less);
        }
        const Iter cut = runs.rotate(left_cut, middle, right_cut);
        if (cut - first < last - cut) {
            detail::merge_runs(first, left_cut, cut, runs, buffer);
            first = cut;
            middle = right_cut;
        } else {
            detail::merge_runs(cut, right_cut, last, runs, buffer);
            last = cut;
            middle = left_cut;
        }
    }
}

enum class run_kind : unsigned char { in_order, runs_down, out_of_order };

// The runs of a range: the k-th is [starts[k], starts[k + 1]).
template <typename Iter>
struct runs_in {
    std::array<Iter, std::max(most_runs, most_runs_by_comparisons) + 1> starts{};
    std::array<run_kind, std::max(most_runs, most_runs_by_comparisons)> kinds{};
    int count = 0;
};

// Whether the values of [first, last), made of runs (find_runs), sort to one arrangement. NaN ends
// a run of either kind, so only the pieces can hold one, and a run's zeros stand together, where
// binary search finds them: floating point is looked at in the pieces and among the runs' zeros.
template <typename T>
constexpr bool runs_have_one_arrangement(const runs_in<T*>& runs)
{
    if constexpr (std::floating_point<T>) {
        unsigned kinds = 0;
        for (std::size_t k = 0; k < static_cast<std::size_t>(runs.count); ++k) {
            T* const start = runs.starts[k];
            T* const end = runs.starts[k + 1];
            if (runs.kinds[k] == run_kind::out_of_order) {
                kinds |= detail::arrangement_kinds(start, end);
            } else {
                const auto zeros = runs.kinds[k] == run_kind::in_order
                                       ? std::equal_range(start, end, T{0})
                                       : std::equal_range(start, end, T{0}, std::greater<>{});
                kinds |= detail::arrangement_kinds(zeros.first, zeros.second);
            }
        }
        return detail::one_arrangement_of(kinds);
    } else {
        return true;
    }
}

// The steps of the runs' way on values: scalars compared with the built-in operators, moved as
// values, merged through a buffer of merge_buffer_size values on the stack (4 KB at most).
template <typename T>
struct runs_of_values {
    using buffer_type = std::array<T, merge_buffer_size>;

    [[nodiscard]] static constexpr bool less(const T* a, const T* b) { return *a < *b; }
    [[nodiscard]] static constexpr T* end_of_order(T* first, T* last) { return detail::end_of_order(first, last); }
    // Each value at most the one before it: equal values are identical.
    [[nodiscard]] static constexpr T* end_of_descent(T* first, T* last)
    {
        return detail::end_of_run(first, last, [](T next, T before) { return !(next <= before); });
    }
    [[nodiscard]] static constexpr bool one_arrangement(const runs_in<T*>& found)
    {
        return detail::runs_have_one_arrangement(found);
    }
    static constexpr void reverse(T* first, T* last) { detail::reverse_values(first, last); }
    [[nodiscard]] static constexpr T* rotate(T* first, T* middle, T* last)
    {
        return detail::rotate_values(first, middle, last);
    }
    [[nodiscard]] static constexpr bool merge_short(T* first, T* middle, T* last, T* buffer)
    {
        if (std::min(middle - first, last - middle) > merge_buffer_size) {
            return false;
        }
        detail::merge_through_buffer(first, middle, last, buffer, less);
        return true;
    }
};

// Merges [first, middle) and [middle, last) of values, each in order, with a buffer of
// merge_buffer_size values.
template <typename T>
constexpr void merge_runs(T* first, T* middle, T* last, T* buffer)
{
    detail::merge_runs(first, middle, last, runs_of_values<T>{}, buffer);
}

// A buffer of `size` trivially copyable elements on the stack, which need not be default
// constructible: none is made until one is copied in.
template <typename T, std::size_t size>
struct element_buffer {
    union {
        unsigned char none{};
        T elements[size];  // NOLINT(cppcoreguidelines-avoid-c-arrays): a union member, to make no element
    };
    [[nodiscard]] constexpr T* data() { return elements; }
};
struct no_buffer {
    [[nodiscard]] static constexpr std::nullptr_t data() { return nullptr; }
};

// The steps of the runs' way by comparisons, for any element type, through comp and proj: runs
// that run strictly down (each element less than the one before it) are the ones reversed, unless
// equal elements are identical (identical_when_equal), where runs that never rise are; elements
// move by the caller's swaps, and merge in place by rotations, or through a buffer of at most
// 4 KB on the stack where they are trivially copyable, contiguous, and nobody can watch them move.
template <typename Iter, typename Comp, typename Proj, bool identical_when_equal>
struct runs_by_comparisons {
    Comp& comp;
    Proj& proj;

    using element = std::iter_value_t<Iter>;
    static constexpr bool buffered = std::contiguous_iterator<Iter> && swaps_unobserved<Iter>;
    static constexpr std::size_t buffer_size = [] {
        if constexpr (buffered) {
            // NOLINTNEXTLINE(bugprone-sizeof-expression): the elements' size, pointers too
            return std::min(static_cast<std::size_t>(merge_buffer_size), 4096 / sizeof(element));
        } else {
            return std::size_t{0};
        }
    }();
    using buffer_type = std::conditional_t<(buffer_size > 0), element_buffer<element, buffer_size>, no_buffer>;

    template <typename A, typename B>
    [[nodiscard]] constexpr bool less(A a, B b) const
    {
        return detail::is_less(comp, proj, a, b);
    }
    [[nodiscard]] constexpr Iter end_of_order(Iter first, Iter last) const
    {
        return detail::end_of_order_by(first, last, comp, proj);
    }
    [[nodiscard]] constexpr Iter end_of_descent(Iter first, Iter last) const
    {
        Iter next = std::ranges::next(first);
        for (; next < last; ++next) {
            const Iter before = std::ranges::prev(next);
            if (identical_when_equal ? detail::is_less(comp, proj, before, next)
                                     : !detail::is_less(comp, proj, next, before)) {
                break;
            }
        }
        return next;
    }
    // A NaN may stand inside a run by comp (!(x < NaN)), so every key is looked at.
    [[nodiscard]] constexpr bool one_arrangement(const runs_in<Iter>& found) const
    {
        return detail::projects_to_one_arrangement(found.starts[0], found.starts[static_cast<std::size_t>(found.count)],
                                                   proj);
    }
    static constexpr void reverse(Iter first, Iter last) { detail::reverse_by_swaps(first, last); }
    [[nodiscard]] static constexpr Iter rotate(Iter first, Iter middle, Iter last)
    {
        return detail::rotate_by_swaps(first, middle, last);
    }
    template <typename Buffer>
    [[nodiscard]] constexpr bool merge_short(Iter first, Iter middle, Iter last, Buffer buffer) const
    {
        if constexpr (buffer_size > 0) {
            if (std::is_constant_evaluated() ||
                std::min(middle - first, last - middle) > static_cast<std::iter_difference_t<Iter>>(buffer_size)) {
                return false;
            }
            const auto values = std::to_address(first);
            detail::merge_through_buffer(values, values + (middle - first), values + (last - first), buffer,
                                         [&](const element* a, const element* b) { return less(a, b); });
            return true;
        } else {
            return false;
        }
    }
};

// Finds the runs of [first, last), by the steps of `runs`: each run at least merge_buffer_size
// elements long, in order or running down (runs.end_of_descent), and between them pieces of at
// most that many elements in no order of note, the piece before the first run of at most
// head_piece_runs short runs. Returns false, having looked no further, where there would be more
// than `most` runs and pieces, or more than most_long runs, or a longer piece: on shuffled input,
// after a few dozen comparisons.
template <typename Iter, typename Runs>
constexpr bool find_runs(Iter first, Iter last, runs_in<Iter>& found, int most, int most_long, const Runs& runs)
{
    int long_runs = 0;
    const auto add = [&](Iter start, run_kind kind) {
        long_runs += kind == run_kind::out_of_order ? 0 : 1;
        if (found.count == most || long_runs > most_long) {
            return false;
        }
        found.starts[static_cast<std::size_t>(found.count)] = start;
        found.kinds[static_cast<std::size_t>(found.count)] = kind;
        ++found.count;
        return true;
    };
    Iter piece = first;
    bool in_piece = false;
    int head_runs = 0;
    for (Iter at = first; at != last;) {
        // The way a run goes is that of its first two elements that differ, as a run may begin with
        // equal ones (runs down of equal values in twos, or in dozens). A plain loop, as std::find_if
        // would look for the caller's operators by argument-dependent lookup, into the classes
        // that a pointer's pointee type names.
        Iter differs = std::ranges::next(at);
        while (differs != last && !(runs.less(differs, at) || runs.less(at, differs))) {
            ++differs;
        }
        bool down = differs != last && runs.less(differs, std::ranges::prev(differs));
        Iter end = down ? runs.end_of_descent(at, last) : runs.end_of_order(at, last);
        if (end < differs) {
            // Equal elements that may not run down together (runs_by_comparisons) are in order, so
            // that the look passes them at once, and stays linear.
            down = false;
            end = runs.end_of_order(at, last);
        }
        if (end - at >= merge_buffer_size) {
            if ((in_piece && !add(piece, run_kind::out_of_order)) ||
                !add(at, down ? run_kind::runs_down : run_kind::in_order)) {
                return false;
            }
            in_piece = false;
        } else {
            if (!in_piece) {
                piece = at;
                in_piece = true;
            }
            if (end - piece > merge_buffer_size || (found.count == 0 && ++head_runs > head_piece_runs)) {
                return false;
            }
        }
        at = end;
    }
    if (in_piece && !add(piece, run_kind::out_of_order)) {
        return false;
    }
    found.starts[static_cast<std::size_t>(found.count)] = last;
    return true;
}

// Sorts [first, last) where it is made of runs (find_runs), of at most `most` runs and pieces and
// at most most_long runs, and returns whether it did: it reverses the runs that run down, sorts the
// pieces by sort_piece, and merges neighbours, in pairs, round by round. Where another way of
// sorting would show (floating point with NaN or zeros of both signs: runs.one_arrangement), it
// leaves the range as it is.
template <typename Iter, typename Runs, typename SortPiece>
constexpr bool sort_in_runs(Iter first, Iter last, int most, int most_long, const Runs& runs,
                            const SortPiece& sort_piece)
{
    runs_in<Iter> found;
    if (!detail::find_runs(first, last, found, most, most_long, runs) || !runs.one_arrangement(found)) {
        return false;
    }
    const auto start = [&](int k) { return found.starts[static_cast<std::size_t>(k)]; };
    for (int k = 0; k < found.count; ++k) {
        if (found.kinds[static_cast<std::size_t>(k)] == run_kind::runs_down) {
            runs.reverse(start(k), start(k + 1));
        } else if (found.kinds[static_cast<std::size_t>(k)] == run_kind::out_of_order) {
            sort_piece(start(k), start(k + 1));
        }
    }
    typename Runs::buffer_type buffer{};
    for (int width = 1; width < found.count; width *= 2) {
        for (int k = 0; k + width < found.count; k += 2 * width) {
            detail::merge_runs(start(k), start(k + width), start(std::min(k + 2 * width, found.count)), runs,
                               buffer.data());
        }
    }
    return true;
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_RUNS_HPP
