// SPDX-License-Identifier: MIT
// isort_demo's first argument: one of its flags, or the count of its list; and the argument as a
// message shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

// The count when the argument is left out or does not start with a number.
constexpr std::int32_t default_list_size = 256;

// Reads a count as "%d" does: optional white space, an optional sign, then decimal digits; whatever
// follows them is ignored. Without digits the count is the default. A negative count, or digits beyond
// the range of std::int32_t, give no count at all.
std::optional<std::int32_t> read_count(std::string_view arg);

// The help, or the version line, when `arg` is exactly --help or -h, or --version; else nothing.
std::optional<std::string> flag_text(std::string_view arg, std::string_view version);

// The argument as it can be shown on one line: control characters become \xHH.
std::string printable(std::string_view arg);

}  // namespace demo
