#!/usr/bin/env python3
"""Writes the tables of the sine and cosine kernels (primitives/src/kernels/SinCosTables.h).

Everything is computed here from pi in exact integer arithmetic, so the script
needs nothing beyond Python itself:

- the 64 entries of the double-precision table path, one per angle j pi / 32:
  {D, S, s, C} with S + s = sin t as a double-double, C a power of two near
  cos t (0 where cos t is 0) and D = cos t - C;
- the 256 entries of the single-precision large-argument path, one per angle
  2 pi j / 256, of the same form in floats;
- for each biased float exponent E, the 96 bits of the binary fraction of
  1 / (2 pi) that start at fraction bit E - 150 (zeros before the point);
- the binary expansion of 2 / pi in 64-bit words, word k holding the bits
  of weight 2^(63 - 64 k) down to 2^(-64 k) (word 0: the zeros before the
  point), far enough for every double.

    make_sincos_tables.py OUTPUT          write the header
    make_sincos_tables.py --check FILE    exit 1 unless FILE equals the header
"""

import argparse
import sys
from fractions import Fraction

PRECISION = 1400  # bits of every fixed-point value below


def arctan_inverse(n, bits):
    """atan(1/n) * 2^bits, truncated, for an integer n > 1."""
    scale = 1 << (bits + 20)
    term = scale // n
    total = term
    k = 1
    n2 = n * n
    while term != 0:
        term //= n2
        part = term // (2 * k + 1)
        total += -part if k % 2 == 1 else part
        k += 1
    return total >> 20


def pi_fixed(bits):
    """pi * 2^bits (Machin's formula), accurate to a few units in the last place."""
    return 16 * arctan_inverse(5, bits) - 4 * arctan_inverse(239, bits)


PI = Fraction(pi_fixed(PRECISION), 1 << PRECISION)


def sin_cos(angle):
    """sin and cos of a Fraction |angle| <= 2 pi by their series, as Fractions."""
    scale = 1 << PRECISION
    x = int(angle * scale)
    x2 = x * x >> PRECISION
    sin_sum, cos_sum = 0, 0
    sin_term, cos_term = x, scale
    k = 0
    while sin_term != 0 or cos_term != 0:
        sin_sum += sin_term
        cos_sum += cos_term
        sin_term = -(sin_term * x2 >> PRECISION) // ((2 * k + 2) * (2 * k + 3))
        cos_term = -(cos_term * x2 >> PRECISION) // ((2 * k + 1) * (2 * k + 2))
        k += 1
    return Fraction(sin_sum, scale), Fraction(cos_sum, scale)


def round_binary(value, significand_bits, min_exponent):
    """value rounded to nearest (ties to even) with the given significand width;
    exponent floor min_exponent for the smallest normal number."""
    if value == 0:
        return Fraction(0)
    sign = -1 if value < 0 else 1
    magnitude = abs(value)
    exponent = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    while Fraction(2) ** exponent > magnitude:
        exponent -= 1
    while Fraction(2) ** (exponent + 1) <= magnitude:
        exponent += 1
    exponent = max(exponent, min_exponent)
    unit = Fraction(2) ** (exponent - significand_bits + 1)
    scaled = magnitude / unit
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * whole * unit


def to_double(value):
    return round_binary(value, 53, -1022)


def to_single(value):
    return round_binary(value, 24, -126)


def power_of_two_near(value):
    """The power of two nearest |value| in ratio (a tie goes to the smaller), with
    the sign of value; 0 for 0."""
    if value == 0:
        return Fraction(0)
    magnitude = abs(value)
    exponent = 0
    while Fraction(2) ** exponent > magnitude:
        exponent -= 1
    while Fraction(2) ** (exponent + 1) <= magnitude:
        exponent += 1
    # between 2^e and 2^(e+1): the upper one when magnitude^2 > 2^(2e+1)
    if magnitude * magnitude > Fraction(2) ** (2 * exponent + 1):
        exponent += 1
    return (1 if value > 0 else -1) * Fraction(2) ** exponent


