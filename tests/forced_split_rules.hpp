// SPDX-License-Identifier: MIT
// Split rules of the tests' own, which take the other ways of finishing a range on short input:
// median pivots from the start; heapsort after one partition; at the first bad split; where little
// is split off twice in a row from 32 elements on.
#pragma once

#include <sort/sort.hpp>

#include <cstddef>

struct otherwise_from_the_start : hqs::detail::split_rules {
    static constexpr bool starts_otherwise = true;
    static constexpr const char* name = "otherwise from the start";
};
struct heapsort_after_one_partition : hqs::detail::split_rules {
    static constexpr bool starts_otherwise = true;
    static constexpr int budget_otherwise(std::ptrdiff_t /*size*/) { return -1; }
    static constexpr const char* name = "heapsort after one partition";
};
struct otherwise_at_the_first_bad_split : hqs::detail::split_rules {
    static constexpr int budget(std::ptrdiff_t /*size*/) { return 0; }
    static constexpr const char* name = "otherwise at the first bad split";
};
struct otherwise_where_little_is_split_off : hqs::detail::split_rules {
    static constexpr std::ptrdiff_t little_min = 32;
    static constexpr std::ptrdiff_t little_divisor = 8;
    static constexpr const char* name = "otherwise where little is split off";
};
