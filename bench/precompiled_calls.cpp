// SPDX-License-Identifier: MIT
#include "precompiled_calls.hpp"

#include <sort/sort.hpp>

#ifndef HQS_PRECOMPILED
#error "compiled as the precompiled library's users are, with HQS_PRECOMPILED"
#endif

namespace bench {

// sort_with in sort_bench.cpp looks for these overloads with a requires-expression on the pointer
// type, so an element type without one still compiles there but is left unsorted.
void isort_precompiled(std::int16_t* first, std::int16_t* last)
{
    hqs::isort(first, last);
}

void isort_precompiled(std::int32_t* first, std::int32_t* last)
{
    hqs::isort(first, last);
}

void isort_precompiled(std::int64_t* first, std::int64_t* last)
{
    hqs::isort(first, last);
}

// Pointers to signed and unsigned integers do not convert implicitly, so the int64 overload cannot
// serve here.
void isort_precompiled(std::uint64_t* first, std::uint64_t* last)
{
    hqs::isort(first, last);
}

void isort_precompiled(float* first, float* last)
{
    hqs::isort(first, last);
}

void isort_precompiled(double* first, double* last)
{
    hqs::isort(first, last);
}

}  // namespace bench
