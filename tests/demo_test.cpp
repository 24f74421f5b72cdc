// SPDX-License-Identifier: MIT
// Runs the built isort_demo and checks its standard output, standard error and exit status. The
// parts of the program are tested one by one, in the same process, in demo_parts_test.cpp.
#include "same_bytes.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef __has_feature
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef __SANITIZE_ADDRESS__
#define UNDER_ADDRESS_SANITIZER 1
#endif

namespace {

using test_support::same_bytes;

enum class output { file, dev_full, closed, broken_pipe };

struct run_options {
    output stdout_to = output::file;
    bool ignore_sigpipe = false;
    std::optional<rlim_t> address_space = std::nullopt;  // bytes
    std::optional<std::string> preload = std::nullopt;
    std::vector<std::string> environment = {};  // NAME=value, added to the test's own
    std::vector<std::string> wrapper = {};      // a program and its arguments, to run the demo under
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;  // then killed, and the test fails
};

struct run_result {
    int status = -1;  // exit status, or -signal when a signal ended the program
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string temp_file()
{
    std::string path = testing::TempDir() + "isort_demo_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

// The program's path, found as a shell finds it, or nothing.
std::optional<std::string> find_program(const std::string& name)
{
    const char* const path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

run_result run(const std::vector<std::string>& args, const run_options& options = {})
{
    const std::string out_path = temp_file();
    const std::string err_path = temp_file();
    std::array<int, 2> pipe_fds{-1, -1};
    if (options.stdout_to == output::broken_pipe && pipe(pipe_fds.data()) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<char*> argv;
    for (const std::string& arg : options.wrapper) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(const_cast<char*>(ISORT_DEMO));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    if (options.preload) {
        environment.push_back("LD_PRELOAD=" + *options.preload);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec.
        const int err_fd = open(err_path.c_str(), O_WRONLY | O_TRUNC);
        dup2(err_fd, STDERR_FILENO);
        switch (options.stdout_to) {
        case output::file: dup2(open(out_path.c_str(), O_WRONLY | O_TRUNC), STDOUT_FILENO); break;
        case output::dev_full: dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); break;
        case output::closed: close(STDOUT_FILENO); break;
        case output::broken_pipe:
            close(pipe_fds[0]);
            dup2(pipe_fds[1], STDOUT_FILENO);
            break;
        }
        signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (options.address_space) {
            const rlimit limit{*options.address_space, *options.address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (options.stdout_to == output::broken_pipe) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
    }
    int wait_status = 0;
    if (options.timeout) {
        const auto deadline = std::chrono::steady_clock::now() + *options.timeout;
        while (waitpid(pid, &wait_status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &wait_status, 0);
                ADD_FAILURE() << "the program did not end within " << options.timeout->count() << " ms";
                break;
            }
            usleep(1000);
        }
    } else {
        waitpid(pid, &wait_status, 0);
    }
    run_result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return result;
}

// The block as the report lays it out: each value right-aligned in `width` columns, followed by a
// space, or by a newline after every sixteenth value.
std::string block(const std::vector<int>& values, int width)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << std::setw(width) << values[i] << ((i + 1) % 16 == 0 ? '\n' : ' ');
    }
    return out.str();
}

// Checks that `out` is the report for a count of n, and returns its pre-sorting order.
std::vector<int> expect_report(const std::string& out, int n)
{
    const int width = static_cast<int>(std::to_string(n).size());
    const std::string pre_heading = "Pre-sorting:\n";
    const auto block_chars = static_cast<std::size_t>(n) * static_cast<std::size_t>(width + 1);
    std::vector<int> shuffled;
    std::istringstream pre(out.substr(std::min(out.size(), pre_heading.size()), block_chars));
    for (int value = 0; pre >> value;) {
        shuffled.push_back(value);
    }
    std::vector<int> sorted(static_cast<std::size_t>(n));
    std::iota(sorted.begin(), sorted.end(), 1);
    std::vector<int> shuffled_sorted = shuffled;  // std::is_permutation would take quadratic time
    std::sort(shuffled_sorted.begin(), shuffled_sorted.end());
    EXPECT_TRUE(shuffled_sorted == sorted) << "the first block is not an arrangement of 1.." << n;
    EXPECT_PRED_FORMAT2(same_bytes, out,
                        pre_heading + block(shuffled, width) + "\nPost-sorting:\n" + block(sorted, width));
    return shuffled;
}

// Checks that `out` is the start of the report for a count of n, as a run that stopped writing part
// of the way through leaves it: every complete field in its place, nothing skipped, nothing added.
void expect_report_prefix(const std::string& out, int n)
{
    const int width = static_cast<int>(std::to_string(n).size());
    const std::size_t field = std::to_string(n).size() + 1;
    const std::string pre_heading = "Pre-sorting:\n";
    ASSERT_EQ(out.substr(0, pre_heading.size()), pre_heading.substr(0, std::min(out.size(), pre_heading.size())));
    const std::string pre = out.substr(std::min(out.size(), pre_heading.size()), static_cast<std::size_t>(n) * field);
    std::vector<int> shuffled;
    for (std::size_t at = 0; at + field <= pre.size(); at += field) {
        shuffled.push_back(std::atoi(pre.substr(at, field).c_str()));
    }
    std::string expected = pre_heading + block(shuffled, width);
    if (shuffled.size() == static_cast<std::size_t>(n)) {
        std::vector<int> sorted(shuffled.size());
        std::iota(sorted.begin(), sorted.end(), 1);
        expected += "\nPost-sorting:\n" + block(sorted, width);
    }
    const std::size_t compared = std::min(out.size(), expected.size());
    EXPECT_PRED_FORMAT2(same_bytes, std::string_view(out).substr(0, compared),
                        std::string_view(expected).substr(0, compared));
    EXPECT_LT(out.size() - compared, field) << "more than one incomplete field at the end";
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_TRUE(std::adjacent_find(shuffled.begin(), shuffled.end()) == shuffled.end()) << "a value twice";
    EXPECT_TRUE(shuffled.empty() || (shuffled.front() >= 1 && shuffled.back() <= n)) << "a value outside 1.." << n;
}

// ---- The report ---------------------------------------------------------------------------------

struct count_case {
    std::vector<std::string> args;
    int count;
};

void PrintTo(const count_case& c, std::ostream* os)
{
    *os << "count " << c.count << " from";
    for (const std::string& arg : c.args) {
        *os << " '";
        for (const char ch : arg) {
            if (static_cast<unsigned char>(ch) < 0x20) {
                *os << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int{ch} << std::dec
                    << std::setfill(' ');
            } else {
                *os << ch;
            }
        }
        *os << "'";
    }
}

class ReadsTheCount : public testing::TestWithParam<count_case> {};

TEST_P(ReadsTheCount, AndWritesItsReport)
{
    const auto& [args, count] = GetParam();
    const run_result result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expect_report(result.out, count);
}

INSTANTIATE_TEST_SUITE_P(Counts, ReadsTheCount,
                         testing::Values(count_case{{}, 256}, count_case{{"0"}, 0}, count_case{{"1"}, 1},
                                         count_case{{"16"}, 16}, count_case{{"17"}, 17}, count_case{{"20"}, 20},
                                         count_case{{"100"}, 100}, count_case{{"1000"}, 1000}));

// Blocks of several megabytes, which the program writes in many pieces: every value and separator
// must come out once and in order across the joins, whatever the width.
INSTANTIATE_TEST_SUITE_P(Large, ReadsTheCount,
                         testing::Values(count_case{{"99999"}, 99999}, count_case{{"1000003"}, 1000003}));

// Writes that take only part of what they are offered, down to a single byte, must not lose, repeat
// or reorder anything.
TEST(Report, SurvivesShortWrites)
{
    const run_result result = run({"300007"}, {.preload = SHORT_WRITES});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expect_report(result.out, 300007);
}

// The report is made in a 64 KiB buffer that is written out only when full, so the first block,
// with the heading before it, leaves (13 + N * (width + 1)) mod 65536 bytes in the buffer, and the
// second heading goes at the end of those. These are the counts, for each width, that leave it
// room for at most the whole heading: exactly the heading, part of it (which must then continue in
// the next buffer), or nothing, for each amount of room that the format allows.
struct near_end_case {
    int count;
    std::size_t room;  // left in the buffer after the first block
};

void PrintTo(const near_end_case& c, std::ostream* os)
{
    *os << "count " << c.count << ", " << c.room << " bytes left";
}

std::vector<near_end_case> counts_leaving_a_heading_at_the_buffer_end()
{
    constexpr std::size_t buffer = std::size_t{64} << 10U;
    constexpr std::size_t pre_heading = std::string_view("Pre-sorting:\n").size();
    constexpr std::size_t heading = std::string_view("\nPost-sorting:\n").size();
    std::vector<near_end_case> cases;
    std::set<std::pair<std::size_t, std::size_t>> seen;  // width, room
    std::size_t width = 1;
    for (int n = 1, next_width_at = 10; n <= 1100000; ++n) {
        if (n == next_width_at) {
            ++width;
            next_width_at *= 10;
        }
        const std::size_t bytes = pre_heading + static_cast<std::size_t>(n) * (width + 1);
        const std::size_t room = (buffer - bytes % buffer) % buffer;
        if (room <= heading && seen.insert({width, room}).second) {
            cases.push_back({n, room});
        }
    }
    return cases;
}

class HeadingAtTheBufferEnd : public testing::TestWithParam<near_end_case> {};

TEST_P(HeadingAtTheBufferEnd, IsWrittenWhole)
{
    const run_result result = run({std::to_string(GetParam().count)});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expect_report(result.out, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Counts, HeadingAtTheBufferEnd, testing::ValuesIn(counts_leaving_a_heading_at_the_buffer_end()),
                         [](const testing::TestParamInfo<near_end_case>& test) {
                             return "count_" + std::to_string(test.param.count) + "_leaves_" +
                                    std::to_string(test.param.room);
                         });

TEST(HeadingAtTheBufferEnd, CountsIncludeTheOneThatLeavesNineBytes)
{
    // 13 + 10919 * 6 = 65527: the first buffer ends 9 bytes after the first block.
    const std::vector<near_end_case> cases = counts_leaving_a_heading_at_the_buffer_end();
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [](const near_end_case& c) { return c.count == 10919; }));
    EXPECT_GE(cases.size(), 20U);
}

INSTANTIATE_TEST_SUITE_P(AsPercentD, ReadsTheCount,
                         testing::Values(count_case{{" \t\n\v\f\r20"}, 20}, count_case{{"+20"}, 20},
                                         count_case{{"20abc"}, 20}, count_case{{"20 30"}, 20}, count_case{{"0x10"}, 0},
                                         count_case{{"-0"}, 0}, count_case{{"0007"}, 7}, count_case{{"1e3"}, 1},
                                         count_case{{"abc"}, 256}, count_case{{""}, 256}, count_case{{"+"}, 256},
                                         count_case{{"-"}, 256}, count_case{{"+-5"}, 256}, count_case{{"- 5"}, 256},
                                         count_case{{"20", "5"}, 20}, count_case{{"x", "5"}, 256}));

TEST(Report, DefaultRunLeavesAnEmptyLineBeforeTheSecondHeading)
{
    const std::string out = run({}).out;
    EXPECT_NE(out.find("\n\nPost-sorting:\n  1   2   3"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), "256\n");
}

TEST(Report, CountOfOneLeavesItsLinesOpen)
{
    EXPECT_EQ(run({"1"}).out, "Pre-sorting:\n1 \nPost-sorting:\n1 ");
}

// Counts in every form that "%d" may meet, read by the program and by sscanf. Within 0..2^31-1 the
// two must agree: the program shows small counts in its report, and names large ones when their
// list cannot be allocated under a small address-space limit. strtol, whose syntax "%d" shares,
// tells the rest, which the program must refuse.
std::string random_count_argument(std::mt19937& engine)
{
    const auto pick = [&](std::initializer_list<const char*> choices) {
        return std::string(choices.begin()[engine() % choices.size()]);
    };
    std::string arg =
        pick({"", "", " ", "\t", "\n ", " \v\f\r"}) + pick({"", "", "+", "-", "x"}) + pick({"", "", "0", "000"});
    switch (engine() % 4) {
    case 0: arg += std::to_string(engine() % 300); break;
    case 1:
        arg += std::to_string((std::uint64_t{1} << 27U) +
                              engine() % ((std::uint64_t{1} << 31U) - (std::uint64_t{1} << 27U)));
        break;
    case 2: arg += std::to_string((std::uint64_t{1} << 31U) + engine() % 1'000'000'000'000ULL); break;
    default: arg += pick({"", "abc", "99999999999999999999999", "2147483647", "2147483648", "-"}); break;
    }
    return arg + pick({"", "", "abc", " 12", ".5", "e3", "-", "\t7"});
}

TEST(CountReading, AgreesWithScanfPercentD)
{
    std::mt19937 engine(2026);
    for (int i = 0; i < 400; ++i) {
        const std::string arg = random_count_argument(engine);
        SCOPED_TRACE("argument '" + arg + "'");
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(arg.c_str(), &end, 10);
        const bool converted = end != arg.c_str();
        const bool in_range = !converted || (errno == 0 && value >= 0 && value <= std::numeric_limits<int>::max());
        if (!in_range) {
            const run_result result = run({arg});
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err.rfind("isort_demo: count must be between 0 and 2147483647: '", 0), 0U);
            continue;
        }
        int count = 256;
        std::sscanf(arg.c_str(), "%d", &count);
        EXPECT_EQ(count, converted ? value : 256);
        if (count <= 1000) {
            const run_result result = run({arg});
            EXPECT_EQ(result.status, 0);
            expect_report(result.out, count);
        } else {
#ifndef UNDER_ADDRESS_SANITIZER
            const run_result result = run({arg}, {.address_space = rlim_t{64} << 20U});
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "isort_demo: cannot allocate a list of " + std::to_string(count) + " elements\n");
#endif
        }
    }
}

