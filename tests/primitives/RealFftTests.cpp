// The real FFT's entry points in each variant: size query, set-up and record,
// the transforms' checks, results against a double-precision FFT, scaling,
// buffers and threads.

#include "RealFftVariants.h"

#include "primitives/Allocation.h"
#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include <xmmintrin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace realfft;
using namespace testsupport;

namespace
{
// Parameterised fixture: each TEST_P below runs once per entry of variants(), as set up by the
// instantiation at the end, and reads its variant with GetParam().
class RealFft : public ::testing::TestWithParam<Variant>
{
};

/** The bound on the relative RMS error of a transform of 2^order points. */
double errorBound (int order)
{
    // The bound grows linearly with the order: 1e-7 for orders 0 and 1, 1.2e-6 for order 12. Tests
    // that compare two results, or run two passes, allow twice this.
    return 1.0e-7 * std::max (1, order);
}

/** A float pattern that no transform writes, to see what was written. */
constexpr float untouched = -12345.0f;

// Compares raw bytes, so it is stricter than ==: +0 and -0 differ, and identical NaN bits match.
// Tests use it where results must be bit-for-bit identical, not merely close.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

//==============================================================================
TEST_P (RealFft, SizeQueryChecksInTheStatedOrder)
{
    const Variant& v = GetParam();
    // All three outputs start at 7, so the final checks can see that no failing call wrote through
    // any of them.
    std::int32_t spec = 7, init = 7, work = 7;
    struct Case
    {
        int order;
        PrimFftFlag flag;
        bool nullPointer;
        PrimStatus expected;
        const char* why;
    };
    // The rows fix the order of the checks. An order outside 0..30 wins over both the flag and a
    // null pointer. Within that range the flag is checked next, and only then is order 30 itself
    // refused. Every row fails, so no call may write a size.
    const Case cases[] = {
        { -1, primFftNoScale, true, primErrBadFftOrder, "a bad order is reported before a null pointer" },
        { 31, primFftNoScale, true, primErrBadFftOrder, "above 30 likewise" },
        { 30, 3, false, primErrBadFftFlag, "the flag is checked before order 30" },
        { 30, primFftNoScale, false, primErrBadFftOrder, "order 30 is refused after the flag" },
        { 10, primFftNoScale, true, primErrNullPointer, "a null size pointer" },
        { 10, 0, false, primErrBadFftFlag, "flags other than 1, 2, 4, 8" },
        { 10, 16, false, primErrBadFftFlag, "flags other than 1, 2, 4, 8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Each row is tried twice. When nullPointer is set, the null goes in the first output
        // position, then in the last. Rows without a null simply make the same call twice.
        EXPECT_EQ (v.getSize (c.order, c.flag, 1, c.nullPointer ? nullptr : &spec, &init, &work), c.expected);
        EXPECT_EQ (v.getSize (c.order, c.flag, 1, &spec, &init, c.nullPointer ? nullptr : &work), c.expected);
    }
    EXPECT_EQ (spec, 7) << "nothing is written on a failure";
    EXPECT_EQ (init, 7);
    EXPECT_EQ (work, 7);
}

TEST_P (RealFft, SizesFollowTheFormulasUpToTheLargeOrders)
{
    const Variant& v = GetParam();
    // Only orders below firstLargeOrder follow these closed forms; the large orders are checked
    // row by row in LargeOrdersOfEveryVariant.
    for (int order = 0; order < v.firstLargeOrder; ++order)
    {
        SCOPED_TRACE (order);
        const std::int64_t n = std::int64_t { 1 } << order;
        // From twoLevelOrder on, the recombination area is 2^(order-9)+8192 bytes instead of 2n.
        // At order 19 that is 1024+8192 = 9216, against 1048576 by the direct form.
        const std::int64_t recombination = order >= v.twoLevelOrder ? (std::int64_t { 1 } << (order - 9)) + 8192 : 2 * n;
        std::int64_t spec = 168, init = 0, work = 0;
        // Orders 0..4 report a fixed 168 bytes. From order 5 the record holds two recombination
        // tables plus 192 bytes, e.g. order 5: 2·64+192 = 320.
        if (order >= 5)
            spec = 2 * recombination + 192;
        // Above lastHalfSizeOrder the twiddle and bit-reversal tables and a work area of 4n+32
        // bytes are added. For the first variant at order 8: 1216 + (1024+32) + (128+32) = 2432,
        // and work is 1056, matching TellingRows.
        if (order > v.lastHalfSizeOrder)
        {
            spec += 4 * n + 32 + n / 2 + 32; // twiddle and bit-reversal tables
            work = 4 * n + 32;
        }
        // Init memory is needed only past order 10, and is n+64 bytes, e.g. order 11: 2048+64 =
        // 2112.
        if (order > 10)
            init = n + 64;

        // The flag never changes any of the three sizes.
        for (const PrimFftFlag flag : { primFftScaleForward, primFftScaleInverse, primFftScaleBoth, primFftNoScale })
        {
            const Sizes sizes = sizesOf (v, order, flag);
            EXPECT_EQ (sizes.spec, spec);
            EXPECT_EQ (sizes.init, init);
            EXPECT_EQ (sizes.work, work);
        }
    }
}

// A plain TEST, because each row picks its variant by index into variants().
TEST (RealFftSizes, TellingRows)
{
    struct Case
    {
        const Variant& variant;
        int order;
        Sizes expected;
    };
    const auto& all = variants();
    // Fixed numbers that pin the formulas down. At order 7 the first variant gives 704 (2·256+192,
    // no tables), while the other two give 1344 with work 544, since their table band already
    // starts at order 7: 704 + (512+32) + (64+32) = 1344.
    const Case cases[] = {
        { all[0], 0, { 168, 0, 0 } },        { all[0], 4, { 168, 0, 0 } },
        { all[0], 5, { 320, 0, 0 } },        { all[0], 7, { 704, 0, 0 } },
        { all[0], 8, { 2432, 0, 1056 } },    { all[0], 10, { 8960, 0, 4128 } },
        { all[0], 11, { 17664, 2112, 8224 } }, { all[0], 12, { 35072, 4160, 16416 } },
        { all[0], 19, { 2377984, 524352, 2097184 } },
        { all[1], 7, { 1344, 0, 544 } },     { all[2], 7, { 1344, 0, 544 } },
        { all[1], 10, { 8960, 0, 4128 } },   { all[2], 12, { 35072, 4160, 16416 } },
    };
    // Order 19 of the first variant takes the two-level form: 2·9216+192 = 18624, plus 4·524288+32
    // and 262144+32, gives 2377984.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.variant.name << " order " << c.order);
        const Sizes sizes = sizesOf (c.variant, c.order);
        EXPECT_EQ (sizes.spec, c.expected.spec);
        EXPECT_EQ (sizes.init, c.expected.init);
        EXPECT_EQ (sizes.work, c.expected.work);
    }
}

TEST (RealFftSizes, LargeOrdersOfEveryVariant)
{
    // Worked out from the size formulas of the large orders (index table, leaf
    // and column twiddle tables, recombination tables, work), independently of
    // the library. Sse42 orders 19 and 20 report more than order 21: below order
    // 21 its recombination tables take the direct form.
    struct Row
    {
        int order;
        Sizes expected;
    };
    const std::vector<Row> avx { { 20, { 2384640, 1048640, 262176 } }, { 21, { 4748544, 2097216, 524320 } },
                                 { 22, { 9476352, 4194368, 1048608 } }, { 23, { 18931968, 8388672, 2097184 } },
                                 { 24, { 33911040, 16777280, 262176 } }, { 25, { 67801344, 33554496, 524320 } },
                                 { 26, { 135581952, 67108928, 1048608 } }, { 27, { 271143168, 134217792, 2097184 } },
                                 { 28, { 540430592, 268435520, 262176 } }, { 29, { 1080840448, 536870976, 524320 } } };
    const std::vector<Row> sse42 { { 19, { 3539200, 524352, 131104 } }, { 20, { 6558464, 1048640, 262176 } },
                                   { 21, { 4257024, 2097216, 131104 } }, { 22, { 8493312, 4194368, 131104 } },
                                   { 23, { 16965888, 8388672, 131104 } }, { 24, { 33911040, 16777280, 262176 } },
                                   { 25, { 67801344, 33554496, 524320 } }, { 26, { 135581952, 67108928, 1048608 } },
                                   { 27, { 270225664, 134217792, 131104 } }, { 28, { 540430592, 268435520, 262176 } },
                                   { 29, { 1080348928, 536870976, 131104 } } };
    const std::vector<Row> sse3 { { 18, { 1769728, 262208, 65568 } }, { 19, { 1460480, 524352, 131104 } },
                                  { 20, { 2904320, 1048640, 262176 } }, { 21, { 4748544, 2097216, 524320 } },
                                  { 22, { 8689920, 4194368, 262176 } }, { 23, { 16965888, 8388672, 262176 } },
                                  { 24, { 33911040, 16777280, 262176 } }, { 25, { 67801344, 33554496, 524320 } },
                                  { 26, { 135123200, 67108928, 262176 } }, { 27, { 270225664, 134217792, 262176 } },
                                  { 28, { 540430592, 268435520, 262176 } }, { 29, { 1080840448, 536870976, 524320 } } };
    // The tables pair with variants() by index. The ASSERT on front().order checks that each table
    // starts at its variant's firstLargeOrder, so a reordered variant list stops there instead of
    // comparing the wrong rows.
    const std::vector<Row>* tables[] = { &avx, &sse42, &sse3 };
    for (std::size_t i = 0; i < variants().size(); ++i)
    {
        const Variant& v = variants()[i];
        ASSERT_EQ (tables[i]->front().order, v.firstLargeOrder);
        for (const Row& row : *tables[i])
            for (const PrimFftFlag flag : { primFftScaleForward, primFftScaleBoth, primFftNoScale })
            {
                SCOPED_TRACE (testing::Message() << v.name << " order " << row.order << " flag " << flag);
                const Sizes sizes = sizesOf (v, row.order, flag);
                EXPECT_EQ (sizes.spec, row.expected.spec);
                EXPECT_EQ (sizes.init, row.expected.init);
                EXPECT_EQ (sizes.work, row.expected.work);
            }
    }
}

//==============================================================================
TEST_P (RealFft, SetUpChecksAndLeavesAFailedRecordRefused)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    // Both areas are sized for order 11, the first order that needs init memory, so the same
    // memory serves every set-up below.
    std::vector<std::uint8_t> specMemory (static_cast<std::size_t> (sizesOf (v, 11).spec));
    std::vector<std::uint8_t> initMemory (static_cast<std::size_t> (sizesOf (v, 11).init));
    // This pointer value is never dereferenced; it only shows whether a failing init writes to the
    // caller's record pointer.
    PrimRealFftSpec* const sentinel = reinterpret_cast<PrimRealFftSpec*> (0x1000);
    PrimRealFftSpec* spec = sentinel;

