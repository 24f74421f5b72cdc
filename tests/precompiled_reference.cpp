// SPDX-License-Identifier: MIT
// The header-only build's sorts, which precompiled_test.cpp holds the precompiled ones to.
#include <sort/sort.hpp>

#include "precompiled_cases.hpp"

#ifdef HQS_PRECOMPILED
#error "the reference is the header-only build: compile it without HQS_PRECOMPILED"
#endif

namespace precompiled_cases {

template <typename T>
void reference_sort(std::vector<T>& values, form f, order o)
{
    sort_as(values, f, o, [](std::vector<T>& v, form which, auto comp) {
        if (which == form::isort) {
            hqs::isort(v, comp);
        } else {
            hqs::isort_exact(v, comp);
        }
    });
}

void reference_by_less(std::vector<double>& values)
{
    hqs::isort(values, std::less<>{});
}

void reference_by_key(std::vector<std::pair<int, int>>& records)
{
    hqs::isort(records, {}, &std::pair<int, int>::first);
}

void reference_deque(std::deque<int>& values)
{
    hqs::isort(values);
}

// NOLINTBEGIN(bugprone-macro-parentheses): a type, which parentheses would break
#define REFERENCE_SORT(T) template void reference_sort<T>(std::vector<T>&, form, order);
HQS_DETAIL_PRECOMPILED_TYPES(REFERENCE_SORT)
REFERENCE_SORT(long double)
REFERENCE_SORT(std::string)
#undef REFERENCE_SORT
// NOLINTEND(bugprone-macro-parentheses)

}  // namespace precompiled_cases