// ---- The flags ----------------------------------------------------------------------------------

constexpr std::string_view usage = "Usage: isort_demo [N]\n"
                                   "Prints the numbers 1 to N shuffled, then sorted; N is 256 when left out.\n"
                                   "  -h, --help  print this help and exit\n"
                                   "  --version   print the version and exit\n";
constexpr std::string_view version = "isort_demo 1.0.0\n";  // the project's version, from CMakeLists.txt

struct flag_case {
    std::vector<std::string> args;
    std::string_view out;
};

void PrintTo(const flag_case& c, std::ostream* os)
{
    for (const std::string& arg : c.args) {
        *os << " '" << arg << "'";
    }
}

class AnswersTheFlag : public testing::TestWithParam<flag_case> {};

TEST_P(AnswersTheFlag, OnStandardOutputWithStatusZero)
{
    const auto& [args, out] = GetParam();
    const run_result result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, out);
}

// A flag is the whole first argument; what follows it is ignored, another flag too.
INSTANTIATE_TEST_SUITE_P(Flags, AnswersTheFlag,
                         testing::Values(flag_case{{"--help"}, usage}, flag_case{{"-h"}, usage},
                                         flag_case{{"--version"}, version}, flag_case{{"-h", "5"}, usage},
                                         flag_case{{"--version", "--help"}, version}));