def exact_sin_cos(j, count):
    """sin and cos of 2 pi j / count, exact at the multiples of a quarter turn."""
    quarter = count // 4
    if j % quarter == 0:
        return [(0, 1), (1, 0), (0, -1), (-1, 0)][j // quarter % 4]
    return sin_cos(2 * PI * j / count)


def table_entry(j, count, rounding):
    sine, cosine = exact_sin_cos(j, count)
    sine, cosine = Fraction(sine), Fraction(cosine)
    big_sine = rounding(sine)
    small_sine = rounding(sine - big_sine)
    power = power_of_two_near(cosine)
    rest = rounding(cosine - power)
    return rest, big_sine, small_sine, power


def double_literal(value):
    value = float(value)
    if value == 0:
        return "0.0"
    return value.hex()


def single_literal(value):
    value = float(value)
    if value == 0:
        return "0.0f"
    return value.hex() + "f"


def reciprocal_two_pi_bits():
    """The first 400 fraction bits of 1 / (2 pi) as an integer."""
    bits = 400
    value = Fraction(1) / (2 * PI)
    return int(value * (1 << bits)), bits


def windows():
    fraction, bits = reciprocal_two_pi_bits()
    rows = []
    for exponent in range(256):
        start = exponent - 150
        window = 0
        for b in range(start, start + 96):
            bit = 0
            if 0 <= b < bits:
                bit = (fraction >> (bits - 1 - b)) & 1
            window = (window << 1) | bit
        rows.append(((window >> 64) & 0xFFFFFFFF, (window >> 32) & 0xFFFFFFFF, window & 0xFFFFFFFF))
    return rows


# A double of exponent e (value M 2^e, M a 53-bit integer) reads the 192 bits of
# 2 / pi from weight 2^(1 - e) on; the largest double has e = 971, and a window
# may reach into the word after its last bit.
TWO_OVER_PI_WORDS = 20


def two_over_pi_words(count):
    bits = 64 * (count - 1)
    value = int(Fraction(2) / PI * (1 << bits))
    return [(value >> (bits - 64 * k)) & ((1 << 64) - 1) for k in range(count)]


def render():
    out = []
    out.append("// The tables of the sine and cosine kernels. Written by")
    out.append("// tools/primitives/make_sincos_tables.py: edit the script, not this file.")
    out.append("//")
    out.append("// A target header (see simd/Sse2Ops.h): every variant keeps its own copy.")
    out.append("")
    out.append("/** One angle t of a table path: S + s = sin t (s the rounding remainder), C a")
    out.append("    power of two near cos t (0 where cos t is 0), D = cos t - C. */")
    out.append("template <class Real>")
    out.append("struct SinCosTableEntry")
    out.append("{")
    out.append("    Real d, s, sLow, c;")
    out.append("};")
    out.append("")
    for comment, alignment, real, size, rounding, literal in (
        ("The double-precision path: t_j = j pi / 32.", 32, "double", 64, to_double, double_literal),
        ("The single-precision large-argument path: t_j = 2 pi j / 256.", 16, "float", 256, to_single, single_literal),
    ):
        out.append(f"/** {comment} */")
        out.append(f"alignas ({alignment}) inline constexpr SinCosTableEntry<{real}> sinCosTable{size}[{size}] = {{")
        for j in range(size):
            fields = ", ".join(literal(value) for value in table_entry(j, size, rounding))
            out.append(f"    {{ {fields} }}, // {j}")
        out.append("};")
        out.append("")
    out.append("/** Per biased float exponent E: the 96 bits of the binary fraction of 1 / (2 pi)")
    out.append("    from fraction bit E - 150 on, most significant word first. A float with")
    out.append("    exponent E and 24-bit significand m is m 2^(E - 150), so m times the window")
    out.append("    times 2^-96 is its number of turns less whole turns. */")
    out.append("inline constexpr std::uint32_t reciprocalTwoPiWindows[256][3] = {")
    for exponent, (a, b, c) in enumerate(windows()):
        out.append(f"    {{ 0x{a:08X}u, 0x{b:08X}u, 0x{c:08X}u }}, // {exponent}")
    out.append("};")
    out.append("")
    out.append("/** The binary expansion of 2 / pi: word k holds the bits of weight 2^(63 - 64 k)")
    out.append("    down to 2^(-64 k), so word 0 holds the zeros before the point. */")
    out.append(f"inline constexpr std::uint64_t twoOverPiWords[{TWO_OVER_PI_WORDS}] = {{")
    for word in two_over_pi_words(TWO_OVER_PI_WORDS):
        out.append(f"    0x{word:016X}ull,")
    out.append("};")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare FILE with the header instead of writing it")
    parser.add_argument("file")
    args = parser.parse_args()

    text = render()
    if args.check:
        with open(args.file, "r", encoding="ascii", newline="") as existing:
            if existing.read() != text:
                print(f"{args.file} differs from the generated tables", file=sys.stderr)
                return 1
        return 0

    with open(args.file, "w", encoding="ascii", newline="") as output:
        output.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
