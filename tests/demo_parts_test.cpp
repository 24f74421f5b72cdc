// SPDX-License-Identifier: MIT
// The parts of isort_demo (demo/) called directly: the report writer against printf("%*d%c") at
// every width and at every place in its buffer, its errors; the shuffle; the count. The program as a
// whole is run in demo_test.cpp.
#include "demo/count.hpp"
#include "demo/report.hpp"
#include "demo/shuffle.hpp"
#include "same_bytes.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using test_support::same_bytes;

constexpr std::size_t buffer_size = std::size_t{64} << 10U;

// A temporary file for an output_buffer to write to, and what it holds.
class captured_output {
public:
    captured_output() : path_(testing::TempDir() + "demo_parts_XXXXXX"), fd_(mkstemp(path_.data())) {}
    captured_output(const captured_output&) = delete;
    captured_output& operator=(const captured_output&) = delete;
    ~captured_output()
    {
        close(fd_);
        std::remove(path_.c_str());
    }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] std::string bytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string path_;
    int fd_;
};

std::unique_ptr<demo::output_buffer> buffer_to(int fd)
{
    auto out = std::make_unique<demo::output_buffer>();
    out->fd = fd;
    return out;
}

// What printf("%*d%c") writes for each value, the separator a newline after every sixteenth: the
// same calls as the reference demo's, into a stream in memory.
std::string printf_block(const std::vector<std::int32_t>& values, std::int32_t max_len)
{
    char* data = nullptr;
    std::size_t size = 0;
    FILE* const stream = open_memstream(&data, &size);
    if (stream == nullptr) {
        ADD_FAILURE() << "open_memstream failed";
        return {};
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::fprintf(stream, "%*d%c", max_len, values[i], (i + 1) % 16 == 0 ? '\n' : ' ');
    }
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);  // open_memstream allocates with malloc
    return text;
}

// Values of every length and sign, the extremes, each side of each power of ten, and some at random.
std::vector<std::int32_t> values_of_every_length()
{
    std::vector<std::int32_t> values{0, std::numeric_limits<std::int32_t>::max(),
                                     std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::min() + 1};
    for (std::int64_t power = 1; power <= 1'000'000'000; power *= 10) {
        for (const std::int64_t v : {power - 1, power, power + 1, 2 * power + 3}) {
            if (v <= std::numeric_limits<std::int32_t>::max()) {
                values.push_back(static_cast<std::int32_t>(v));
                values.push_back(static_cast<std::int32_t>(-v));
            }
        }
    }
    std::mt19937 engine(7);
    for (int i = 0; i < 40; ++i) {
        values.push_back(static_cast<std::int32_t>(engine()));
    }
    return values;
}

std::string written(const std::vector<std::int32_t>& values, std::int32_t max_len, std::size_t filled_before = 0)
{
    const captured_output file;
    const auto out = buffer_to(file.fd());
    demo::put(*out, std::string(filled_before, 'x'));
    demo::write_block(*out, values, max_len);
    EXPECT_LE(out->used, out->bytes.size());
    demo::flush(*out);
    EXPECT_EQ(out->error, 0);
    return file.bytes();
}

// ---- The report writer --------------------------------------------------------------------------

TEST(WriteBlock, GivesPrintfsBytesAtEveryWidth)
{
    const std::vector<std::int32_t> values = values_of_every_length();
    for (std::int32_t max_len = -24; max_len <= 24; ++max_len) {
        SCOPED_TRACE("max_len " + std::to_string(max_len));
        EXPECT_PRED_FORMAT2(same_bytes, written(values, max_len), printf_block(values, max_len));
    }
}

// Every value below 10^5 and a value for each group of four high digits, at each width of eight
// columns or fewer: the fields the program writes, whose leading zeros become spaces.
TEST(WriteBlock, GivesPrintfsBytesForEveryDigitGroup)
{
    std::vector<std::int32_t> values(100000);
    std::iota(values.begin(), values.end(), 0);
    for (std::int32_t high = 0; high < 10000; ++high) {
        values.push_back(high * 10000 + (high * 7919) % 10000);
    }
    values.push_back(99999999);
    for (std::int32_t max_len = 1; max_len <= 8; ++max_len) {
        SCOPED_TRACE("max_len " + std::to_string(max_len));
        EXPECT_PRED_FORMAT2(same_bytes, written(values, max_len), printf_block(values, max_len));
    }
}

// A field wider than the whole buffer, right- or left-aligned, comes out whole.
TEST(WriteBlock, GivesPrintfsBytesForFieldsWiderThanTheBuffer)
{
    const std::vector<std::int32_t> values{5, -123456, std::numeric_limits<std::int32_t>::min(), 42};
    for (const std::int32_t max_len : {65535, 65536, 65537, 200000, -70000}) {
        SCOPED_TRACE("max_len " + std::to_string(max_len));
        EXPECT_PRED_FORMAT2(same_bytes, written(values, max_len), printf_block(values, max_len));
    }
}

