// SPDX-License-Identifier: MIT
// isort on records, by a projection onto a key or by a comparator, on every vector path: the block
// partition for every element type (moves through the pivot's slot where nobody can tell them
// from swaps, else the documented swaps) and its vector scans on projected keys must leave the
// arrangement of the documented swaps, equal keys and NaN included, and swap as they do.
#include "documented_isort.hpp"
#include "every_path.hpp"
#include "planned_splits.hpp"

#include <sort/sort.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Trivially copyable, without a swap of its own: moved through the pivot's slot.
struct record {
    std::int32_t key;
    std::int32_t id;
};
static_assert(hqs::detail::swaps_unobserved<std::vector<record>::iterator>);

// Records whose leaves are sorted by their keys' ranks: wider keys, floating-point keys, and a
// record larger than its key and id.
struct wide_record {
    std::int64_t key;
    std::int32_t id;
};
struct float_record {
    float key;
    std::int32_t id;
};
struct double_record {
    double key;
    std::int32_t id;
    std::array<char, 20> payload;
};
static_assert(hqs::detail::swaps_unobserved<std::vector<double_record>::iterator>);

// With a swap of its own that counts: swapped exactly as documented.
struct counted_record {
    double key;
    int id;
    static inline long swaps = 0;
    friend void swap(counted_record& a, counted_record& b) noexcept
    {
        std::swap(a.key, b.key);
        std::swap(a.id, b.id);
        ++swaps;
    }
};
static_assert(!hqs::detail::swaps_unobserved<std::vector<counted_record>::iterator>);

// Move-only, and not trivially copyable.
struct owning_record {
    std::int64_t key;
    std::unique_ptr<int> id;
};

// A record of type R with this key and id, its other fields zero.
template <typename R>
R keyed(double key, int id)
{
    R r{};
    r.key = static_cast<decltype(R::key)>(key);
    r.id = id;
    return r;
}

class RecordsOnEveryPath : public on_every_path {};
INSTANTIATE_TEST_SUITE_P(Paths, RecordsOnEveryPath, every_path(), path_test_name);

// Keys with many equal values, in random order and in a few shapes.
std::vector<std::vector<int>> key_sets(int largest = 5000)
{
    std::vector<std::vector<int>> sets;
    std::mt19937 engine(17);
    for (const int size : {2, 31, 32, 33, 200, 1000, 5000}) {
        if (size > largest) {
            break;
        }
        for (const int distinct : {3, 50, 1 << 30}) {
            std::vector<int> keys(static_cast<std::size_t>(size));
            for (int& k : keys) {
                k = static_cast<int>(engine() % static_cast<unsigned>(distinct)) - distinct / 2;
            }
            sets.push_back(keys);
        }
        std::vector<int> ascending(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            ascending[static_cast<std::size_t>(i)] = i / 3;
        }
        sets.push_back(ascending);
    }
    return sets;
}

template <typename Record>
std::vector<int> ids_of(const std::vector<Record>& records)
{
    std::vector<int> ids;
    for (const Record& r : records) {
        if constexpr (requires { *r.id; }) {
            ids.push_back(*r.id);
        } else {
            ids.push_back(r.id);
        }
    }
    return ids;
}

// sorts(records) under an order whose relations on keys are less, at_most and at_least, against
// the documented swaps.
template <typename Record, typename Sort, typename Less, typename AtMost, typename AtLeast>
void expect_documented(const std::vector<int>& keys, Sort sorts, Less less, AtMost at_most, AtLeast at_least)
{
    std::vector<Record> reference;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        reference.push_back(keyed<Record>(keys[i], static_cast<int>(i)));
    }
    std::vector<Record> actual = reference;
    const auto on_keys = [](auto relation) {
        return [relation](const Record& a, const Record& b) { return relation(a.key, b.key); };
    };
    sort_as_documented(reference, on_keys(less), on_keys(at_most), on_keys(at_least));
    sorts(actual);
    ASSERT_EQ(ids_of(actual), ids_of(reference)) << keys.size() << " keys";
}

