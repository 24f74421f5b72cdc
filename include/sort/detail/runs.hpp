// SPDX-License-Identifier: MIT
// Ranges of values that sort to one arrangement and are made of a few runs, each in order or
// running down, with short pieces out of order between them (input in order but for a few values,
// rotated, organ pipes, saw teeth): the runs are turned the right way, the pieces sorted, and all of
// them merged, in place, with a buffer of a fixed size on the stack. Part of <sort/sort.hpp>;
// include that header instead.
#ifndef HQS_DETAIL_RUNS_HPP
#define HQS_DETAIL_RUNS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/shapes.hpp>
#include <sort/detail/tuning.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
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

// Merges [first, middle) and [middle, last), each in order, where the shorter of the two fits in
// buffer: it is moved there, and the merge fills the range from the end that it left open. Where
// the longer side is many times longer, each held value finds its place in it by binary search and
// the values before that move as a block (input in order with a few values out of place);
// otherwise each value is chosen by a select, not a branch, since on runs that interleave it is a
// coin toss.
template <typename T>
constexpr void merge_through_buffer(T* first, T* middle, T* last, T* buffer)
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
                T* const place = std::lower_bound(rest, last, *from);
                out = detail::copy_values(rest, place, out);
                *out = *from;
                ++out;
                rest = place;
            }
        }
        while (from != held_end && rest != last) {
            const bool take_rest = *rest < *from;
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
                T* const place = std::upper_bound(first, rest, from[-1]);
                out = detail::copy_values_backward(place, rest, out);
                --out;
                *out = from[-1];
                rest = place;
            }
        }
        while (from != buffer && rest != first) {
            const bool take_rest = from[-1] < rest[-1];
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

// Merges [first, middle) and [middle, last), each in order, with a buffer of merge_buffer_size
// values: the values already in place at either end stay there; a merge whose shorter side does not
// fit is split in two by a rotation (the longer side's middle value and its place in the other
// side), and the smaller of the two merges is done by recursion, so that the stack holds at most
// log2 of the range's size frames.
template <typename T>
constexpr void merge_runs(T* first, T* middle, T* last, T* buffer)
{
    while (first != middle && middle != last && *middle < middle[-1]) {
        first = std::upper_bound(first, middle, *middle);
        last = std::lower_bound(middle, last, middle[-1]);
        if (std::min(middle - first, last - middle) <= merge_buffer_size) {
            detail::merge_through_buffer(first, middle, last, buffer);
            return;
        }
        T* left_cut = first + (middle - first) / 2;
        T* right_cut = middle + (last - middle) / 2;
        if (middle - first >= last - middle) {
            right_cut = std::lower_bound(middle, last, *left_cut);
        } else {
            left_cut = std::upper_bound(first, middle, *right_cut);
        }
        T* const cut = detail::rotate_values(left_cut, middle, right_cut);
        if (cut - first < last - cut) {
            detail::merge_runs(first, left_cut, cut, buffer);
            first = cut;
            middle = right_cut;
        } else {
            detail::merge_runs(cut, right_cut, last, buffer);
            last = cut;
            middle = left_cut;
        }
    }
}

enum class run_kind : unsigned char { in_order, runs_down, out_of_order };

// The runs of a range: the k-th is [starts[k], starts[k + 1]).
template <typename T>
struct runs_in {
    std::array<T*, most_runs + 1> starts{};
    std::array<run_kind, most_runs> kinds{};
    int count = 0;
};

// Finds the runs of [first, last): each run at least merge_buffer_size values long, in order or
// running down (each value at most the one before it), and between them pieces of at most that many
// values in no order of note, the piece before the first run of at most head_piece_runs short runs.
// Returns false, having looked no further, where there would be more than `most` of them (at most
// most_runs), or a longer piece: on shuffled input, after a few dozen comparisons.
template <typename T>
constexpr bool find_runs(T* first, T* last, runs_in<T>& runs, int most)
{
    const auto add = [&](T* start, run_kind kind) {
        if (runs.count == most) {
            return false;
        }
        runs.starts[static_cast<std::size_t>(runs.count)] = start;
        runs.kinds[static_cast<std::size_t>(runs.count)] = kind;
        ++runs.count;
        return true;
    };
    T* piece = nullptr;
    int head_runs = 0;
    for (T* at = first; at != last;) {
        // The way a run goes is that of its first two values that differ, as a run may begin with
        // equal ones (runs down of equal values in twos, or in dozens). A plain loop, as std::find_if
        // would look for the caller's operators by argument-dependent lookup, into the classes
        // that a pointer's pointee type names.
        const T* differs = at + 1;
        while (differs != last && !(*differs < *at || *at < *differs)) {
            ++differs;
        }
        const bool down = differs != last && *differs < differs[-1];
        T* const end = down ? detail::end_of_run(at, last, [](T next, T before) { return !(next <= before); })
                            : detail::end_of_order(at, last);
        if (end - at >= merge_buffer_size) {
            if ((piece != nullptr && !add(piece, run_kind::out_of_order)) ||
                !add(at, down ? run_kind::runs_down : run_kind::in_order)) {
                return false;
            }
            piece = nullptr;
        } else {
            piece = piece == nullptr ? at : piece;
            if (end - piece > merge_buffer_size || (runs.count == 0 && ++head_runs > head_piece_runs)) {
                return false;
            }
        }
        at = end;
    }
    if (piece != nullptr && !add(piece, run_kind::out_of_order)) {
        return false;
    }
    runs.starts[static_cast<std::size_t>(runs.count)] = last;
    return true;
}

// Whether the values of [first, last), made of runs (find_runs), sort to one arrangement. NaN ends
// a run of either kind, so only the pieces can hold one, and a run's zeros stand together, where
// binary search finds them: floating point is looked at in the pieces and among the runs' zeros.
template <typename T>
constexpr bool runs_have_one_arrangement(const runs_in<T>& runs)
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

// Sorts [first, last), values that sort to one arrangement, where it is made of runs (find_runs),
// of at most `most` runs and pieces, and returns whether it did: it reverses the runs that run
// down, sorts the pieces by sort_piece, and merges neighbours, in pairs, round by round. Floating
// point is first checked for NaN and zeros of both signs, where another way of sorting would show.
template <typename T, typename SortPiece>
constexpr bool sort_in_runs(T* first, T* last, int most, const SortPiece& sort_piece)
{
    runs_in<T> runs;
    if (!detail::find_runs(first, last, runs, most) || !detail::runs_have_one_arrangement(runs)) {
        return false;
    }
    const auto start = [&](int k) { return runs.starts[static_cast<std::size_t>(k)]; };
    for (int k = 0; k < runs.count; ++k) {
        if (runs.kinds[static_cast<std::size_t>(k)] == run_kind::runs_down) {
            detail::reverse_values(start(k), start(k + 1));
        } else if (runs.kinds[static_cast<std::size_t>(k)] == run_kind::out_of_order) {
            sort_piece(start(k), start(k + 1));
        }
    }
    std::array<T, merge_buffer_size> buffer{};
    for (int width = 1; width < runs.count; width *= 2) {
        for (int k = 0; k + width < runs.count; k += 2 * width) {
            detail::merge_runs(start(k), start(k + width), start(std::min(k + 2 * width, runs.count)), buffer.data());
        }
    }
    return true;
}

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_RUNS_HPP