    EXPECT_EQ (v.init (nullptr, 10, primFftNoScale, 1, specMemory.data(), nullptr), primErrNullPointer);
    // Unlike the size query, which reports flag 3 before refusing order 30, set-up reports order
    // 30 first.
    EXPECT_EQ (v.init (&spec, 30, 3, 1, specMemory.data(), nullptr), primErrBadFftOrder) << "before the flag";
    EXPECT_EQ (v.init (&spec, -1, primFftNoScale, 1, specMemory.data(), nullptr), primErrBadFftOrder);
    EXPECT_EQ (v.init (&spec, 10, primFftNoScale, 1, nullptr, nullptr), primErrNullPointer);
    EXPECT_EQ (spec, sentinel);

    // A good record of order 11 first; each failed set-up over it must leave
    // id 0, so that the old tables are never used with a broken header.
    const auto x = noise (2048, 1u);
    std::vector<float> y (2048, untouched);
    for (const bool badFlag : { true, false })
    {
        SCOPED_TRACE (badFlag ? "flag 3" : "order 11 without init memory");
        // Each pass starts from a fresh good record at the same address.
        ASSERT_EQ (v.init (&spec, 11, primFftNoScale, 1, specMemory.data(), initMemory.data()), primOk);
        PrimRealFftSpec* const good = spec;
        EXPECT_EQ (good->id, primRealFftSpecId);

        if (badFlag)
            EXPECT_EQ (v.init (&spec, 11, 3, 7, specMemory.data(), initMemory.data()), primErrBadFftFlag);
        else
            EXPECT_EQ (v.init (&spec, 11, primFftNoScale, 7, specMemory.data(), nullptr), primErrNullPointer);
        EXPECT_EQ (spec, good) << "the pointer variable keeps its value";
        // The failed set-up has already written order 11 and hint 7 into the header. What keeps
        // the stale tables from being used is the cleared id, which both transforms check below.
        EXPECT_EQ (good->id, 0);
        EXPECT_EQ (good->order, 11);
        EXPECT_EQ (good->hint, 7);
        EXPECT_EQ (v.forward (x.data(), y.data(), good, nullptr), primErrSpecMismatch);
        EXPECT_EQ (v.inverse (x.data(), y.data(), good, nullptr), primErrSpecMismatch);
    }
    // Neither refused transform touched dst in either pass.
    EXPECT_EQ (y, std::vector<float> (2048, untouched));