// Fields that end at, or run over, the end of the buffer, from every place in its last 48 bytes: at
// the widths the program uses, up to the widest field filled in place (15 columns and the separator,
// which may start in the last 16 bytes), and the widths just past it, which go through put. Blocks of
// one field first: a byte stored past the buffer then shows in the output (the next member, `used`,
// is what flush sends as the buffer's next byte), where a longer block would go on from a fill beyond
// the end and write far past it.
TEST(WriteBlock, GivesPrintfsBytesAcrossTheBufferEnd)
{
    std::vector<std::int32_t> values = values_of_every_length();
    values.resize(40);
    for (const std::vector<std::int32_t>& list : {std::vector<std::int32_t>{5}, values}) {
        for (std::int32_t max_len = 1; max_len <= 18; ++max_len) {
            for (std::size_t filled = buffer_size - 48; filled <= buffer_size; ++filled) {
                SCOPED_TRACE(std::to_string(list.size()) + " values, max_len " + std::to_string(max_len) + ", " +
                             std::to_string(filled) + " bytes before");
                EXPECT_PRED_FORMAT2(same_bytes, written(list, max_len, filled),
                                    std::string(filled, 'x') + printf_block(list, max_len));
            }
        }
        if (HasFailure()) {
            return;
        }
    }
}

TEST(WriteBlock, GivesPrintfsBytesForAShuffledList)
{
    std::vector<std::int32_t> list(300007);
    std::iota(list.begin(), list.end(), 1);
    std::shuffle(list.begin(), list.end(), std::mt19937(11));
    EXPECT_PRED_FORMAT2(same_bytes, written(list, 6, 13), std::string(13, 'x') + printf_block(list, 6));
}

// The second heading after a first block that left the buffer with no room, or with less room than
// the heading needs: it must go out whole, the rest after a flush, and nothing may pass the end.
TEST(Put, HeadingIntoANearlyFullBuffer)
{
    const std::string heading = "\nPost-sorting:\n";
    for (std::size_t filled = buffer_size - heading.size() - 2; filled <= buffer_size; ++filled) {
        SCOPED_TRACE(std::to_string(buffer_size - filled) + " bytes left");
        const captured_output file;
        const auto out = buffer_to(file.fd());
        demo::put(*out, std::string(filled, 'x'));
        ASSERT_EQ(out->used, filled);
        demo::put(*out, heading);
        EXPECT_LE(out->used, out->bytes.size());
        EXPECT_EQ(out->used,
                  (filled + heading.size()) % buffer_size == 0 ? buffer_size : (filled + heading.size()) % buffer_size);
        demo::write_block(*out, {1, 2, 3}, 1);
        demo::flush(*out);
        EXPECT_EQ(out->error, 0);
        EXPECT_PRED_FORMAT2(same_bytes, file.bytes(), std::string(filled, 'x') + heading + "1 2 3 ");
    }
}

TEST(Put, TextLongerThanSeveralBuffers)
{
    std::string text(3 * buffer_size + 17, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    const captured_output file;
    const auto out = buffer_to(file.fd());
    demo::put(*out, "Pre-sorting:\n");
    demo::put(*out, text);
    demo::flush(*out);
    EXPECT_EQ(out->used, 0U);
    EXPECT_PRED_FORMAT2(same_bytes, file.bytes(), "Pre-sorting:\n" + text);
}

TEST(Flush, AFullDeviceIsNoSpace)
{
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    const auto out = buffer_to(fd);
    demo::put(*out, "Pre-sorting:\n");
    demo::flush(*out);
    EXPECT_EQ(out->error, ENOSPC);
    close(fd);
}

TEST(Flush, AClosedDescriptorIsBadFileDescriptor)
{
    const auto out = buffer_to(-1);
    demo::put(*out, "Pre-sorting:\n");
    demo::flush(*out);
    EXPECT_EQ(out->error, EBADF);
}

// After the first failure nothing more is written: not by put, not by write_block, not by flush.
TEST(Flush, NothingIsWrittenAfterAnError)
{
    const captured_output file;
    const auto out = buffer_to(file.fd());
    out->error = EIO;
    demo::put(*out, std::string(3 * buffer_size, 'x'));
    std::vector<std::int32_t> list(100000, 7);
    demo::write_block(*out, list, 3);
    demo::flush(*out);
    EXPECT_EQ(out->error, EIO);
    EXPECT_EQ(file.bytes(), "");
}

TEST(Flush, AnEmptyBufferWritesNothing)
{
    const auto out = buffer_to(-1);  // a write would fail
    demo::flush(*out);
    EXPECT_EQ(out->error, 0);
}

// ---- The shuffle --------------------------------------------------------------------------------

TEST(Shuffling, KeepsEveryElement)
{
    for (const std::size_t n : {0U, 1U, 2U, 31U, 32U, 33U, 100000U}) {
        SCOPED_TRACE("count " + std::to_string(n));
        std::vector<std::int32_t> list(n);
        std::iota(list.begin(), list.end(), 1);
        demo::shuffling(list.begin(), list.end());
        std::vector<std::int32_t> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::int32_t> expected(n);
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_TRUE(sorted == expected);
    }
}

// Through iterators without an address (no prefetch) too.
TEST(Shuffling, ShufflesADeque)
{
    std::deque<int> values(1000);
    std::iota(values.begin(), values.end(), 0);
    demo::shuffling(values.begin(), values.end());
    EXPECT_FALSE(std::is_sorted(values.begin(), values.end()));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 999);
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end());
}