TEST_P(RecordsOnEveryPath, ByProjectionOrComparatorInBothOrdersAsTheDocumentedSwaps)
{
    // The records of other types take other leaves by projection; by comparator, the same path as
    // record, so they are sorted by projection only, and on the smaller sets, whose in-order ones
    // the transcription sorts in quadratic time.
    const auto each_record = [](auto tag, bool by_comparator, int largest) {
        using R = typename decltype(tag)::type;
        const auto key_less = [](const R& a, const R& b) { return a.key < b.key; };
        const auto key_greater = [](const R& a, const R& b) { return a.key > b.key; };
        const std::less<> lt;
        const std::less_equal<> le;
        const std::greater_equal<> ge;
        const std::greater<> gt;
        const auto not_less = [](auto x, auto y) { return !(y < x); };
        const auto not_greater = [](auto x, auto y) { return !(x < y); };
        const auto greater_not_less = [](auto x, auto y) { return !(y > x); };
        const auto greater_not_greater = [](auto x, auto y) { return !(x > y); };
        for (const std::vector<int>& keys : key_sets(largest)) {
            expect_documented<R>(
                keys, [](auto& v) { hqs::isort_exact(v, {}, &R::key); }, lt, le, ge);
            expect_documented<R>(
                keys, [](auto& v) { hqs::isort_exact(v, std::ranges::less{}, &R::key); }, lt, not_less, not_greater);
            expect_documented<R>(
                keys, [](auto& v) { hqs::isort_exact(v, std::greater<>{}, &R::key); }, gt, greater_not_less,
                greater_not_greater);
            if (by_comparator) {
                expect_documented<R>(
                    keys, [&](auto& v) { hqs::isort_exact(v, key_less); }, lt, not_less, not_greater);
                expect_documented<R>(
                    keys, [&](auto& v) { hqs::isort_exact(v.begin(), v.end(), key_greater); }, gt, greater_not_less,
                    greater_not_greater);
            }
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
    };
    each_record(std::type_identity<record>{}, true, 5000);
    each_record(std::type_identity<wide_record>{}, false, 1000);
    each_record(std::type_identity<float_record>{}, false, 1000);
    each_record(std::type_identity<double_record>{}, false, 1000);
}

// How many records stand elsewhere in `actual` than in `expected`.
std::ptrdiff_t placed_otherwise(const std::vector<record>& actual, const std::vector<record>& expected)
{
    std::ptrdiff_t count = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        count += actual[i].id != expected[i].id ? 1 : 0;
    }
    return count;
}

// The chains of planned_splits.hpp, by key and by comparator: as isort_exact leaves them within the
// budget of bad splits and of little splits in a row, and otherwise one past it.
TEST_P(RecordsOnEveryPath, ChainsKeepTheDocumentedPartitionsWithinTheirBudgetOfBadAndLittleSplits)
{
    const auto key_less = [](const record& a, const record& b) { return a.key < b.key; };
    for (const planned_chain& chain : planned_chains()) {
        SCOPED_TRACE(std::to_string(chain.size) + " records, splits " + chain.plan);
        const std::vector<record> input = planned_records<record>(chain);
        std::vector<record> exact = input;
        hqs::isort_exact(exact, {}, &record::key);
        std::vector<record> by_key = input;
        hqs::isort(by_key, {}, &record::key);
        std::vector<record> by_comparator = input;
        hqs::isort(by_comparator, key_less);
        ASSERT_TRUE(std::is_sorted(by_key.begin(), by_key.end(), key_less));
        ASSERT_TRUE(std::is_sorted(by_comparator.begin(), by_comparator.end(), key_less));
        if (chain.departs) {
            EXPECT_GT(placed_otherwise(by_key, exact), 0) << "by key: the chain kept the documented partitions";
            EXPECT_GT(placed_otherwise(by_comparator, exact), 0)
                << "by comparator: the chain kept the documented partitions";
        } else {
            EXPECT_EQ(placed_otherwise(by_key, exact), 0) << "by key: the chain departed";
            EXPECT_EQ(placed_otherwise(by_comparator, exact), 0) << "by comparator: the chain departed";
        }
    }
}

// Split rules that take median pivots from the start and allow two bad splits before heapsort, and
// list the sizes of the ranges they are told of, partitioned or settled, in order.
struct heapsort_at_the_third_bad_split : hqs::detail::split_rules {
    static constexpr bool fallback_from_start = true;
    static constexpr int fallback_budget(std::ptrdiff_t /*size*/) { return 2; }
    inline static std::vector<std::ptrdiff_t> sizes;
    static void partitioned(std::ptrdiff_t size) { sizes.push_back(size); }
};