// A flag after the count is ignored, as any further argument is; and a first argument that only looks
// like a flag is read as a count, which none of these holds.
INSTANTIATE_TEST_SUITE_P(NotFlags, ReadsTheCount,
                         testing::Values(count_case{{"5", "--help"}, 5}, count_case{{"0", "--version"}, 0},
                                         count_case{{"abc", "-h"}, 256}, count_case{{"-h "}, 256},
                                         count_case{{" --help"}, 256}, count_case{{"--help=1"}, 256},
                                         count_case{{"-help"}, 256}, count_case{{"--HELP"}, 256},
                                         count_case{{"--version2"}, 256}, count_case{{"-V"}, 256}));

// ---- Failures -----------------------------------------------------------------------------------

class RejectsTheCount : public testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(RejectsTheCount, WithOneLineAndStatusOne)
{
    const auto& [arg, shown] = GetParam();
    const run_result result = run({arg});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "isort_demo: count must be between 0 and 2147483647: '" + shown + "'\n");
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, RejectsTheCount,
                         testing::Values(std::pair{"-5", "-5"}, std::pair{"-1", "-1"},
                                         std::pair{"-2147483648", "-2147483648"}, std::pair{"2147483648", "2147483648"},
                                         std::pair{"99999999999999999999", "99999999999999999999"},
                                         std::pair{" -7xyz", " -7xyz"}, std::pair{"\n-5\x1b[2J", "\\x0a-5\\x1b[2J"}));