    std::vector<std::uint8_t> order10 (static_cast<std::size_t> (sizesOf (v, 10).spec));
    EXPECT_EQ (v.init (&spec, 10, primFftNoScale, 1, order10.data(), nullptr), primOk) << "order 10 needs no init memory";
}

TEST_P (RealFft, HeaderFieldsPerFlag)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    struct Case
    {
        PrimFftFlag flag;
        int forwardScaled, inverseScaled;
        float scale;
    };
    const Case cases[] = {
        { primFftScaleForward, 1, 0, 1.0f / 4096 },
        { primFftScaleInverse, 0, 1, 1.0f / 4096 },
        { primFftNoScale, 0, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flag);
        // Order 12 means a one-sided scale is 1/2^12 = 1/4096. With no scaling the scale field
        // holds 0.
        const Transform t (v, 12, c.flag);
        EXPECT_EQ (t.spec->id, primRealFftSpecId);
        EXPECT_EQ (t.spec->order, 12);
        EXPECT_EQ (t.spec->forwardScaled, c.forwardScaled);
        EXPECT_EQ (t.spec->inverseScaled, c.inverseScaled);
        EXPECT_EQ (t.spec->scale, c.scale);
        EXPECT_EQ (t.spec->hint, 1);
        EXPECT_EQ (t.spec->reserved0, 0);
    }
}