// The pass that sets a range's least values down (where its median pivot equals the pivot below the
// range) is a split of the chain, counted as a partition's would be. 2048 records, all of key 5 but
// 180 of key 7 and 20 of key 9: the first partition, around a median of 5, keeps its pivot in front,
// the first bad split; the range above it, bounded by that pivot, has a median of 5 again, and its
// pass sets down its 1847 records of key 5 and leaves 200, the second; the partition of those 200
// around a median of 7 keeps its pivot in front, the third, which spends the budget: the 200 are
// heapsorted, and nothing else is partitioned. Were the pass not counted, the 200 would be
// partitioned and the 199 above their pivot settled in turn.
TEST_P(RecordsOnEveryPath, SettingTheLeastValuesDownCountsAsASplitOfTheChain)
{
    std::mt19937 engine(43);
    std::vector<record> input;
    input.reserve(2048);
    for (int i = 0; i < 2048; ++i) {
        input.push_back({5, i});
    }
    for (int i = 0; i < 200;) {
        record& r = input[engine() % input.size()];
        if (r.key == 5) {
            r.key = i < 180 ? 7 : 9;
            ++i;
        }
    }
    const auto key_less = [](const record& a, const record& b) { return a.key < b.key; };
    const auto sorted_after = [&](auto comp, auto proj, const char* how) {
        std::vector<record> records = input;
        heapsort_at_the_third_bad_split::sizes.clear();
        hqs::detail::isort_range<heapsort_at_the_third_bad_split>(records.begin(), records.end(), comp, proj);
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), key_less)) << how;
        EXPECT_EQ(heapsort_at_the_third_bad_split::sizes, (std::vector<std::ptrdiff_t>{2048, 2047, 200})) << how;
    };
    sorted_after(hqs::natural_order{}, &record::key, "by key");
    sorted_after(key_less, std::identity{}, "by comparator");
}

// A record with a swap of its own is swapped exactly as documented: as many swaps, the same
// arrangement, whether its keys are compared by the vector scans or one by one.
TEST_P(RecordsOnEveryPath, WithASwapOfTheirOwnMakeTheDocumentedSwaps)
{
    for (const std::vector<int>& keys : key_sets()) {
        std::vector<counted_record> reference;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            reference.push_back({keys[i] * 0.5, static_cast<int>(i)});
        }
        std::vector<counted_record> by_key = reference;
        std::vector<counted_record> by_comparator = reference;
        const long swaps = sort_as_documented(
            reference, [](const auto& a, const auto& b) { return a.key < b.key; },
            [](const auto& a, const auto& b) { return a.key <= b.key; },
            [](const auto& a, const auto& b) { return a.key >= b.key; });
        counted_record::swaps = 0;
        hqs::isort_exact(by_key, {}, &counted_record::key);
        EXPECT_EQ(counted_record::swaps, swaps);
        ASSERT_EQ(ids_of(by_key), ids_of(reference));
        counted_record::swaps = 0;
        hqs::isort_exact(by_comparator, [](const auto& a, const auto& b) { return a.key < b.key; });
        // A comparator derives x <= y as !(y < x), which for these keys (no NaN) is the same.
        EXPECT_EQ(counted_record::swaps, swaps);
        ASSERT_EQ(ids_of(by_comparator), ids_of(reference));
    }
}

// Keys with both zeros, with NaN or without: the relations of each order decide, bit for bit,
// whether the records are swapped (their own swap) or moved and their leaves sorted by rank.
TEST_P(RecordsOnEveryPath, KeysWithNanAndSignedZerosKeepTheDocumentedArrangement)
{
    const auto each_record = [](auto tag) {
        using R = typename decltype(tag)::type;
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        std::mt19937 engine(23);
        for (const bool with_nan : {true, false}) {
            for (const std::size_t size : {40U, 300U, 3000U}) {
                std::vector<R> input;
                for (std::size_t i = 0; i < size; ++i) {
                    const unsigned pick = engine() % 8;
                    const double key = pick == 0   ? (with_nan ? nan : 0.0)
                                       : pick == 1 ? 0.0
                                       : pick == 2 ? -0.0
                                                   : static_cast<double>(engine() % 20);
                    input.push_back(keyed<R>(key, static_cast<int>(i)));
                }
                std::vector<R> own = input;
                sort_as_documented(
                    own, [](const auto& a, const auto& b) { return a.key < b.key; },
                    [](const auto& a, const auto& b) { return a.key <= b.key; },
                    [](const auto& a, const auto& b) { return a.key >= b.key; });
                std::vector<R> derived = input;
                sort_as_documented(
                    derived, [](const auto& a, const auto& b) { return a.key < b.key; },
                    [](const auto& a, const auto& b) { return !(b.key < a.key); },
                    [](const auto& a, const auto& b) { return !(a.key < b.key); });

                std::vector<R> actual = input;
                hqs::isort_exact(actual, {}, &R::key);
                ASSERT_EQ(ids_of(actual), ids_of(own)) << size << (with_nan ? " with NaN" : "");
                actual = input;
                hqs::isort_exact(actual, std::less<>{}, &R::key);
                ASSERT_EQ(ids_of(actual), ids_of(derived)) << size << (with_nan ? " with NaN" : "");
            }
        }
    };
    each_record(std::type_identity<counted_record>{});
    each_record(std::type_identity<double_record>{});
}

