// SPDX-License-Identifier: MIT
// Preloaded into isort_demo to make every write(2) to standard output return 0: no bytes taken and no
// error given, which a program must not take for progress, nor retry for ever. Writes to other
// descriptors, such as the error message on standard error, go through.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

extern "C" ssize_t write(int fd, const void* data,
                         std::size_t size)  // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    if (fd == STDOUT_FILENO) {
        return 0;
    }
    return syscall(SYS_write, fd, data, size);
}
