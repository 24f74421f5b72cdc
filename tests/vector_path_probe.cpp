// Prints the vector path that isort takes in this process, chosen at the first sort: the widest
// that the processor has, capped by SORT_VECTOR_PATH.
#include <sort/sort.hpp>

#include <cstdio>

int main()
{
    std::puts(sort::detail::path_name(sort::detail::current_path()));
}
