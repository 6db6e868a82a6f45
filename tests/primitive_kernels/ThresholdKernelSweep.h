#pragma once

// The sweep the threshold kernels' tests share: one kernel bound to its levels
// and values, run over every count up to 40 from destination (and source)
// addresses that take every peel and body copy, bit for bit against its model,
// with guard bytes around the arrays; and with counts below 1, which must write
// nothing.

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Variants.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

namespace thresholdtest
{
/** A complex value of T, real part first, as the kernels store it. */
template <class T>
struct Complex
{
    T re, im;
};

/** One kernel of one variant with its parameters bound. */
template <class Value>
struct KernelCase
{
    std::string label;    ///< the test's name: what is bound, then the function (so that it ends with the variant)
    std::string function; ///< decides whether this processor runs it
    bool inPlace = false;
    std::function<void (const Value* src, Value* dst, int n)> run; ///< src == dst for in-place kernels
    /** The expected result for one value; finalStep: the kernel's last single tail step (see lastStepOf). */
    std::function<Value (Value x, bool finalStep)> model;
    std::vector<Value> specials; ///< values the input draws from half of the time (levels, their neighbours, extremes)
    /** Whether value i is treated by the kernel's last single tail step, for the
        kernels whose last step takes another form; null for the others. */
    std::function<bool (const void* dst, const void* src, int n, int i)> lastStepOf;
    /** Inputs and the results the kind singles out, checked as one array
        (independently of the model). */
    std::vector<std::pair<Value, Value>> listed = {};
};

template <class T>
std::string show (T x)
{
    std::ostringstream text;
    if constexpr (std::is_floating_point_v<T>)
        text << std::setprecision (17) << x;
    else
        text << static_cast<long long> (x);
    return text.str();
}

template <class T>
std::string show (Complex<T> x)
{
    return "(" + show (x.re) + ", " + show (x.im) + ")";
}

/** Random values of each type, from a fixed seed. */
class Draws
{
public:
    explicit Draws (std::uint32_t seed) : state (seed * 2654435761u + 1) {}

    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    template <class Value>
    Value random()
    {
        if constexpr (std::is_integral_v<Value>)
            return static_cast<Value> (next());
        else if constexpr (std::is_floating_point_v<Value>)
            return static_cast<Value> (static_cast<int> (next() % 81) - 40) * Value (0.125);
        else
            return Value { random<decltype (Value::re)>(), random<decltype (Value::re)>() };
    }

private:
    std::uint32_t state;
};

/** The destination's start offsets (bytes past a 64-byte boundary): every peel
    length, and addresses off the value's size. The source's: on and off 16-,
    8- and 4-byte boundaries. */
inline const std::vector<int> destinationOffsets { 0, 2, 4, 6, 8, 10, 12, 14, 1, 3 };
inline const std::vector<int> sourceOffsets { 0, 4, 8, 1 };

template <class Value>
void expectListed (const KernelCase<Value>& kernelCase)
{
    for (const int offset : { 0, static_cast<int> (sizeof (Value)) })
    {
        kit::CaseArrays arrays;
        const auto n = static_cast<int> (kernelCase.listed.size());
        arrays.setCase (n, { offset, 0 });
        const std::size_t bytes = kernelCase.listed.size() * sizeof (Value);
        auto* dst = reinterpret_cast<Value*> (arrays.bytes (0, bytes));
        Value* src = kernelCase.inPlace ? dst : reinterpret_cast<Value*> (arrays.bytes (1, bytes));
        for (int i = 0; i < n; ++i)
            std::memcpy (reinterpret_cast<unsigned char*> (src) + i * sizeof (Value), &kernelCase.listed[static_cast<std::size_t> (i)].first, sizeof (Value));
        kernelCase.run (src, dst, n);
        for (int i = 0; i < n; ++i)
        {
            const auto& [input, expected] = kernelCase.listed[static_cast<std::size_t> (i)];
            Value got;
            std::memcpy (&got, reinterpret_cast<const unsigned char*> (dst) + i * sizeof (Value), sizeof got);
            EXPECT_EQ (std::memcmp (&got, &expected, sizeof got), 0)
                << show (input) << " became " << show (got) << ", expected " << show (expected) << " (dst offset " << offset << ")";
        }
    }
}

/** A value the kernel changes, for the count check of an in-place kernel: one
    of its specials or listed inputs whose result differs from it; null when it
    changes none of them. */
template <class Value>
const Value* changedValueOf (const KernelCase<Value>& kernelCase)
{
    std::vector<const Value*> candidates;
    for (const Value& x : kernelCase.specials)
        candidates.push_back (&x);
    for (const auto& listed : kernelCase.listed)
        candidates.push_back (&listed.first);
    for (const Value* x : candidates)
    {
        const Value result = kernelCase.model (*x, false);
        if (std::memcmp (&result, x, sizeof result) != 0)
            return x;
    }
    return nullptr;
}

/** A count below 1 touches nothing: with the counts 0, -1 and the most negative
    one, from every destination (and source) offset, a destination of a few
    values comes back byte for byte, guards included. Its bytes differ from the
    result the kernel would write: the source holds a value and the destination
    that result's bytes inverted, or, in place, a value the kernel changes. */
template <class Value>
void expectNothingWrittenBelowCountOne (const KernelCase<Value>& kernelCase)
{
    const Value* changed = changedValueOf (kernelCase);
    const Value input = changed != nullptr ? *changed : kernelCase.specials.front();
    const Value result = kernelCase.model (input, false);
    unsigned char inverted[sizeof (Value)];
    std::memcpy (inverted, &result, sizeof result);
    for (unsigned char& byte : inverted)
        byte = static_cast<unsigned char> (~byte);

    constexpr int values = 4;
    const auto fill = [] (unsigned char* array, const void* value) {
        for (int i = 0; i < values; ++i)
            std::memcpy (array + i * sizeof (Value), value, sizeof (Value));
    };
    kit::CaseArrays arrays;
    for (const int dstOffset : destinationOffsets)
        for (const int srcOffset : kernelCase.inPlace ? std::vector<int> { 0 } : sourceOffsets)
            for (const int n : { 0, -1, std::numeric_limits<int>::min() })
            {
                arrays.setCase (n, { dstOffset, srcOffset });
                unsigned char* dst = arrays.bytes (0, values * sizeof (Value));
                const void* before = kernelCase.inPlace ? static_cast<const void*> (&input) : inverted;
                fill (dst, before);
                unsigned char* src = dst;
                if (! kernelCase.inPlace)
                {
                    src = arrays.bytes (1, values * sizeof (Value));
                    fill (src, &input);
                }
                kernelCase.run (reinterpret_cast<const Value*> (src), reinterpret_cast<Value*> (dst), n);

                bool kept = arrays.damagedGuards().empty();
                for (int i = 0; i < values; ++i)
                    kept = kept && std::memcmp (dst + i * sizeof (Value), before, sizeof (Value)) == 0;
                if (! kept)
                {
                    ADD_FAILURE() << "wrote with a count below 1 (" << arrays.describe() << ")";
                    return;
                }
            }
}

template <class Value>
void sweepKernel (const KernelCase<Value>& kernelCase)
{
    const std::string missing = kit::missingFeatures (kernelCase.function);
    if (! missing.empty())
        GTEST_SKIP() << kernelCase.function << " needs " << missing;
    if (! kernelCase.listed.empty())
        expectListed (kernelCase);
    expectNothingWrittenBelowCountOne (kernelCase);

    kit::CaseArrays arrays;
    int failing = 0;
    for (const int dstOffset : destinationOffsets)
        for (const int srcOffset : kernelCase.inPlace ? std::vector<int> { 0 } : sourceOffsets)
            for (int n = 1; n <= 40 && failing < 3; ++n)
            {
                Draws draws (static_cast<std::uint32_t> (n * 977 + dstOffset * 31 + srcOffset));
                std::vector<Value> input (static_cast<std::size_t> (n));
                for (Value& x : input)
                    x = ! kernelCase.specials.empty() && draws.next() % 2 == 0
                            ? kernelCase.specials[draws.next() % kernelCase.specials.size()]
                            : draws.random<Value>();

                arrays.setCase (n, { dstOffset, srcOffset });
                const std::size_t bytes = input.size() * sizeof (Value);
                auto* dst = reinterpret_cast<Value*> (arrays.bytes (0, bytes));
                Value* src = dst;
                if (! kernelCase.inPlace)
                    src = reinterpret_cast<Value*> (arrays.bytes (1, bytes));
                std::memcpy (src, input.data(), bytes);

                kernelCase.run (src, dst, n);

                bool wrong = false;
                for (int i = 0; i < n && ! wrong; ++i)
                {
                    const bool finalStep = kernelCase.lastStepOf && kernelCase.lastStepOf (dst, src, n, i);
                    const Value expected = kernelCase.model (input[static_cast<std::size_t> (i)], finalStep);
                    Value got;
                    std::memcpy (&got, reinterpret_cast<const unsigned char*> (dst) + i * sizeof (Value), sizeof got);
                    if (std::memcmp (&got, &expected, sizeof got) != 0)
                    {
                        ADD_FAILURE() << "value " << i << ": " << show (input[static_cast<std::size_t> (i)]) << " became "
                                      << show (got) << ", expected " << show (expected) << " (dst offset " << dstOffset
                                      << ", src offset " << srcOffset << ", n " << n << ")";
                        wrong = true;
                    }
                }
                const std::string damaged = arrays.damagedGuards();
                if (! damaged.empty())
                {
                    ADD_FAILURE() << "wrote outside its array: " << damaged << " (" << arrays.describe() << ")";
                    wrong = true;
                }
                failing += wrong ? 1 : 0;
            }
}

/** A kernel's three copies: the Avx and Sse42 ones, then the Sse3 block's. */
template <class Function>
struct Copies
{
    const char* avx;
    Function avxKernel;
    const char* sse42;
    Function sse42Kernel;
    const char* sse3;
    Function sse3Kernel;
};

/** The cases of every copy of a kernel (a null copy does not exist). */
template <class Value, class Function, class MakeCase>
void addCopies (std::vector<KernelCase<Value>>& cases, const Copies<Function>& copies, MakeCase makeCase)
{
    const std::pair<const char*, Function> all[] = { { copies.avx, copies.avxKernel },
                                                     { copies.sse42, copies.sse42Kernel },
                                                     { copies.sse3, copies.sse3Kernel } };
    for (const auto& [name, kernel] : all)
        if (kernel != nullptr)
            cases.push_back (makeCase (std::string (name), kernel));
}

/** A test run once per copy of a kernel, named after the copy. */
template <class Function>
class CopyTest : public kit::VariantTest<Function>
{
};

template <class Function>
std::vector<kit::Variant<Function>> variantsOf (const Copies<Function>& copies)
{
    std::vector<kit::Variant<Function>> all;
    for (const auto& variant : { kit::Variant<Function> { copies.avx, copies.avxKernel },
                                 kit::Variant<Function> { copies.sse42, copies.sse42Kernel },
                                 kit::Variant<Function> { copies.sse3, copies.sse3Kernel } })
        if (variant.entry != nullptr)
            all.push_back (variant);
    return all;
}

/** The cases of one kernel copy, run as one test named after the copy (so
    that its name ends with the variant): fewer test processes, one per copy. */
template <class Value>
struct KernelCopyCases
{
    std::string function;
    std::vector<KernelCase<Value>> cases;
};

template <class Value>
void PrintTo (const KernelCopyCases<Value>& copyCases, std::ostream* out)
{
    *out << copyCases.function;
}

struct CopyName
{
    template <class Parameter>
    std::string operator() (const ::testing::TestParamInfo<Parameter>& info) const
    {
        return info.param.function;
    }
};

/** cases grouped by their function, in the order of first appearance. */
template <class Value>
std::vector<KernelCopyCases<Value>> byCopy (const std::vector<KernelCase<Value>>& cases)
{
    std::vector<KernelCopyCases<Value>> groups;
    for (const KernelCase<Value>& kernelCase : cases)
    {
        auto group = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return g.function == kernelCase.function; });
        if (group == groups.end())
            group = groups.insert (groups.end(), KernelCopyCases<Value> { kernelCase.function, {} });
        group->cases.push_back (kernelCase);
    }
    return groups;
}

