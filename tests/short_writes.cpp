// SPDX-License-Identifier: MIT
// Preloaded into isort_demo to make every write(2) take fewer bytes than it is offered, as a pipe or
// a socket may: at most 4093, and only 1 on every fifth call.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

extern "C" ssize_t write(int fd, const void* data,
                         std::size_t size)  // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    static unsigned calls = 0;
    const std::size_t taken = ++calls % 5 == 0 ? std::min<std::size_t>(size, 1) : std::min<std::size_t>(size, 4093);
    return syscall(SYS_write, fd, data, taken);
}