// Loops over the variants itself and skips any that runs() rejects.
TEST (RealFftScale, FlagFourUsesTheEstimateAndOneNewtonStep)
{
    for (const Variant& v : variants())
    {
        if (! runs (v))
            continue;
        for (int order : { 0, 3, 10, 11, 12 })
        {
            SCOPED_TRACE (testing::Message() << v.name << " order " << order);
            const float n = static_cast<float> (1 << order);
            // The model runs the estimate instruction here: its low bits belong to the processor.
            const float y = _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (n)));
            const float ny = n * y;
            const float nyy = ny * y;
            // One Newton step towards 1/sqrt(n), y·(3 − n·y²)/2, written in this exact sequence of
            // float operations. EXPECT_EQ demands the same rounding, so regrouping these products
            // would change the expected bits.
            const float expected = (y * (nyy - 3.0f)) * -0.5f;
            const Transform t (v, order, primFftScaleBoth);
            EXPECT_EQ (t.spec->scale, expected);
            EXPECT_EQ (t.spec->forwardScaled, 1);
            EXPECT_EQ (t.spec->inverseScaled, 1);
            // Whatever the estimate's low bits, the refined value must lie within 1e-6 relative of
            // the exact 1/sqrt(n).
            EXPECT_NEAR (t.spec->scale, 1.0 / std::sqrt (static_cast<double> (n)), 1.0e-6 / std::sqrt (n));
        }
    }
}

TEST_P (RealFft, TablesLieWhereTheLayoutPutsThem)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    // Offsets from the record: forward and inverse recombination for the
    // half-size band; bit reversal, twiddles, recombination for the mid band;
    // for the first large order the index table, the leaf and column twiddle
    // tables, then the recombination tables.
    struct Case
    {
        int order;
        std::int64_t bitReversal, twiddles, forward, inverse;
        std::int32_t workBytes;
        std::int64_t columnTwiddles = -1;
    };
    const std::string name = v.name;
    // Avx differs at order 7 and has its own large-order row.
    const bool avx = name == "Avx";
    // A -1 offset means the pointer is null; order 5, for example, has only the two recombination
    // tables. The gap from the forward to the inverse recombination table equals the recombination
    // size of the formulas: 224−160 = 64 = 2·32 at order 5, and 26784−18592 = 8192 = 2·4096 at
    // order 12.
    std::vector<Case> cases {
        { 5, -1, -1, 160, 224, 0 },
        { 6, -1, -1, 160, 288, 0 },
        avx ? Case { 7, -1, -1, 160, 416, 0 } : Case { 7, 136, 224, 736, 992, 512 },
        { 12, 136, 2208, 18592, 26784, 16384 },
    };
    // Here inverse − forward = 2374304−2364064 = 10240 = 2^11+8192, the two-level recombination
    // size of order 20.
    if (avx) // the block reversal table (2^7 entries and the swap-pair list), leaf 2^15, level 2^19
        cases.push_back ({ 20, 136, 4768, 2364064, 2374304, 262144, 266912 });
    // Here inverse − forward = 2490528−1441952 = 1048576 = 2n for n = 2^19, the direct form.
    if (name == "Sse42") // the bit-reversal table, leaf 2^14, level 2^18, direct recombination tables
        cases.push_back ({ 19, 136, 262304, 1441952, 2490528, 131072, 393376 });
    if (name == "Sse3")
    {
        cases.push_back ({ 17, 136, 65696, 589984, 852128, 524288 }); // the mid band's tables
        cases.push_back ({ 18, 136, 131232, 721056, 1245344, 65536, 196768 }); // leaf 2^13, level 2^17
    }

    // Gives the byte distance of a table from the record's start, or -1 for a null table pointer,
    // so absent tables match the -1 entries of the rows.
    const auto offset = [] (const void* table, const PrimRealFftSpec* spec) {
        return table == nullptr ? -1 : static_cast<const std::uint8_t*> (table) - reinterpret_cast<const std::uint8_t*> (spec);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        const Transform t (v, c.order);
        // The record itself must start on a 32-byte boundary.
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (t.spec) % 32, 0u);
        EXPECT_EQ (offset (t.spec->bitReversal, t.spec), c.bitReversal);
        EXPECT_EQ (offset (t.spec->twiddles, t.spec), c.twiddles);
        EXPECT_EQ (offset (t.spec->recombineForward, t.spec), c.forward);
        EXPECT_EQ (offset (t.spec->recombineInverse, t.spec), c.inverse);
        // At order 12 the record's workBytes is 16384 = 4n, while the size query reports 4n+32 =
        // 16416 work bytes.
        EXPECT_EQ (t.spec->workBytes, c.workBytes);
        EXPECT_EQ (offset (t.spec->levelTwiddles[0], t.spec), c.columnTwiddles);
        // None of the tested orders fills a second level-twiddle slot.
        EXPECT_EQ (t.spec->levelTwiddles[1], nullptr);
    }
}

