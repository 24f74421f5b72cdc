// SPDX-License-Identifier: MIT
// The sizes that were chosen by measurement, in one place, each with its reason; the figures are
// in docs/design.md and docs/parallel.md. Part of <sort/sort.hpp>; include that header instead.
// (insert_sort_cutoff, the documented one, is with insertion in insertion.hpp.)
#ifndef HQS_DETAIL_TUNING_HPP
#define HQS_DETAIL_TUNING_HPP

#include <sort/detail/config.hpp>

#include <cstddef>

namespace hqs::inline HQS_DETAIL_BUILD::detail {

// Elements scanned at a time from each end of the block partition. Offsets within the last window,
// which spans less than two blocks, are stored in bytes, so a block holds at most 128 elements; 128
// is a whole number of vectors for every element size, and the fastest measured.
inline constexpr int partition_block = 128;

// Below this many elements the offset lists of the block partition are faster than the streams,
// since the rule on the last registers costs about as much as a few registers.
inline constexpr std::ptrdiff_t stream_partition_least = 128;

// At most this many values after a run in order are inserted into it by the fallback: each takes
// about half a pass over the range, about what a partition costs.
inline constexpr std::ptrdiff_t insertions_after_run = 8;

// The merges of runs (runs.hpp) move the shorter side of a merge into a buffer of this many values
// on the stack (4 KB at most), and split longer merges by rotations until a side fits; a range of
// values is looked at for runs from this many times that size on, and a piece out of order
// between runs may hold that many values at most.
inline constexpr std::ptrdiff_t merge_buffer_size = 512;
inline constexpr std::ptrdiff_t runs_least_buffers = 4;
// The piece before the first run may hold at most this many short runs (a head of a few values,
// as after a rotation), so that the look ends at once on shuffled input, where runs are two values
// long: at 4000 shuffled int32, a look that went on to merge_buffer_size values cost 8 %.
inline constexpr int head_piece_runs = 8;
// A range is taken as runs where it holds at most this many, each either in order or running down,
// or a short piece out of order: input in order but for a few values, organ pipes, saws of a few
// teeth. The merges of more runs cost more than the partitions: 16 teeth of 10^7 int32 took 0.43 of
// std::sort's time merged against 0.30 partitioned, of double 0.92 against 0.47 (AMD EPYC, Zen 5,
// 2027-01-04).
inline constexpr int most_runs = 8;
// By comparisons, elements whose moves copy their bytes (records, pairs of numbers) merge a saw's 16
// teeth in place in less time than its partitions take, at most this many runs; others, whose
// swaps cost more (strings), at most most_runs: 16 teeth of 10^6 took 0.34 of std::sort's time
// merged against 1.30 partitioned for records by a comparator, 0.78 against 1.58 for pairs of
// int, but 1.81 against 1.09 for strings (AMD EPYC, Zen 5, 2027-01-04).
inline constexpr int most_runs_by_comparisons = 16;
// A selection or partial sort takes the runs' way where they are this many at most (in order but
// for a head or a tail, running down, an organ pipe): merging them costs a pass or two, as the
// partitions of a selection do, where the merges of a saw's teeth would cost more than a sort's
// partitions.
inline constexpr int most_runs_to_select = 3;
// By comparisons, a selection or partial sort takes the runs' way only where one of them is long
// (in order but for a head or a tail, rotated by a few places, running down): two long runs merge
// in place by rotations, which cost more than a selection's partitions (an organ pipe of 10^6
// strings: iselect took 2.9 times std::nth_element's time merged, against 0.61 partitioned; AMD
// EPYC, Zen 5, 2027-01-04).
inline constexpr int most_long_runs_to_select_by_comparisons = 1;

// The parallel isort's ranges up to this size are always sorted by one call of the sequential
// isort: on int32 that takes most of a millisecond, far more than a task costs.
inline constexpr std::ptrdiff_t parallel_grain = std::ptrdiff_t{1} << 15;

// Larger ranges are split until their pieces are about this many to a thread: fewer, larger pieces
// leave threads idle at the end, behind the largest ones.
inline constexpr std::ptrdiff_t pieces_per_thread = 64;

// A partition on scalars is shared out over the threads while its range holds more than this many
// threads' shares of the whole: near the top, where there are fewer ranges than threads; further
// down, the sequential partition, one pass over memory where the shared one makes two, is faster.
inline constexpr std::ptrdiff_t shared_partition_shares = 4;
// Never below this many elements; in chunks of parallel_chunk sub-blocks of parallel_sub_block.
inline constexpr std::ptrdiff_t parallel_partition_min = std::ptrdiff_t{1} << 16;
inline constexpr std::size_t parallel_sub_block = 512;
inline constexpr std::size_t parallel_chunk = 32;

}  // namespace hqs::inline HQS_DETAIL_BUILD::detail

#endif  // HQS_DETAIL_TUNING_HPP
