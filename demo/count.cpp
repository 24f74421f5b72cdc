// SPDX-License-Identifier: MIT
#include "demo/count.hpp"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace demo {

std::optional<std::int32_t> read_count(std::string_view arg)
{
    const auto start = arg.find_first_not_of(" \t\n\v\f\r");
    // An argument of only white space gives npos; dropping all of it leads to the default below.
    arg.remove_prefix(start == std::string_view::npos ? arg.size() : start);
    const bool negative = arg.starts_with('-');
    // std::from_chars accepts no plus sign, so either sign is dropped here and a minus is
    // remembered.
    if (negative || arg.starts_with('+')) {
        arg.remove_prefix(1);
    }
    // A second sign, as in "+-5", also ends here.
    if (arg.empty() || arg.front() < '0' || arg.front() > '9') {
        return default_list_size;
    }
    std::int32_t count = 0;
    const auto result = std::from_chars(arg.data(), arg.data() + arg.size(), count);
    // "-0" passes as 0 and "-5" is refused; digits out of range leave count at 0, so the error
    // code is tested too.
    if (result.ec == std::errc::result_out_of_range || (negative && count != 0)) {
        return std::nullopt;
    }
    return count;
}

std::optional<std::string> flag_text(std::string_view arg, std::string_view version)
{
    if (arg == "--help" || arg == "-h") {
        return "Usage: isort_demo [N]\n"
               "Prints the numbers 1 to N shuffled, then sorted; N is 256 when left out.\n"
               "  -h, --help  print this help and exit\n"
               "  --version   print the version and exit\n";
    }
    if (arg == "--version") {
        return "isort_demo " + std::string(version) + "\n";
    }
    return std::nullopt;
}

std::string printable(std::string_view arg)
{
    std::string shown;
    for (const char c : arg) {
        // Without the cast, where char is signed, UTF-8 bytes from 0x80 up would be negative and
        // get escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            // Four characters, as in \x1b, and the terminating null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace demo