TEST_P (RealFft, SetUpStaysWithinTheReportedSizesAtEveryAlignment)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    // A fill byte: any guard byte that differs afterwards was written by init.
    constexpr std::uint8_t guard = 0xA5;
    for (int order = 0; order <= largestTestedOrder(); ++order)
    {
        const Sizes sizes = sizesOf (v, order);
        // Orders above 12 try only three offsets: aligned, 4 bytes off and 31 bytes off.
        const std::vector<int> offsets = order <= 12 ? std::vector<int> { 0, 1, 4, 8, 12, 16, 24, 31 } : std::vector<int> { 0, 4, 31 };
        for (const int shift : offsets)
        {
            SCOPED_TRACE (testing::Message() << "order " << order << ", memory at +" << shift);
            // Guards around both areas, and memory that begins `shift` bytes past a 32-byte boundary.
            std::vector<std::uint8_t> spec (static_cast<std::size_t> (sizes.spec) + 128, guard);
            std::vector<std::uint8_t> init (static_cast<std::size_t> (sizes.init) + 128, guard);
            std::uint8_t* specStart = primRoundUp32 (spec.data()) + shift;
            std::uint8_t* initStart = primRoundUp32 (init.data()) + shift;
            PrimRealFftSpec* record = nullptr;
            ASSERT_EQ (v.init (&record, order, primFftNoScale, 1, specStart, initStart), primOk);
            // Nothing past the reported spec size may be written, nor anything in the gap before
            // specStart. Init memory is checked only behind its end.
            EXPECT_TRUE (std::all_of (specStart + sizes.spec, spec.data() + spec.size(), [] (auto b) { return b == guard; }));
            EXPECT_TRUE (std::all_of (spec.data(), specStart, [] (auto b) { return b == guard; }));
            EXPECT_TRUE (std::all_of (initStart + sizes.init, init.data() + init.size(), [] (auto b) { return b == guard; }));
        }
    }
}

//==============================================================================
TEST_P (RealFft, TransformsCheckTheirArguments)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    // An order-7 record. y starts as untouched so the last check can show that no call wrote dst.
    const Transform t (v, 7);
    std::vector<float> x (128, 1.0f), y (128, untouched);

    for (const TransformFn transform : { v.forward, v.inverse })
    {
        // A null record pointer is refused first.
        EXPECT_EQ (transform (x.data(), y.data(), nullptr, nullptr), primErrNullPointer);
        EXPECT_EQ (transform (nullptr, y.data(), t.spec, nullptr), primErrNullPointer);
        EXPECT_EQ (transform (x.data(), nullptr, t.spec, nullptr), primErrNullPointer);

        // A zeroed record is refused before the data pointers are looked at.
        std::vector<std::uint8_t> zeroed (sizeof (PrimRealFftSpec), 0);
        // Both data pointers are null as well, so getting primErrSpecMismatch rather than
        // primErrNullPointer shows the record check comes first.
        EXPECT_EQ (transform (nullptr, nullptr, reinterpret_cast<const PrimRealFftSpec*> (zeroed.data()), nullptr),
                   primErrSpecMismatch);
    }
    EXPECT_EQ (y, std::vector<float> (128, untouched));
}

TEST (RealFftRecords, AVariantRefusesTheRecordsOfTheOthers)
{
    // Order 7 is the telling case: a mid order of the 128-bit variants whose
    // Avx record (half-size band) has no twiddle table at all.
    for (const Variant& builder : variants())
    {
        if (! runs (builder))
            continue;
        // Each running variant builds an order-7 record, and every other running variant must
        // refuse it, even with a real work buffer.
        const Transform t (builder, 7);
        std::vector<float> x (128, 1.0f), y (128, untouched);
        for (const Variant& user : variants())
        {
            if (&user == &builder || ! runs (user))
                continue;
            SCOPED_TRACE (testing::Message() << builder.name << " record, " << user.name << " transform");
            EXPECT_EQ (user.forward (x.data(), y.data(), t.spec, t.work()), primErrSpecMismatch);
            EXPECT_EQ (user.inverse (x.data(), y.data(), t.spec, t.work()), primErrSpecMismatch);
        }
        EXPECT_EQ (y, std::vector<float> (128, untouched));
    }
}

//==============================================================================
TEST_P (RealFft, ForwardAndInverseMatchADoublePrecisionFft)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    for (int order = 0; order <= largestTestedOrder(); ++order)
    {
        SCOPED_TRACE (order);
        const Transform t (v, order);
        // Seeds differ per order and between the two directions (order+1 against order+100), so
        // the inverse gets a fresh spectrum rather than the forward's input.
        const auto x = noise (t.size(), static_cast<unsigned> (order) + 1u);
        // Each direction is compared with the double-precision reference in the same packed
        // layout, within errorBound(order).
        EXPECT_LE (relativeRmsError (t.forward (x), packedFft (x)), errorBound (order));

        const auto spectrum = noise (t.size(), static_cast<unsigned> (order) + 100u);
        EXPECT_LE (relativeRmsError (t.inverse (spectrum), packedInverseFft (spectrum)), errorBound (order));
    }
}