#ifndef UNDER_ADDRESS_SANITIZER  // the sanitizer cannot start under a small address-space limit
TEST(Failure, ListThatCannotBeAllocated)
{
    const run_result result = run({"2000000000"}, {.address_space = rlim_t{256} << 20U});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "isort_demo: cannot allocate a list of 2000000000 elements\n");
}
#endif

#ifdef __GLIBCXX__
TEST(Failure, RandomDeviceThatCannotBeOpened)
{
    const run_result result = run({"20"}, {.preload = NO_RANDOM_DEVICE});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "isort_demo: cannot seed the shuffle from the random device: "
                          "random_device::random_device(const std::string&): device not available\n");
}
#endif

TEST(Failure, WriteErrorIsReported)
{
    const run_result full = run({"20"}, {.stdout_to = output::dev_full});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "isort_demo: write error: No space left on device\n");

    const run_result closed = run({"20"}, {.stdout_to = output::closed});
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "isort_demo: write error: Bad file descriptor\n");
}

TEST(Failure, WriteErrorOnTheHelpOrVersionIsReported)
{
    for (const std::string flag : {"--help", "--version"}) {
        SCOPED_TRACE(flag);
        const run_result result = run({flag}, {.stdout_to = output::dev_full});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "isort_demo: write error: No space left on device\n");
    }
}

