// SPDX-License-Identifier: MIT
// A fixture that runs each of its tests on one vector path of the block path: the plain scans,
// SSE2, AVX2, AVX-512, and AVX-512 with VBMI and VBMI2. A path that this build or this processor lacks is skipped by
// name, never passed over in silence; after each test the process is back on its fastest path.
#pragma once

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <string>

class on_every_path : public testing::TestWithParam<hqs::detail::vector_path> {
protected:
    void SetUp() override
    {
        if (!hqs::detail::force_vector_path(GetParam())) {
            GTEST_SKIP() << "the " << hqs::detail::path_name(GetParam())
                         << " path is not available (built with HQS_NO_VECTOR, or the processor lacks it)";
        }
    }
    void TearDown() override { hqs::detail::force_vector_path(hqs::detail::fastest_path()); }
};

inline auto every_path()
{
    using hqs::detail::vector_path;
    return testing::Values(vector_path::plain, vector_path::sse2, vector_path::avx2, vector_path::avx512,
                           vector_path::avx512_vbmi2);
}

inline std::string path_test_name(const testing::TestParamInfo<hqs::detail::vector_path>& param)
{
    return hqs::detail::path_name(param.param);
}