TEST (RealFftReferences, TheDoublePrecisionFftIsTheDft)
{
    // Checks the reference FFT itself against packedDft at five sizes, n = 1 included, so the
    // comparisons above rest on a checked reference.
    for (const std::size_t n : { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 8 }, std::size_t { 64 }, std::size_t { 512 } })
    {
        SCOPED_TRACE (n);
        const auto x = noise (n, 5u);
        EXPECT_LE (relativeRmsError (packedFft (x), packedDft (x)), 1.0e-13);

        // The inverse: the spectrum of x back to n x.
        const auto spectrum = packedFft (x);
        // The spectrum is rounded to float before the inverse, which limits agreement to 1e-6, far
        // looser than the 1e-13 of the forward check.
        std::vector<float> rounded (spectrum.begin(), spectrum.end());
        const auto back = packedInverseFft (rounded);
        std::vector<double> nTimes (n);
        for (std::size_t i = 0; i < n; ++i)
            nTimes[i] = static_cast<double> (n) * x[i];
        // The unscaled inverse of the spectrum of x returns n·x.
        EXPECT_LE (relativeRmsError (back, nTimes), 1.0e-6);
    }
}

TEST_P (RealFft, ImpulseConstantAndCosine)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    for (int order = 2; order <= largestBroadlyTestedOrder(); ++order)
    {
        SCOPED_TRACE (order);
        const Transform t (v, order);
        const std::size_t n = t.size();

        // Together the checks below fix the packed layout: float 0 is the DC bin, float 1 the
        // Nyquist bin, then real and imaginary parts of bins 1..n/2−1 in pairs.
        std::vector<float> impulse (n, 0.0f);
        impulse[0] = 1.0f;
        // An impulse at index 0 has every bin equal to 1 with no imaginary part, and the test
        // demands those values exactly.
        const auto flat = t.forward (impulse);
        EXPECT_EQ (flat[0], 1.0f);
        EXPECT_EQ (flat[1], 1.0f);
        for (std::size_t k = 1; k < n / 2; ++k)
            if (flat[2 * k] != 1.0f || flat[2 * k + 1] != 0.0f)
                ADD_FAILURE() << "bin " << k << ": " << flat[2 * k] << ", " << flat[2 * k + 1];

        // A constant 1 puts everything in DC: float 0 must be n exactly, and every other float,
        // Nyquist included, exactly 0.
        const auto dc = t.forward (std::vector<float> (n, 1.0f));
        EXPECT_EQ (dc[0], static_cast<float> (n));
        for (std::size_t i = 1; i < n; ++i)
            if (dc[i] != 0.0f)
                ADD_FAILURE() << "float " << i << " of the spectrum of a constant: " << dc[i];

        // One cycle over n points, so the spectrum is a single line of n/2 in the real part of bin
        // 1, which sits at float 2.
        std::vector<float> cosine (n);
        for (std::size_t i = 0; i < n; ++i)
            cosine[i] = static_cast<float> (std::cos (2.0 * std::acos (-1.0) * static_cast<double> (i) / static_cast<double> (n)));
        const auto line = t.forward (cosine);
        // The peak gets an absolute tolerance of 1e-5·n; then the whole spectrum is compared with
        // that single line.
        EXPECT_NEAR (line[2], static_cast<double> (n) / 2, 1.0e-5 * static_cast<double> (n));
        std::vector<double> expected (n, 0.0);
        expected[2] = static_cast<double> (n) / 2;
        EXPECT_LE (relativeRmsError (line, expected), errorBound (order));
    }
}

TEST_P (RealFft, InPlaceAndMisalignedBuffersGiveTheSameBits)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    for (int order = 0; order <= largestBroadlyTestedOrder(); ++order)
    {
        SCOPED_TRACE (order);
        const Transform t (v, order);
        const std::size_t n = t.size();
        const auto x = noise (n, 9u);
        for (const bool forward : { true, false })
        {
            SCOPED_TRACE (forward ? "forward" : "inverse");
            const TransformFn transform = forward ? v.forward : v.inverse;
            // The helper's result is the bit pattern that every buffer placement below must
            // reproduce.
            const auto expected = forward ? t.forward (x) : t.inverse (x);

            // In place, in 32-byte aligned memory.
            std::vector<float> storage (n + 16);
            float* aligned = primRoundUp32 (storage.data());
            std::copy (x.begin(), x.end(), aligned);
            ASSERT_EQ (transform (aligned, aligned, t.spec, t.work()), primOk);
            EXPECT_TRUE (sameBits (std::vector<float> (aligned, aligned + n), expected)) << "in place";

            // src and dst off a 32-byte boundary by 4 or 8 bytes, apart and in place.
            for (const int shift : { 1, 2 })
            {
                // shift counts floats, so 1 and 2 put both buffers 4 and 8 bytes past a 32-byte
                // boundary.
                std::vector<float> a (n + 16), b (n + 16);
                float* src = primRoundUp32 (a.data()) + shift;
                float* dst = primRoundUp32 (b.data()) + shift;
                std::copy (x.begin(), x.end(), src);
                ASSERT_EQ (transform (src, dst, t.spec, t.work()), primOk);
                EXPECT_TRUE (sameBits (std::vector<float> (dst, dst + n), expected)) << "offset " << 4 * shift;
                // Out of place, src must not be used as scratch.
                EXPECT_TRUE (sameBits (std::vector<float> (src, src + n), x)) << "src is left alone";
                ASSERT_EQ (transform (src, src, t.spec, t.work()), primOk);
                EXPECT_TRUE (sameBits (std::vector<float> (src, src + n), expected)) << "in place, offset " << 4 * shift;
            }
        }
    }
}