// A write that takes nothing and gives no reason is a full device, and ends the run; taken for
// progress, or retried, it would loop for ever, which the timeout turns into a failure.
TEST(Failure, WriteThatTakesNothingIsNoSpace)
{
    const run_result result =
        run({"100000"}, {.preload = WRITE_RETURNS_ZERO, .timeout = std::chrono::milliseconds{10000}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "isort_demo: write error: No space left on device\n");
}

TEST(Failure, ReaderThatGoesAwayEndsTheProgramQuietly)
{
    const run_result result = run({"100000"}, {.stdout_to = output::broken_pipe});
    EXPECT_EQ(result.status, -SIGPIPE);
    EXPECT_EQ(result.err, "");
}

TEST(Failure, ReaderThatGoesAwayWithSigpipeIgnoredIsAWriteError)
{
    const run_result result = run({"100000"}, {.stdout_to = output::broken_pipe, .ignore_sigpipe = true});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "isort_demo: write error: Broken pipe\n");
}

// strace makes the k-th write(2) fail once, without running it, and lets every other write through.
struct injected_case {
    const char* error;
    int k;
    int status;
    const char* err;
};

void PrintTo(const injected_case& c, std::ostream* os)
{
    *os << c.error << " at write " << c.k;
}

class OneWriteFails : public testing::TestWithParam<injected_case> {};

