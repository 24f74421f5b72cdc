// SPDX-License-Identifier: MIT
// Prints the vector path that isort takes in this process, chosen at the first sort: the widest
// that the processor has, capped by HQS_VECTOR_PATH.
#include <sort/sort.hpp>

#include <cstdio>

int main()
{
    std::puts(hqs::detail::path_name(hqs::detail::current_path()));
}