TEST (RealFftVariants, AgreeWithinTwiceTheBound)
{
    for (int order = 0; order <= largestBroadlyTestedOrder(); ++order)
    {
        SCOPED_TRACE (order);
        // The same input goes to every variant.
        const auto x = noise (std::size_t { 1 } << order, 21u);
        std::vector<std::vector<float>> spectra;
        for (const Variant& v : variants())
            if (runs (v))
                spectra.push_back (Transform (v, order).forward (x));
        for (std::size_t i = 1; i < spectra.size(); ++i)
            EXPECT_LE (relativeRmsError (spectra[i], spectra[0]), 2.0 * errorBound (order));
    }
}

//==============================================================================
TEST_P (RealFft, ScaledFlagsEqualTheUnscaledResultTimesAPowerOfTwo)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    for (int order = 0; order <= largestTestedOrder(); ++order)
    {
        SCOPED_TRACE (order);
        const Transform plain (v, order), forwardScaled (v, order, primFftScaleForward),
            inverseScaled (v, order, primFftScaleInverse);
        const auto x = noise (plain.size(), 33u);
        // 2^-order (1/4096 at order 12) is the 1/n of one scaled direction. Multiplying a float by
        // a power of two is exact unless it overflows or underflows, which is why bitwise equality
        // can be demanded.
        const float scale = std::ldexp (1.0f, -order);
        // Takes its vector by value and returns the scaled copy.
        const auto times = [scale] (std::vector<float> values) {
            for (auto& value : values)
                value *= scale;
            return values;
        };

        EXPECT_TRUE (sameBits (forwardScaled.forward (x), times (plain.forward (x))));
        EXPECT_TRUE (sameBits (inverseScaled.inverse (x), times (plain.inverse (x))));
        EXPECT_TRUE (sameBits (forwardScaled.inverse (x), plain.inverse (x))) << "flag 1 leaves the inverse alone";
        EXPECT_TRUE (sameBits (inverseScaled.forward (x), plain.forward (x))) << "flag 2 leaves the forward alone";
    }
}

TEST_P (RealFft, RoundTripsReturnTheInput)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    for (int order = 0; order <= largestBroadlyTestedOrder(); ++order)
    {
        SCOPED_TRACE (order);
        const auto x = noise (std::size_t { 1 } << order, 44u);
        for (const PrimFftFlag flag : { primFftScaleForward, primFftScaleInverse, primFftScaleBoth, primFftNoScale })
        {
            SCOPED_TRACE (flag);
            const Transform t (v, order, flag);
            // Without scaling, forward then inverse returns n·x. With forward or inverse scaling,
            // the 1/n on one side restores x; with both, each side's 1/sqrt(n) does.
            const double factor = flag == primFftNoScale ? static_cast<double> (t.size()) : 1.0;
            std::vector<double> expected (x.begin(), x.end());
            for (auto& value : expected)
                value *= factor;
            // The square-root scale of flag 4 is only an estimate refined once.
            const double bound = 2.0 * errorBound (order) + (flag == primFftScaleBoth ? 1.0e-6 : 0.0);
            EXPECT_LE (relativeRmsError (t.inverse (t.forward (x)), expected), bound);
        }
    }
}

//==============================================================================
TEST_P (RealFft, AWorkBufferOfItsOwnGivesTheSameResult)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    for (const int order : { 4, 5, 7, 8, 12 })
    {
        SCOPED_TRACE (order);
        const Transform t (v, order);
        const auto x = noise (t.size(), 3u);
        std::vector<float> own (t.size()), ownInverse (t.size());
        // A null work pointer makes each call supply its own work memory, as
        // AFailedWorkAllocationLeavesDstUntouched shows through the hook count. The results must
        // still equal the helper's bits.
        ASSERT_EQ (v.forward (x.data(), own.data(), t.spec, nullptr), primOk);
        ASSERT_EQ (v.inverse (x.data(), ownInverse.data(), t.spec, nullptr), primOk);
        EXPECT_TRUE (sameBits (own, t.forward (x)));
        EXPECT_TRUE (sameBits (ownInverse, t.inverse (x)));
    }
}

