// SPDX-License-Identifier: MIT
// isort through the precompiled library (hqs::precompiled), from a file compiled as that library's
// users are, so that the benchmark can time it beside the header's own isort.
#pragma once

#include <cstdint>

namespace bench {

void isort_precompiled(std::int16_t* first, std::int16_t* last);
void isort_precompiled(std::int32_t* first, std::int32_t* last);
void isort_precompiled(std::int64_t* first, std::int64_t* last);
void isort_precompiled(std::uint64_t* first, std::uint64_t* last);
void isort_precompiled(float* first, float* last);
void isort_precompiled(double* first, double* last);

}  // namespace bench
