// SPDX-License-Identifier: MIT
// HQS_VECTOR_PATH, which is read once per process, in child processes: each value gives the
// widest path that the processor has at or below it, and a word it does not know leaves the
// choice as it is unset.
#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using hqs::detail::vector_path;

// The path that a child process takes with HQS_VECTOR_PATH set to value, or unset.
std::string path_in_child(const char* value)
{
    const std::string command = value == nullptr
                                    ? std::string("env -u HQS_VECTOR_PATH ") + VECTOR_PATH_PROBE
                                    : std::string("env HQS_VECTOR_PATH='") + value + "' " + VECTOR_PATH_PROBE;
    FILE* const child = popen(command.c_str(), "r");
    if (child == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::array<char, 64> line{};
    std::string out;
    while (std::fgets(line.data(), line.size(), child) != nullptr) {
        out += line.data();
    }
    EXPECT_EQ(pclose(child), 0) << command;
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// The widest path at or below cap that this build and processor have.
std::string widest_at_or_below(vector_path cap)
{
    for (auto path = static_cast<int>(cap); path > 0; --path) {
        if (hqs::detail::path_available(static_cast<vector_path>(path))) {
            return hqs::detail::path_name(static_cast<vector_path>(path));
        }
    }
    return "plain";
}

TEST(VectorPath, TheEnvironmentCapsThePathAtTheWidestThatTheProcessorHasBelowIt)
{
    for (const vector_path cap :
         {vector_path::plain, vector_path::sse2, vector_path::avx2, vector_path::avx512, vector_path::avx512_vbmi2}) {
        EXPECT_EQ(path_in_child(hqs::detail::path_name(cap)), widest_at_or_below(cap))
            << "HQS_VECTOR_PATH=" << hqs::detail::path_name(cap);
    }
    const std::string widest = widest_at_or_below(vector_path::avx512_vbmi2);
    EXPECT_EQ(path_in_child(nullptr), widest) << "unset";
    for (const char* unknown : {"", "AVX2", "avx", "sse4", "plain ", "avx512_vbmi2", "avx512vbmi"}) {
        EXPECT_EQ(path_in_child(unknown), widest) << "HQS_VECTOR_PATH='" << unknown << "'";
    }
}

}  // namespace
