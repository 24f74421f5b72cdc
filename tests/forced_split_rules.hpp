// SPDX-License-Identifier: MIT
// Split rules of the tests' own, which take the fallback on short input, strict or not: median
// pivots from the start; heapsort after one partition; at the first bad split; where a tiny split
// comes twice in a row from 32 elements on.
#pragma once

#include <sort/sort.hpp>

#include <cstddef>

struct fallback_from_the_start : hqs::detail::split_rules {
    static constexpr bool fallback_from_start = true;
    static constexpr const char* name = "fallback from the start";
};
struct heapsort_after_one_partition : hqs::detail::split_rules {
    static constexpr bool fallback_from_start = true;
    static constexpr int fallback_budget(std::ptrdiff_t /*size*/) { return -1; }
    static constexpr const char* name = "heapsort after one partition";
};
struct fallback_at_the_first_bad_split : hqs::detail::split_rules {
    static constexpr int budget(std::ptrdiff_t /*size*/, bool /*strict*/) { return 0; }
    static constexpr const char* name = "fallback at the first bad split";
};
struct fallback_where_tiny_splits_come : hqs::detail::split_rules {
    static constexpr std::ptrdiff_t tiny_min = 32;
    static constexpr std::ptrdiff_t tiny_divisor = 8;
    static constexpr int tiny_limit(bool /*strict*/) { return 2; }
    static constexpr const char* name = "fallback where tiny splits come";
};
