// SPDX-License-Identifier: MIT
// isort's partition of scalars with the values moved in whole registers: no list of offsets, and
// no pair moved on its own outside the last few registers. Part of <sort/sort.hpp>; include that
// header instead.
//
// The documented swaps leave (blocks.hpp) the first slot and the left-misplaced places, rising,
// holding the right-misplaced values in the order the right scan meets them, falling, and the
// right-misplaced places holding the left-misplaced values in the order the left scan meets them.
// Call the first slot and the left-misplaced places the left holes, h_0 = first, h_k = l_k, and
// the right-misplaced places the right holes: h_(k-1) takes the value of r_k, and r_k that of l_k,
// for every pair made. So the partition reads a register at a time from each end; compresses the
// misplaced values of a left register, lowest lane first, into the stream that goes to the right
// holes, and those of a right register, read with its lanes reversed, into the stream that goes to
// the left holes; and writes a register back once the other stream holds a value for each of its
// holes, expanded into them in order. Streams of values, not of offsets: the values bound for a
// register's holes are in the stream before the register goes back, and they are stored with it.
//
// Which register goes back next: the left one if the stream bound for it holds enough values,
// else the right one, which then always can. With s_l and s_r the values waiting in the streams
// bound for the right and the left holes, and c_l and c_r the holes of the two registers not yet
// written back, s_l + s_r + 1 = c_l + c_r at every step (the first slot is a hole whose value, the
// pivot, goes to no stream); if s_r < c_l, then s_l >= c_r. So neither stream holds more than two
// registers' values, and each register is read and written once. Pairs whose holes lie in the
// registers read are made whatever the rest holds, since every l read lies below every r read.
//
// When less than a register is left between them, the partition ends with the documented rule on
// what it has not yet written: the holes of the register still open, the stretch between, and
// the values waiting in the streams. There the pairs are made while l_k < r_k, and the one last
// move when r_(K+1) > l_K, as blocks.hpp says; the values of places already written come from the
// streams, the rest from the places themselves.
//
// A layer that moves values of L this way (Layer::template streams_values<L>) gives registers of
// type stream_register, of stream_width<L> lanes, lowest address in lane 0, passed by reference:
// stream_load and stream_store of a register; stream_reverse<L>; stream_misplaced<left, Rel>(v,
// pivot), one bit per lane, lane 0 lowest, at most 64 lanes; stream_compress<L>(out, v, mask),
// the lanes of mask to the bottom of out, in order; stream_expand<L>(v, mask, values), the lanes
// of mask, lowest first, taking the lanes of values from the bottom; and stream_append<L> and
// stream_drop<L> on a stream's two registers (value_stream below).
#ifndef HQS_DETAIL_STREAMS_HPP
#define HQS_DETAIL_STREAMS_HPP

#include <sort/detail/config.hpp>
#include <sort/detail/relations.hpp>
#include <sort/detail/scan.hpp>
#include <sort/detail/tuning.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Whether the layer moves values of L in registers: partition_blocks then takes the partition
// here, from stream_partition_least elements on.
template <typename Layer, typename L>
concept streams_values_of = Layer::template streams_values<L>;

// Values on their way from one side's misplaced places to the other side's holes, oldest first,
// in two registers: at most two registers' worth ever wait (see above), the first width of them
// in head. They stay in registers, since a stream in memory would be read back just after it was
// written, from stores that the loads straddle and cannot take their values from.
template <typename Layer, typename T>
struct value_stream {
    using L = lane_t<T>;
    using vector = typename Layer::stream_register;
    static constexpr int width = Layer::template stream_width<L>;
    vector head{};
    vector tail{};
    int waiting = 0;

    // The first `added` lanes of values join the end. Fewer than width values wait then: a side
    // reads its next register only once its last one has gone back, and then the values waiting
    // for the other side, with one for the first slot, are no more than that side's open holes.
    HQS_DETAIL_ALWAYS_INLINE void append(const vector& values, int added)
    {
        Layer::template stream_append<L>(head, tail, waiting, values);
        waiting += added;
    }
    // The first `taken` values, at most width, leave.
    HQS_DETAIL_ALWAYS_INLINE void drop(int taken)
    {
        Layer::template stream_drop<L>(head, tail, taken);
        waiting -= taken;
    }
    // The values waiting, stored at out, which has room for two registers.
    HQS_DETAIL_ALWAYS_INLINE void store(T* out) const
    {
        Layer::stream_store(out, head);
        Layer::stream_store(out + width, tail);
    }
};