TEST_P(OneWriteFails, AndTheRunStopsThere)
{
    const injected_case& c = GetParam();
    const std::optional<std::string> strace = find_program("strace");
    if (!strace) {
        GTEST_SKIP() << "strace is not installed";
    }
    std::vector<std::string> environment;
#ifdef UNDER_ADDRESS_SANITIZER
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");  // the leak checker cannot run under ptrace
#endif
    const run_result probe = run({"0"}, {.environment = environment, .wrapper = {*strace, "-o", "/dev/null"}});
    if (probe.status != 0) {
        GTEST_SKIP() << "strace cannot trace here: " << probe.err;
    }
    // 200000 values of 6 columns make a report of 2.8 MB, written in dozens of pieces; the 20th
    // falls in the first block and the 30th in the second.
    const std::string inject = "inject=write:error=" + std::string(c.error) + ":when=" + std::to_string(c.k);
    const run_result result =
        run({"200000"}, {.environment = environment, .wrapper = {*strace, "-o", "/dev/null", "-e", inject}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    if (c.status == 0) {
        expect_report(result.out, 200000);
    } else {
        // Cut short where the write failed: nothing skipped before it, and the failed piece neither
        // retried (the report would be whole) nor skipped over (a later piece would follow a gap).
        const std::size_t whole = std::string("Pre-sorting:\n\nPost-sorting:\n").size() + std::size_t{2} * 200000 * 7;
        expect_report_prefix(result.out, 200000);
        EXPECT_LT(result.out.size(), whole);
    }
    if (c.k == 1 && c.status != 0) {
        EXPECT_EQ(result.out, "");
    }
    if (c.k == 20 && c.status != 0) {
        EXPECT_EQ(result.out.find("Post-sorting:"), std::string::npos) << "went on after the failed write";
    }
}

INSTANTIATE_TEST_SUITE_P(Injected, OneWriteFails,
                         testing::Values(injected_case{"EIO", 1, 1, "isort_demo: write error: Input/output error\n"},
                                         injected_case{"EIO", 20, 1, "isort_demo: write error: Input/output error\n"},
                                         injected_case{"EIO", 30, 1, "isort_demo: write error: Input/output error\n"},
                                         injected_case{"ENOSPC", 30, 1,
                                                       "isort_demo: write error: No space left on device\n"},
                                         injected_case{"EINTR", 1, 0, ""}, injected_case{"EINTR", 20, 0, ""}),
                         [](const testing::TestParamInfo<injected_case>& test) {
                             return std::string(test.param.error) + "_at_write_" + std::to_string(test.param.k);
                         });

// ---- The shuffle --------------------------------------------------------------------------------

// Each run draws a fresh seed, so runs of the program sample the shuffle. Over 2400 runs, each of the
// 24 orders of 1..4 should come up about 100 times. The bound on chi-square (23 degrees of freedom)
// is passed by a fair shuffle with probability 1 - 7e-10; the usual off-by-one variants land in the
// hundreds or thousands.
TEST(Shuffle, GivesEveryOrderOfFourElementsAlike)
{
    constexpr int runs = 2400;
    std::map<std::vector<int>, int> seen;
    for (int i = 0; i < runs; ++i) {
        const run_result result = run({"4"});
        ASSERT_EQ(result.status, 0);
        ++seen[expect_report(result.out, 4)];
    }
    EXPECT_EQ(seen.size(), 24U);
    constexpr double expected = runs / 24.0;
    double chi_square = 0;
    for (const auto& [order, times] : seen) {
        chi_square += (times - expected) * (times - expected) / expected;
    }
    chi_square += static_cast<double>(24 - seen.size()) * expected;
    EXPECT_LT(chi_square, 90.0);
}

#ifdef __GLIBCXX__
// With the random device held to one value, the program's first block must be the permutation that
// the plain Fisher-Yates loop makes from that seed: one fresh distribution over [0, i] per position,
// from the last position down to the second, each draw swapping into position i.
std::vector<int> plain_shuffle(int n, unsigned int seed)
{
    std::vector<int> values(static_cast<std::size_t>(n));
    std::iota(values.begin(), values.end(), 1);
    std::mt19937_64 engine(seed);
    for (int i = n - 1; i > 0; --i) {
        std::uniform_int_distribution<std::int32_t> distribution(0, i);
        std::swap(values.at(static_cast<std::size_t>(distribution(engine))), values.at(static_cast<std::size_t>(i)));
    }
    return values;
}

TEST(Shuffle, GivesThePlainLoopsPermutationForTheSameSeed)
{
    for (const unsigned int seed : {0U, 1U, 2026U, 4294967295U}) {
        for (const int n : {2, 3, 17, 31, 32, 33, 100000}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", count " + std::to_string(n));
            const run_result result =
                run({std::to_string(n)}, {.preload = FIXED_RANDOM_DEVICE,
                                          .environment = {"FIXED_RANDOM_DEVICE_VALUE=" + std::to_string(seed)}});
            ASSERT_EQ(result.status, 0);
            EXPECT_EQ(expect_report(result.out, n), plain_shuffle(n, seed));
        }
    }
}
#endif

}  // namespace
