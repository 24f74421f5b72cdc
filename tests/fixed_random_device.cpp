// SPDX-License-Identifier: MIT
// Preloaded into isort_demo to make its random device return one known value, so that the shuffle's
// result can be computed outside the program. The value is read from FIXED_RANDOM_DEVICE_VALUE
// (decimal, default 0). It replaces the C++ runtime's draw for std::random_device (libstdc++).
#include <cstdlib>
#include <random>

unsigned int std::random_device::_M_getval()  // NOLINT(readability-convert-member-functions-to-static)
{
    const char* const value = std::getenv("FIXED_RANDOM_DEVICE_VALUE");
    return value == nullptr ? 0U : static_cast<unsigned int>(std::strtoul(value, nullptr, 10));
}
