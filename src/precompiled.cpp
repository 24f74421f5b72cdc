// SPDX-License-Identifier: MIT
// The precompiled library: isort and isort_exact of each value type that detail/precompiled.hpp
// lists, in both orders, built once with the vector layers, for files compiled with
// HQS_PRECOMPILED, whose calls of them come here.
#ifdef HQS_PRECOMPILED
#error "the precompiled library is built from the header's own sorts: compile it without HQS_PRECOMPILED"
#endif

#include <sort/detail/precompiled.hpp>
#include <sort/sort.hpp>

#include <functional>

namespace hqs::precompiled {

template <typename T, order Order>
void isort(T* first, T* last)
{
    if constexpr (Order == order::ascending) {
        hqs::isort(first, last);
    } else {
        hqs::isort(first, last, std::greater<>{});
    }
}

template <typename T, order Order>
void isort_exact(T* first, T* last)
{
    if constexpr (Order == order::ascending) {
        hqs::isort_exact(first, last);
    } else {
        hqs::isort_exact(first, last, std::greater<>{});
    }
}

// NOLINTBEGIN(bugprone-macro-parentheses): a type, which parentheses would break
#define HQS_PRECOMPILED_INSTANCES(T)                                                                                   \
    template void isort<T, order::ascending>(T*, T*);                                                                  \
    template void isort<T, order::descending>(T*, T*);                                                                 \
    template void isort_exact<T, order::ascending>(T*, T*);                                                            \
    template void isort_exact<T, order::descending>(T*, T*);
HQS_DETAIL_PRECOMPILED_TYPES(HQS_PRECOMPILED_INSTANCES)
#undef HQS_PRECOMPILED_INSTANCES
// NOLINTEND(bugprone-macro-parentheses)

}  // namespace hqs::precompiled
