// SPDX-License-Identifier: MIT
// Preloaded into isort_demo to make its random device fail to open, as on a system without one.
// It replaces the C++ runtime's own start-up routine for std::random_device (libstdc++).
#include <random>
#include <stdexcept>
#include <string>

void std::random_device::_M_init(const std::string& /*token*/)
{
    throw std::runtime_error("random_device::random_device(const std::string&): device not available");
}