// The value of the i-th place of a side's list: the first ones wait in a stream, the rest are still
// at their places, from `places` on, as offsets from base.
template <typename T>
HQS_DETAIL_ALWAYS_INLINE inline T listed_value(const T* waiting, int waiting_count, const T* base,
                                               const unsigned char* places, std::ptrdiff_t i)
{
    return i < waiting_count ? waiting[i] : base[places[i - waiting_count]];
}

// The documented rule on what the registers have left (see above). Nothing in [left_from,
// right_to), less than two registers, has been written yet: it holds the left register still
// open, with left_open holes (first among them if left_from is first), the stretch never read,
// and the right register still open, with right_open holes; a side whose last register has gone
// back has no open holes and no part of the span. to_left and to_right hold the values waiting.
// Returns the pivot's place.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE inline T* finish_streams(T* first, T pivot, T* left_from, T* right_to, int left_open,
                                                  int right_open, const value_stream<Layer, T>& to_left,
                                                  const value_stream<Layer, T>& to_right)
{
    constexpr int width = value_stream<Layer, T>::width;
    // The holes in order, as offsets from left_from: lefts rising, rights falling, each side's
    // open register first. Either scan may go on past the stretch between the registers into the
    // other side's open register, up to where the other scan's last pair stands: both look at all
    // that is not yet written.
    std::array<unsigned char, std::size_t{4} * width> left_list;
    std::array<unsigned char, std::size_t{4} * width> right_list;
    unsigned char* lefts = left_list.data();
    unsigned char* const rights = right_list.data();
    const auto span = static_cast<int>(right_to - left_from);
    int left_count = detail::left_offsets<Layer, Rel>(left_from, span, pivot, lefts + 1);
    if (left_from == first) {
        // h_0, whose value is the pivot's: NaN would be found at its own place.
        if (left_count == 0 || lefts[1] != 0) {
            lefts[0] = 0;
            ++left_count;
        } else {
            ++lefts;
        }
    } else {
        ++lefts;
    }
    // With NaN as the pivot, first may be listed last as right misplaced: it lies below every
    // left hole, so no pair and no last move takes it.
    const int right_count = detail::right_offsets<Layer, Rel>(left_from, span, pivot, rights);

    // Number the pairs from the right holes written so far, y: lefts[i] is h_(x+i) and rights[i]
    // is r_(y+1+i), with x - y from the counts; the i-th value bound for the left holes is that of
    // r_(x+1+i), the i-th for the right holes that of l_(y+1+i).
    std::array<T, std::size_t{2} * width> to_left_list;
    std::array<T, std::size_t{2} * width> to_right_list;
    to_left.store(to_left_list.data());
    to_right.store(to_right_list.data());
    const std::ptrdiff_t ahead = right_open - to_left.waiting;  // x - y
    const std::ptrdiff_t y = std::max<std::ptrdiff_t>(0, -ahead);
    const std::ptrdiff_t x = y + ahead;
    // The pairs below max(x, y + 1) are made; the rest while l_k < r_k.
    std::ptrdiff_t pairs = std::max(x, y + 1) - 1;
    while (pairs + 1 - x < left_count && pairs - y < right_count && lefts[pairs + 1 - x] < rights[pairs - y]) {
        ++pairs;
    }
    // The moves in the documented order, so that each place still holds its value when read.
    for (std::ptrdiff_t k = std::min(x, y) + 1; k <= pairs; ++k) {
        if (k > x) {
            left_from[lefts[k - 1 - x]] =
                detail::listed_value(to_left_list.data(), to_left.waiting, left_from, rights + right_open, k - 1 - x);
        }
        if (k > y) {
            left_from[rights[k - 1 - y]] =
                detail::listed_value(to_right_list.data(), to_right.waiting, left_from, lefts + left_open, k - 1 - y);
        }
    }
    // The last move, which h_(x-1) has had already if pairs < x.
    if (pairs - y < right_count && (pairs < x || rights[pairs - y] > lefts[pairs - x])) {
        if (pairs >= x) {
            left_from[lefts[pairs - x]] =
                detail::listed_value(to_left_list.data(), to_left.waiting, left_from, rights + right_open, pairs - x);
        }
        T* const place = left_from + rights[pairs - y];
        *place = pivot;
        return place;
    }
    T* const place = left_from + lefts[pairs - x];
    *place = pivot;
    return place;
}