// Keys at the ends of floating point, ±infinity and the extremes among them, with zeros of both
// signs or of one, in leaves (ranked against slots padded with the greatest key) and above them.
template <typename R>
void expect_extreme_keys_documented()
{
    using key = decltype(R::key);
    using limits = std::numeric_limits<key>;
    for (const bool both_zeros : {true, false}) {
        const std::array extremes{-limits::infinity(),
                                  limits::lowest(),
                                  key{-1},
                                  -limits::denorm_min(),
                                  both_zeros ? -key{0} : key{0},
                                  key{0},
                                  limits::denorm_min(),
                                  limits::min(),
                                  key{1},
                                  limits::max(),
                                  limits::infinity()};
        std::mt19937 engine(29);
        for (const std::size_t size : {2U, 7U, 31U, 32U, 40U, 300U, 3000U}) {
            std::vector<R> input;
            for (std::size_t i = 0; i < size; ++i) {
                input.push_back(
                    keyed<R>(static_cast<double>(extremes[engine() % extremes.size()]), static_cast<int>(i)));
            }
            std::vector<R> own = input;
            sort_as_documented(
                own, [](const R& a, const R& b) { return a.key < b.key; },
                [](const R& a, const R& b) { return a.key <= b.key; },
                [](const R& a, const R& b) { return a.key >= b.key; });
            std::vector<R> actual = input;
            hqs::isort_exact(actual, {}, &R::key);
            ASSERT_EQ(ids_of(actual), ids_of(own)) << size << (both_zeros ? " with both zeros" : "");
            // Without NaN the relations derived from < are the built-in ones.
            actual = input;
            hqs::isort_exact(actual, std::less<>{}, &R::key);
            ASSERT_EQ(ids_of(actual), ids_of(own)) << size << (both_zeros ? " with both zeros" : "") << ", less<>";
        }
    }
}

TEST_P(RecordsOnEveryPath, KeysAtTheEndsOfFloatingPointKeepTheDocumentedArrangement)
{
    expect_extreme_keys_documented<float_record>();
    expect_extreme_keys_documented<double_record>();
}

TEST_P(RecordsOnEveryPath, MoveOnlyRecordsByProjection)
{
    for (const std::vector<int>& keys : key_sets()) {
        std::vector<record> reference;
        std::vector<owning_record> actual;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            reference.push_back({keys[i], static_cast<int>(i)});
            actual.push_back({keys[i], std::make_unique<int>(static_cast<int>(i))});
        }
        sort_as_documented(
            reference, [](const record& a, const record& b) { return a.key < b.key; },
            [](const record& a, const record& b) { return a.key <= b.key; },
            [](const record& a, const record& b) { return a.key >= b.key; });
        hqs::isort_exact(actual, {}, &owning_record::key);
        ASSERT_EQ(ids_of(actual), ids_of(reference));
    }
}

// A projection or comparator that throws: the exception reaches the caller, and the range still
// holds every record once, wherever the sort was (a partition with the pivot held aside, a leaf).
struct thrown {};

TEST_P(RecordsOnEveryPath, AThrowingProjectionOrComparatorKeepsEveryRecord)
{
    std::vector<record> input;
    input.reserve(3000);
    std::mt19937 engine(37);
    for (int i = 0; i < 3000; ++i) {
        input.push_back({static_cast<std::int32_t>(engine() % 100), i});
    }
    // Up to as many calls as each sort makes without a throw.
    long projections = 0;
    long comparisons = 0;
    {
        std::vector<record> counted = input;
        hqs::isort(counted, {}, [&projections](const record& r) {
            ++projections;
            return r.key;
        });
        counted = input;
        hqs::isort(counted, [&comparisons](const record& a, const record& b) {
            ++comparisons;
            return a.key < b.key;
        });
    }
    const long all_calls = std::min(projections, comparisons);
    for (long calls = 0; calls < all_calls; calls += 997) {
        long left = calls;
        const auto key = [&left](const record& r) {
            if (left-- == 0) {
                throw thrown{};
            }
            return r.key;
        };
        const auto less = [&left](const record& a, const record& b) {
            if (left-- == 0) {
                throw thrown{};
            }
            return a.key < b.key;
        };
        std::vector<record> by_key = input;
        EXPECT_THROW(hqs::isort(by_key, {}, key), thrown) << calls;
        left = calls;
        std::vector<record> by_comparator = input;
        EXPECT_THROW(hqs::isort(by_comparator, less), thrown) << calls;
        for (std::vector<int> ids : {ids_of(by_key), ids_of(by_comparator)}) {
            std::sort(ids.begin(), ids.end());
            for (std::size_t i = 0; i < ids.size(); ++i) {
                ASSERT_EQ(ids[i], static_cast<int>(i)) << "a record was lost or doubled, after " << calls << " calls";
            }
        }
    }
}

