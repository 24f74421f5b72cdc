// SPDX-License-Identifier: MIT
// A comparator and a projection on int that count how often they are copied or moved (having no
// move constructor, they are copied for a move too), so that a test can tell whether a sort passes
// on the objects it was given or copies of them. The count is atomic for the parallel sort's tasks.
#pragma once

#include <atomic>

namespace copy_counting {

inline std::atomic<int> copies{0};

struct counting_less {
    counting_less() = default;
    counting_less(const counting_less& /*other*/) { ++copies; }
    counting_less& operator=(const counting_less&) = delete;
    ~counting_less() = default;
    bool operator()(int a, int b) const { return a < b; }
};

struct counting_identity {
    counting_identity() = default;
    counting_identity(const counting_identity& /*other*/) { ++copies; }
    counting_identity& operator=(const counting_identity&) = delete;
    ~counting_identity() = default;
    int operator()(int x) const { return x; }
};

}  // namespace copy_counting