/** Every case of a copy, each failure naming its case. */
template <class Value>
void sweepKernelCopy (const KernelCopyCases<Value>& copyCases)
{
    for (const KernelCase<Value>& kernelCase : copyCases.cases)
    {
        SCOPED_TRACE (kernelCase.label);
        sweepKernel (kernelCase);
    }
}

/** Whether value i is the last single step of a kernel whose peel takes one
    8-byte value when the destination is 8 modulo 16, whose body takes pairs
    and whose tail one value. */
inline bool lastOfPairsAfterBit3Peel (const void* dst, const void*, int n, int i)
{
    const int peeled = (reinterpret_cast<std::uintptr_t> (dst) & 8) != 0 ? 1 : 0;
    return i == n - 1 && (n - peeled) % 2 == 1;
}

/** Runs call (array, n) on a copy of values in a page that only allows
    reading, offsetBytes into it, in a child process: a kernel that writes
    there dies of the fault. */
template <class Value>
void expectNoWrite (const std::vector<Value>& values, int offsetBytes, const std::function<void (Value*, int)>& call)
{
    const auto page = static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
    void* mapping = mmap (nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (mapping, MAP_FAILED);
    auto* start = static_cast<unsigned char*> (mapping) + offsetBytes;
    std::memcpy (start, values.data(), values.size() * sizeof (Value));
    ASSERT_EQ (mprotect (mapping, page, PROT_READ), 0);
    EXPECT_EXIT ((call (reinterpret_cast<Value*> (start), static_cast<int> (values.size())), std::exit (0)),
                 ::testing::ExitedWithCode (0), "")
        << "wrote into an array in which nothing changes";
    munmap (mapping, page);
}
} // namespace thresholdtest
