// SPDX-License-Identifier: MIT
// Compares two byte strings that may be megabytes long and nearly equal, as reports are. GoogleTest's
// EXPECT_EQ on such strings builds a line-by-line diff of the two, whose memory grows with the product
// of their lengths (a report test on a seeded fault once reached 24 GB); this names the first offset
// where they differ, its line and column, and a short excerpt of each around it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace test_support {

// The bytes of `text` from `before` ahead of `at` to `after` past it, with control characters and
// quotes escaped, and "<>" where `at` is.
inline std::string excerpt(std::string_view text, std::size_t at, std::size_t before = 24, std::size_t after = 36)
{
    const std::size_t from = at > before ? at - before : 0;
    const std::size_t to = std::min(text.size(), at + after);
    std::string shown = from > 0 ? "..." : "";
    for (std::size_t i = from; i < to; ++i) {
        if (i == at) {
            shown += "<>";
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '"' || byte == '\\') {
            shown += '\\';
            shown += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    if (at >= to) {
        shown += "<>";
    }
    return shown + (to < text.size() ? "..." : "");
}

// For EXPECT_PRED_FORMAT2(same_bytes, actual, expected).
inline testing::AssertionResult same_bytes(const char* actual_expression, const char* expected_expression,
                                           std::string_view actual, std::string_view expected)
{
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    const std::size_t common = std::min(actual.size(), expected.size());
    const auto at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(common), expected.begin()).first -
        actual.begin());
    const std::string_view before = expected.substr(0, at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = 1 + (line_start == std::string_view::npos ? at : at - line_start - 1);
    return testing::AssertionFailure() << actual_expression << " (" << actual.size() << " bytes) and "
                                       << expected_expression << " (" << expected.size()
                                       << " bytes) first differ at offset " << at << ", line " << line << ", column "
                                       << column << (at == common ? ", where the shorter ends" : "")
                                       << ":\n  actual:   \"" << excerpt(actual, at) << "\"\n  expected: \""
                                       << excerpt(expected, at) << "\"";
}

}  // namespace test_support