// An element type of this test's own: its shuffles are an instantiation of their own, with an engine
// that no other test has drawn from.
struct card {
    std::int32_t face;
    bool operator==(const card&) const = default;
};

// The random device is held to one value in this program (fixed_random_device.cpp is linked in), so
// the engine's draws are known: seeded once from that value, it runs on from shuffle to shuffle, and
// each shuffle is the plain Fisher-Yates loop on the engine where the last one left it.
TEST(Shuffling, ContinuesOneEngineSeededOnceFromTheDevice)
{
    std::random_device device;
    const unsigned int seed = device();
    ASSERT_EQ(device(), seed) << "the random device is not held to one value";
    // Static like the shuffle's, so that the two keep in step when the test is repeated in one run.
    static std::mt19937_64 engine(seed);
    std::vector<std::vector<card>> results;
    for (const std::int32_t n : {1000, 1000, 33, 2, 1000}) {
        std::vector<card> expected(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            expected[static_cast<std::size_t>(i)].face = i;
        }
        std::vector<card> actual = expected;
        for (std::int32_t i = n - 1; i > 0; --i) {
            const std::int32_t j = std::uniform_int_distribution<std::int32_t>(0, i)(engine);
            std::swap(expected[static_cast<std::size_t>(j)], expected[static_cast<std::size_t>(i)]);
        }
        demo::shuffling(actual.begin(), actual.end());
        EXPECT_TRUE(actual == expected) << "shuffle " << results.size() << ", of " << n;
        results.push_back(actual);
    }
    EXPECT_FALSE(results[0] == results[1]) << "the second shuffle repeated the first";
}

// In one process the engine runs on from shuffle to shuffle. Over 48000 shuffles each of the 24 orders
// of four elements, and each of the 120 of five, should come up alike; a fair shuffle passes these
// bounds on chi-square (23 and 119 degrees of freedom) with probability above 1 - 1e-9.
TEST(Shuffling, GivesEveryOrderAlike)
{
    for (const auto& [n, orders, bound] : {std::tuple{4, 24, 90.0}, std::tuple{5, 120, 230.0}}) {
        constexpr int runs = 48000;
        std::map<std::vector<int>, int> seen;
        for (int i = 0; i < runs; ++i) {
            std::vector<int> values(static_cast<std::size_t>(n));
            std::iota(values.begin(), values.end(), 1);
            demo::shuffling(values.begin(), values.end());
            ++seen[values];
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(orders));
        const double expected = static_cast<double>(runs) / orders;
        double chi_square = static_cast<double>(orders - static_cast<int>(seen.size())) * expected;
        for (const auto& [order, times] : seen) {
            chi_square += (times - expected) * (times - expected) / expected;
        }
        EXPECT_LT(chi_square, bound) << n << " elements";
    }
}

// ---- The count ----------------------------------------------------------------------------------

TEST(ReadCount, AsPercentD)
{
    for (const char* arg : {"0", "20", " \t\n\v\f\r20", "+20", "20abc", "0007", "1e3", "0x10", "-0", "2147483647"}) {
        SCOPED_TRACE(std::string("argument '") + arg + "'");
        int count = -1;
        ASSERT_EQ(std::sscanf(arg, "%d", &count), 1);
        EXPECT_EQ(demo::read_count(arg), count);
    }
    for (const char* arg : {"", "abc", "+", "-", "+-5", "- 5", "x5"}) {
        EXPECT_EQ(demo::read_count(arg), demo::default_list_size) << "argument '" << arg << "'";
    }
    for (const char* arg : {"-1", "-5", "-2147483648", "2147483648", "99999999999999999999", " -7xyz"}) {
        EXPECT_EQ(demo::read_count(arg), std::nullopt) << "argument '" << arg << "'";
    }
}

TEST(Printable, EscapesControlCharacters)
{
    EXPECT_EQ(demo::printable("\n-5\x1b[2J\x7f"), "\\x0a-5\\x1b[2J\\x7f");
    EXPECT_EQ(demo::printable("20 abc"), "20 abc");
}

}  // namespace
