#!/usr/bin/env python3
"""Writes the table of the double-precision logarithm kernels
(primitives/src/kernels/LogarithmTables.h).

Row j (0 to 64) holds r_j, r_j again, A_j and B_j:

- r_j = N_j / 4096 with N_j = 262144 / (64 + j) rounded to the nearest integer,
  a 12-bit approximation of 1 / (1 + j / 64);
- A_j = -ln r_j rounded down to a multiple of 2^-43, then written to 15
  significant decimal digits; B_j = -ln r_j less that multiple, written to 15
  significant digits. A_44 is one unit in its fifteenth digit above the rule's
  value, as the kernels have always held it.

The logarithms come from Python's decimal module at 60 digits, so the script
needs nothing beyond Python itself.

    make_ln_float64_table.py OUTPUT          write the header
    make_ln_float64_table.py --check FILE    exit 1 unless FILE equals the header
"""

import argparse
import sys
from decimal import Decimal, getcontext, ROUND_FLOOR

getcontext().prec = 60

ROWS = 65
A_EXCEPTIONS = {44: "0.52335496099272"}


def significant(value, digits=15):
    """value written with `digits` significant digits, rounded to nearest."""
    if value == 0:
        return "0.0"
    text = format(value, ".%de" % (digits - 1))
    mantissa, exponent = text.split("e")
    exponent = int(exponent)
    if -5 <= exponent < 0 or 0 <= exponent < 3:
        plain = format(Decimal(text), "f")
        return plain.rstrip("0").rstrip(".") if "." in plain else plain
    return mantissa.rstrip("0").rstrip(".") + "e" + str(exponent)


def row(j):
    numerator = (262144 + (64 + j) // 2) // (64 + j)
    r = Decimal(numerator) / Decimal(4096)
    minus_ln = -r.ln()
    unit = Decimal(2) ** -43
    high = (minus_ln / unit).to_integral_value(rounding=ROUND_FLOOR) * unit
    a_text = A_EXCEPTIONS.get(j, significant(high))
    b_text = significant(minus_ln - high)
    return numerator, a_text, b_text


def header():
    lines = [
        "// The table of the double-precision logarithm kernels. Written by",
        "// tools/primitives/make_ln_float64_table.py: edit the script, not this file.",
        "//",
        "// A target header (see simd/Sse2Ops.h): every variant keeps its own copy.",
        "",
        "/** Row j: r = round (262144 / (64 + j)) / 4096, twice (one per lane), and",
        "    a + b = -ln r, a a multiple of 2^-43 written to 15 digits. */",
        "struct LnFloat64TableRow",
        "{",
        "    double r, rAgain, a, b;",
        "};",
        "",
        "alignas (16) inline constexpr LnFloat64TableRow primLnFloat64Table[%d] = {" % ROWS,
    ]
    for j in range(ROWS):
        numerator, a_text, b_text = row(j)
        r_text = "%d.0 / 4096.0" % numerator
        lines.append("    { %s, %s, %s, %s }, // %d" % (r_text, r_text, a_text, b_text, j))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output", nargs="?")
    parser.add_argument("--check", metavar="FILE")
    arguments = parser.parse_args()
    text = header()
    if arguments.check:
        with open(arguments.check, encoding="utf-8") as existing:
            if existing.read() != text:
                print("%s differs from what the generator writes" % arguments.check, file=sys.stderr)
                return 1
        return 0
    if not arguments.output:
        parser.error("give OUTPUT or --check FILE")
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