namespace
{
/** The library's allocator hooks replaced for one test: they count the
    allocations and refuse them or pass them on. */
struct LibraryHooks
{
    // Installs the chosen hooks and keeps what primSetMallocHook returns, which the destructor
    // reinstalls. The counter is reset here, so each test counts from zero.
    explicit LibraryHooks (bool refuse)
        : replaced (primSetMallocHook ({ refuse ? &refusing : &counting, &unusedZeroed, &unusedReallocate, &release }))
    {
        allocations = 0;
    }
    ~LibraryHooks() { primSetMallocHook (replaced); }

    // Counts the request, then passes it to malloc; release frees with std::free to match.
    static void* counting (std::uint64_t bytes)
    {
        ++allocations;
        return std::malloc (bytes);
    }
    // Counts the attempt but fails it, which drives the out-of-memory paths.
    static void* refusing (std::uint64_t)
    {
        ++allocations;
        return nullptr;
    }
    static void* unusedZeroed (std::uint64_t, std::uint64_t) { return nullptr; }
    static void* unusedReallocate (void*, std::uint64_t) { return nullptr; }
    static void release (void* block) { std::free (block); }

    // Static because the hooks are plain functions with no object. There is one counter for the
    // process, so only one LibraryHooks may be alive at a time.
    static inline int allocations = 0;
    PrimMallocHook replaced;
};
} // namespace

TEST (RealFftWork, NoBytesAllocateNothing)
{
    const LibraryHooks hooks (false);
    // Zero and negative byte counts return null without reaching the hook.
    EXPECT_EQ (primRealFftAllocWork (0), nullptr);
    EXPECT_EQ (primRealFftAllocWork (-5), nullptr);
    EXPECT_EQ (LibraryHooks::allocations, 0) << "no hook call";

    std::uint8_t* buffer = primRealFftAllocWork (100);
    ASSERT_NE (buffer, nullptr);
    // The block is 32-byte aligned even though the hook is plain malloc.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer) % 32, 0u);
    EXPECT_EQ (LibraryHooks::allocations, 1);
    primRealFftFreeWork (buffer);
    // Freeing null is accepted.
    primRealFftFreeWork (nullptr);
}

TEST_P (RealFft, AFailedWorkAllocationLeavesDstUntouched)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    // The record is built before the hooks are swapped, so its set-up is not counted.
    const Transform t (v, 12);
    const auto x = noise (t.size(), 4u);
    const LibraryHooks hooks (true);
    for (const TransformFn transform : { v.forward, v.inverse })
    {
        std::vector<float> y (t.size(), untouched);
        // Without a work buffer an order-12 transform must allocate; the refused allocation yields
        // out of memory, and dst keeps every float.
        EXPECT_EQ (transform (x.data(), y.data(), t.spec, nullptr), primErrOutOfMemory);
        EXPECT_EQ (y, std::vector<float> (t.size(), untouched));
        EXPECT_EQ (transform (x.data(), y.data(), t.spec, t.work()), primOk) << "the caller's buffer needs no allocation";
    }

    // Orders without work memory never allocate.
    const Transform small (v, 6);
    std::vector<float> y (64);
    // An order-6 record has no work memory, so the null work pointer triggers no allocation. Only
    // the first 64 of the 4096 floats in x are read.
    EXPECT_EQ (v.forward (x.data(), y.data(), small.spec, nullptr), primOk);
    // Two counted attempts, one per transform in the loop above.
    EXPECT_EQ (LibraryHooks::allocations, 2);
}

TEST_P (RealFft, ThreadsShareOneRecord)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    // One record is shared by all threads and only read.
    const Transform t (v, 12);
    constexpr int threadCount = 4;
    std::vector<std::vector<float>> inputs, expected;
    // Expected results are computed on this thread first, one input per thread.
    for (int i = 0; i < threadCount; ++i)
    {
        inputs.push_back (noise (t.size(), 70u + static_cast<unsigned> (i)));
        expected.push_back (t.forward (inputs.back()));
    }

    // Each thread writes only its own results[i], which starts as zeros.
    std::vector<std::vector<float>> results (threadCount, std::vector<float> (t.size()));
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back ([&, i] {
            // Half the threads bring a work buffer, the others let each call allocate one.
            std::vector<std::uint8_t> work (static_cast<std::size_t> (t.sizes.work));
            // 50 calls per thread make overlapping calls likely. A failing call returns early and
            // leaves zeros or a partial result, which the bit comparison then catches.
            for (int repeat = 0; repeat < 50; ++repeat)
                if (v.forward (inputs[i].data(), results[i].data(), t.spec, i % 2 == 0 ? work.data() : nullptr) != primOk)
                    return;
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < threadCount; ++i)
        EXPECT_TRUE (sameBits (results[i], expected[i])) << "thread " << i;
}

// Runs every TEST_P once per entry of variants(), with test names made by nameOf.
INSTANTIATE_TEST_SUITE_P (Variants, RealFft, ::testing::ValuesIn (variants()), nameOf);