// The scans on projected keys find, on each layer, the offsets that the relations give one record
// at a time, and tell a right-misplaced record by the same relation.
template <typename Layer, typename Rel>
void expect_key_scans_as_relations(const std::vector<record>& records, std::int32_t pivot)
{
    auto proj = &record::key;
    std::int32_t keys[2 * hqs::detail::partition_block];
    const hqs::detail::key_scans<Layer, Rel, std::vector<record>::const_iterator, decltype(proj)> scans{proj, pivot,
                                                                                                        keys};
    const auto n = static_cast<int>(records.size());
    unsigned char left[256];
    unsigned char right[256];
    const int left_count = scans.left(records.begin(), n, left);
    const int right_count = scans.right(records.begin(), n, right);
    std::vector<int> expected_left;
    std::vector<int> expected_right;
    for (int i = 0; i < n; ++i) {
        const std::int32_t key = records[static_cast<std::size_t>(i)].key;
        if (Rel::left_misplaced(key, pivot)) {
            expected_left.push_back(i);
        }
        if (Rel::right_misplaced(key, pivot)) {
            expected_right.insert(expected_right.begin(), i);
        }
        ASSERT_EQ(scans.right_misplaced(records.begin() + i), Rel::right_misplaced(key, pivot));
    }
    ASSERT_EQ(std::vector<int>(left, left + left_count), expected_left);
    ASSERT_EQ(std::vector<int>(right, right + right_count), expected_right);
}

TEST(KeyScans, FindTheOffsetsOfTheRelationsOnEveryLayer)
{
    std::mt19937 engine(31);
    for (const int size : {1, 7, 8, 9, 64, 128, 200, 255}) {
        std::vector<record> records;
        records.reserve(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            records.push_back({static_cast<std::int32_t>(engine() % 9) - 4, i});
        }
        for (const std::int32_t pivot : {-5, -1, 0, 3, 5}) {
            using hqs::detail::built_in_relations;
            using hqs::detail::derived_relations;
            expect_key_scans_as_relations<hqs::detail::plain_layer, built_in_relations>(records, pivot);
            expect_key_scans_as_relations<hqs::detail::plain_layer, derived_relations>(records, pivot);
#if HQS_DETAIL_SSE2
            expect_key_scans_as_relations<hqs::detail::sse2_layer, built_in_relations>(records, pivot);
#endif
#if HQS_DETAIL_AVX2
            if (hqs::detail::path_available(hqs::detail::vector_path::avx2)) {
                expect_key_scans_as_relations<hqs::detail::avx2_layer, derived_relations>(records, pivot);
            }
#endif
        }
    }
}

// A comparator that answers at random is no order: the sort still ends, stays inside the range
// and keeps every record, whichever way it moves them.
TEST_P(RecordsOnEveryPath, ARandomComparatorKeepsEveryRecord)
{
    std::mt19937 engine(29);
    const auto coin = [&engine](const auto& /*a*/, const auto& /*b*/) { return (engine() & 1U) != 0; };
    for (const std::size_t size : {33U, 500U, 5000U}) {
        std::vector<record> records;
        std::vector<counted_record> counted;
        for (std::size_t i = 0; i < size; ++i) {
            records.push_back({0, static_cast<int>(i)});
            counted.push_back({0.0, static_cast<int>(i)});
        }
        hqs::isort(records, std::ref(coin));
        hqs::isort(counted, std::ref(coin));
        for (std::vector<int> ids : {ids_of(records), ids_of(counted)}) {
            std::sort(ids.begin(), ids.end());
            for (std::size_t i = 0; i < size; ++i) {
                ASSERT_EQ(ids[i], static_cast<int>(i)) << "a record was lost or doubled";
            }
        }
    }
}

}  // namespace