// The partition of isort on contiguous scalars [first, last), at least two registers' worth,
// pivot *first, under the relations Rel, with values of L moved in Layer' registers; returns the
// pivot's place, and leaves the arrangement of the documented swaps.
template <typename Layer, typename Rel, typename T>
HQS_DETAIL_ALWAYS_INLINE inline T* partition_in_streams(T* first, T* last)
{
    using L = lane_t<T>;
    constexpr int width = Layer::template stream_width<L>;
    const T pivot = *first;
    const L lane_pivot = std::bit_cast<L>(pivot);
    value_stream<Layer, T> to_left;   // right-misplaced values, falling, for the left holes
    value_stream<Layer, T> to_right;  // left-misplaced values, rising, for the right holes
    // The first register's lane 0 is the pivot's slot, h_0: a hole whose value goes nowhere.
    T* lo = first + width;  // [lo, hi) is yet to be read
    T* hi = last - width;
    typename Layer::stream_register left;
    typename Layer::stream_register right;
    typename Layer::stream_register misplaced;
    Layer::stream_load(left, first);
    std::uint64_t left_holes = Layer::template stream_misplaced<true, Rel>(left, lane_pivot) & ~std::uint64_t{1};
    Layer::template stream_compress<L>(misplaced, left, left_holes);
    to_right.append(misplaced, std::popcount(left_holes));
    left_holes |= 1U;
    Layer::stream_load(right, hi);
    Layer::template stream_reverse<L>(right);
    std::uint64_t right_holes = Layer::template stream_misplaced<false, Rel>(right, lane_pivot);
    Layer::template stream_compress<L>(misplaced, right, right_holes);
    to_left.append(misplaced, std::popcount(right_holes));

    for (;;) {
        const int left_wants = std::popcount(left_holes);
        if (to_left.waiting >= left_wants) {
            Layer::template stream_expand<L>(left, left_holes, to_left.head);
            Layer::stream_store(lo - width, left);
            to_left.drop(left_wants);
            if (hi - lo < width) {
                return detail::finish_streams<Layer, Rel>(first, pivot, lo, hi + width, 0, std::popcount(right_holes),
                                                          to_left, to_right);
            }
            Layer::stream_load(left, lo);
            left_holes = Layer::template stream_misplaced<true, Rel>(left, lane_pivot);
            Layer::template stream_compress<L>(misplaced, left, left_holes);
            to_right.append(misplaced, std::popcount(left_holes));
            lo += width;
        } else {
            Layer::template stream_expand<L>(right, right_holes, to_right.head);
            Layer::template stream_reverse<L>(right);
            Layer::stream_store(hi, right);
            to_right.drop(std::popcount(right_holes));
            if (hi - lo < width) {
                return detail::finish_streams<Layer, Rel>(first, pivot, lo - width, hi, std::popcount(left_holes), 0,
                                                          to_left, to_right);
            }
            hi -= width;
            Layer::stream_load(right, hi);
            Layer::template stream_reverse<L>(right);
            right_holes = Layer::template stream_misplaced<false, Rel>(right, lane_pivot);
            Layer::template stream_compress<L>(misplaced, right, right_holes);
            to_left.append(misplaced, std::popcount(right_holes));
        }
    }
}

// How partition_blocks runs the partition above: here, inlined where it is called. isort's loop
// runs it through the layer's entry instead (loop.hpp).
struct streams_inlined {
    template <typename Layer, typename Rel, typename T>
    [[nodiscard]] HQS_DETAIL_ALWAYS_INLINE static T* partition(T* first, T* last)
    {
        return detail::partition_in_streams<Layer, Rel>(first, last);
    }
};

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_STREAMS_HPP
