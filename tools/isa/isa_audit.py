#!/usr/bin/env python3
"""Checks that no code of the project's executables uses instructions above its set.

Reads `objdump -d -C` of every executable and gives each function a ceiling:

- a per-target namespace (the second component of a qualified name: prim::avx::,
  prim::sse42::, prim::sse3::, prim::sse2::, and the same under any other project
  namespace) has its own set;
- a global function named prim + operation + variant suffix (primZeroAvx,
  primZeroKernelSse42) has its cell of the variant matrix (primitives/VariantMatrix.h),
  or the suffix's own set when the matrix has no row for the operation;
- everything else is the x86-64 baseline (SSE2).

AVX means AVX without AVX2, FMA, F16C or AVX-512; the SSE sets have no VEX
encoding. An AVX function that touches a ymm register must run VZEROUPPER on
every path to a return or a tail call. A few functions are allowed more than
their ceiling (ALLOWANCES, each with its reason).

    isa_audit.py --matrix primitives/VariantMatrix.h --build-dir build/release
    isa_audit.py --matrix primitives/VariantMatrix.h program...
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

# ---------------------------------------------------------------------------
# Instruction sets, in order. A ceiling allows every level up to its own.

BASELINE, SSE3, SSSE3, SSE41, SSE42, AVX, BEYOND = range(7)
LEVEL_NAMES = {BASELINE: "the x86-64 baseline", SSE3: "SSE3", SSSE3: "SSSE3", SSE41: "SSE4.1",
               SSE42: "SSE4.2", AVX: "AVX", BEYOND: "beyond AVX"}
CEILINGS = {"sse2": BASELINE, "sse3": SSE3, "sse42": SSE42, "avx": AVX}
TARGET_NAMESPACES = {"avx": AVX, "sse42": SSE42, "sse3": SSE3, "sse2": BASELINE}
SUFFIXES = (("Sse42", "sse42"), ("Sse3", "sse3"), ("Avx", "avx"))

# Functions allowed an instruction above their ceiling: (name pattern, extension
# or "*" for any, reason).
ALLOWANCES = [
    (r"^prim::realProcessorXgetbv$", "XSAVE",
     "the processor source's xgetbv, run only when leaf 1 reports OSXSAVE"),
    (r"^instructionProbe::", "*",
     "the emulator tests execute instructions the emulated processor lacks on purpose"),
]

SSE3_MNEMONICS = {"addsubps", "addsubpd", "haddps", "haddpd", "hsubps", "hsubpd", "lddqu", "movddup",
                  "movshdup", "movsldup", "monitor", "mwait"}
SSSE3_MNEMONICS = {"pabsb", "pabsw", "pabsd", "palignr", "phaddw", "phaddd", "phaddsw", "phsubw", "phsubd",
                   "phsubsw", "pmaddubsw", "pmulhrsw", "pshufb", "psignb", "psignw", "psignd"}
SSE41_MNEMONICS = {"blendpd", "blendps", "blendvpd", "blendvps", "dppd", "dpps", "extractps", "insertps",
                   "movntdqa", "mpsadbw", "packusdw", "pblendvb", "pblendw", "pcmpeqq", "pextrb", "pextrd",
                   "pextrq", "pinsrb", "pinsrd", "pinsrq", "pmaxsb", "pmaxsd", "pmaxud", "pmaxuw", "pminsb",
                   "pminsd", "pminud", "pminuw", "pmuldq", "pmulld", "ptest", "roundpd", "roundps", "roundsd",
                   "roundss", "phminposuw", "pmovsxbw", "pmovsxbd", "pmovsxbq", "pmovsxwd", "pmovsxwq",
                   "pmovsxdq", "pmovzxbw", "pmovzxbd", "pmovzxbq", "pmovzxwd", "pmovzxwq", "pmovzxdq"}
SSE42_MNEMONICS = {"pcmpestri", "pcmpestrm", "pcmpistri", "pcmpistrm", "pcmpgtq"}

# General-purpose and system instructions beyond the baseline, by extension.
OTHER_EXTENSIONS = {
    "POPCNT": {"popcnt"}, "LZCNT": {"lzcnt"}, "MOVBE": {"movbe"},
    "BMI": {"andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "mulx", "pdep", "pext", "rorx", "sarx", "shlx",
            "shrx"},
    "ADX": {"adcx", "adox"}, "RDRAND": {"rdrand", "rdseed"},
    "XSAVE": {"xgetbv", "xsetbv", "xsave", "xsave64", "xsaveopt", "xsavec", "xsaves", "xrstor", "xrstor64",
              "xrstors"},
    "AES": {"aesenc", "aesenclast", "aesdec", "aesdeclast", "aesimc", "aeskeygenassist"},
    "PCLMULQDQ": {"pclmulqdq"}, "SHA": {"sha1rnds4", "sha1nexte", "sha1msg1", "sha1msg2", "sha256rnds2",
                                        "sha256msg1", "sha256msg2"},
    "CX16": {"cmpxchg16b"}, "CLFLUSHOPT": {"clflushopt", "clwb"}, "PRFCHW": {"prefetchw", "prefetchwt1"},
}
OTHER_BY_MNEMONIC = {m: extension for extension, names in OTHER_EXTENSIONS.items() for m in names}

# Instructions starting with v that are not VEX-encoded.
NOT_VEX = {"verr", "verw", "vmcall", "vmlaunch", "vmresume", "vmxoff", "vmxon", "vmptrld", "vmptrst", "vmread",
           "vmwrite", "vmclear", "vmfunc"}
AVX2_ONLY = re.compile(r"^(vpbroadcast|vbroadcasti128|vperm2i128|vinserti128|vextracti128|vpermd$|vpermq$|"
                       r"vpermps$|vpermpd$|vpblendd|vps[lr]lv|vpsrav|vpmaskmov|v(p)?gather)")
FMA = re.compile(r"^vf(n?m(add|sub)|maddsub|msubadd)")
F16C = re.compile(r"^vcvt(ph2ps|ps2ph)")
AVX512_ONLY = re.compile(
    r"^(vpternlog|vperm[it]2|valign[dq]|vp?compress|vp?expand|vfixupimm|vgetexp|vgetmant|vrange|vreduce|"
    r"vrndscale|vrcp14|vrsqrt14|vrcp28|vrsqrt28|vscalef|vpmov(us|s)?(qb|qw|qd|db|dw|wb)$|vpmov[bwdq]2m|"
    r"vpmovm2|vcvtt?(ps|pd|ss|sd)2u|vcvtu|vcvtt?(ps|pd)2qq|vcvtqq2|vpabsq|vp(max|min)[su]q|vpmullq|vpsraq|"
    r"vpro[lr]|vpconflict|vplzcnt|vpopcnt|vpdp(bu|ws)|vpmadd52|vpermb|vpermw|vpsh[lr]d|vp2intersect|"
    r"vpshufbitqmb|vdbpsadbw|v(extract|insert)[fi](32x|64x)|vbroadcast[fi](32x|64x)|vshuf[fi](32x|64x)|"
    r"vp?blendm|vmovdq[au](8|16|32|64)|vfpclass|vexp2|vscatter|vgatherpf|vscatterpf|vaes|vpclmul|vgf2p8)")
AVX1_YMM_INTEGER = {"vptest", "vpermilps", "vpermilpd", "vperm2f128"}


_LEVEL_OF_MNEMONIC = {}


def instruction_level(mnemonic, operands):
    """The level an instruction needs and, above AVX, the extension's name."""
    known = _LEVEL_OF_MNEMONIC.get(mnemonic)
    if known is not None:
        return known
    level = _instruction_level(mnemonic, operands)
    if not mnemonic.startswith("v") and mnemonic != "pextrw":  # the operands do not matter
        _LEVEL_OF_MNEMONIC[mnemonic] = level
    return level


def _instruction_level(mnemonic, operands):
    if mnemonic.startswith("v") and mnemonic not in NOT_VEX:
        if "%zmm" in operands or re.search(r"%k[0-7]", operands) or "{" in operands:
            return BEYOND, "AVX-512"
        if FMA.match(mnemonic):
            return BEYOND, "FMA"
        if F16C.match(mnemonic):
            return BEYOND, "F16C"
        if AVX512_ONLY.match(mnemonic):
            return BEYOND, "AVX-512 or another extension"
        if AVX2_ONLY.match(mnemonic):
            return BEYOND, "AVX2"
        if mnemonic in ("vbroadcastss", "vbroadcastsd") and operands.startswith("%xmm"):
            return BEYOND, "AVX2"
        if "%ymm" in operands and (
                (mnemonic.startswith("vp") and mnemonic not in AVX1_YMM_INTEGER)
                or mnemonic in ("vmovntdqa", "vmpsadbw")):
            return BEYOND, "AVX2"
        return AVX, None
    if mnemonic in SSE3_MNEMONICS or mnemonic.startswith("fisttp"):
        return SSE3, None
    if mnemonic in SSSE3_MNEMONICS:
        return SSSE3, None
    if mnemonic in SSE41_MNEMONICS:
        return SSE41, None
    if mnemonic == "pextrw" and "(" in operands.split(",")[-1]:
        return SSE41, None
    if mnemonic in SSE42_MNEMONICS or mnemonic.startswith("crc32"):
        return SSE42, None
    extension = OTHER_BY_MNEMONIC.get(mnemonic)
    if extension is not None:
        return BEYOND, extension
    # tzcnt is how objdump shows `rep bsf`, which GCC emits where the input is
    # never zero: a processor without BMI runs it as bsf with the same result.
    return BASELINE, None


# ---------------------------------------------------------------------------
# Ceilings of functions.

MATRIX_ROW = re.compile(r'\{\s*"(prim\w+)",\s*PrimIsa::(\w+),\s*PrimIsa::(\w+),\s*PrimIsa::(\w+)\s*\}')


def read_matrix(path):
    """{operation: {"avx": ceiling name, "sse42": ..., "sse3": ...}} from the variant matrix."""
    rows = {}
    with open(path, encoding="utf-8") as header:
        for match in MATRIX_ROW.finditer(header.read()):
            operation, avx, sse42, sse3 = match.groups()
            rows[operation] = {"avx": avx, "sse42": sse42, "sse3": sse3}
    if not rows:
        raise SystemExit(f"{path}: no rows of the variant matrix found")
    return rows


OPERATOR_WITH_BRACKETS = re.compile(r"operator(<<=?|>>=?|<=>|<=|>=|<|>|->\*?|\(\))")
VECTOR_TYPE = re.compile(r"__vector\(\d+\)")  # a vector return type: long long __vector(2)


def qualified_name(demangled):
    """The function's own qualified name: no return type, template arguments or parameters."""
    text = demangled.replace("(anonymous namespace)", "{anonymous}")
    text = OPERATOR_WITH_BRACKETS.sub("operator@", text)
    text = VECTOR_TYPE.sub("__vector", text)
    plain = []
    depth = 0
    for char in text:
        if char == "<":
            depth += 1
        elif char == ">":
            depth = max(0, depth - 1)
        elif depth == 0:
            plain.append(char)
    before_parameters = "".join(plain).split("(", 1)[0]
    return before_parameters.strip().rsplit(" ", 1)[-1]  # a template's return type comes first


def ceiling_of(demangled, matrix):
    """(level, why) for a function."""
    name = qualified_name(demangled)
    components = name.split("::")
    if len(components) >= 3 and components[1] in TARGET_NAMESPACES:
        return TARGET_NAMESPACES[components[1]], f"namespace {components[0]}::{components[1]}"
    if len(components) == 1 and name.startswith("prim"):
        for suffix, own_set in SUFFIXES:
            if name.endswith(suffix) and len(name) > len(suffix) + 4:
                operation = name[: -len(suffix)]
                cell = matrix.get(operation, {}).get(own_set, own_set)
                if cell == "none":
                    return BASELINE, f"{name}: the variant matrix has no such variant"
                return CEILINGS[cell], f"{name}: variant matrix {cell}"
    return BASELINE, "baseline code"


def allowed(name, extension_or_level):
    for pattern, extension, _ in ALLOWANCES:
        if re.search(pattern, name) and extension in ("*", extension_or_level):
            return True
    return False


# ---------------------------------------------------------------------------
# Reading the disassembly.

FUNCTION_START = re.compile(r"^([0-9a-f]+) <(.*)>:$")
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t(\S+)\s*(.*)$")
BRANCH_TARGET = re.compile(r"^([0-9a-f]+) <(.*)>")
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "data16", "cs", "ds", "es", "ss", "fs", "gs",
            "notrack", "bnd", "addr32", "rex", "rex.W"}
NORETURN = re.compile(r"__asan_report|__ubsan_handle_\w+_abort|__stack_chk_fail|\babort@|<abort|__cxa_throw|"
                      r"_Unwind_Resume|std::__throw|__cxa_rethrow|__assert_fail|_ZSt\w*__throw")


def parse_functions(lines):
    """Yields (name, [(address, mnemonic, operands)]) per function; addresses as hex text."""
    name = None
    instructions = []
    for line in lines:
        if not line.startswith(" "):
            start = FUNCTION_START.match(line)
            if start:
                if name is not None:
                    yield name, instructions
                name = start.group(2)
                instructions = []
            continue
        tab = line.find(":\t")
        if name is None or tab < 0:
            continue
        parts = line[tab + 2:].split(None, 1)
        if not parts:
            continue
        mnemonic = parts[0]
        # objdump names the symbol near a rip-relative operand after a '#', and
        # that name may hold braces ("{lambda()#8}") that read as AVX-512.
        operands = parts[1].split("#", 1)[0].rstrip() if len(parts) > 1 else ""
        while mnemonic in PREFIXES and operands:
            parts = operands.split(None, 1)
            mnemonic, operands = parts[0], parts[1] if len(parts) > 1 else ""
        if mnemonic == "(bad)":
            continue
        instructions.append((line[:tab].strip(), mnemonic, operands))
    if name is not None:
        yield name, instructions


def upper_state_violations(instructions):
    """Addresses of returns and tail calls reached with dirty upper ymm halves."""
    if not any("%ymm" in operands for _, _, operands in instructions):
        return []
    index_of = {int(address, 16): i for i, (address, _, _) in enumerate(instructions)}
    count = len(instructions)
    successors = [[] for _ in range(count)]
    has_predecessor = [False] * count
    exits = set()
    indirect = []
    for i, (_, mnemonic, operands) in enumerate(instructions):
        unconditional = mnemonic in ("jmp", "ret", "retq", "ud2", "hlt") or mnemonic.startswith("ret")
        if mnemonic.startswith("j"):
            target = BRANCH_TARGET.match(operands)
            if target and int(target.group(1), 16) in index_of:
                successors[i].append(index_of[int(target.group(1), 16)])
            elif mnemonic == "jmp" and operands.startswith("*"):
                indirect.append(i)
            else:
                exits.add(i)  # a tail call
        if mnemonic.startswith("ret"):
            exits.add(i)
        if mnemonic == "call" and NORETURN.search(operands):
            unconditional = True
        if not unconditional and i + 1 < count:
            successors[i].append(i + 1)
    for edges in successors:
        for j in edges:
            has_predecessor[j] = True
    # Jump tables: any block without a known predecessor may follow an indirect jump.
    orphans = [j for j in range(1, count) if not has_predecessor[j]]
    for i in indirect:
        successors[i].extend(orphans)

    dirty_in = [None] * count
    dirty_in[0] = False
    work = [0]
    while work:
        i = work.pop()
        _, mnemonic, operands = instructions[i]
        if mnemonic in ("vzeroupper", "vzeroall"):
            dirty = False
        elif "%ymm" in operands:
            dirty = True
        else:
            dirty = dirty_in[i]
        for j in successors[i]:
            if dirty_in[j] is None or (dirty and not dirty_in[j]):
                dirty_in[j] = dirty_in[j] or dirty
                work.append(j)
    return [int(instructions[i][0], 16) for i in sorted(exits) if dirty_in[i]]


def audit_executable(path, matrix, objdump):
    """Violations of one executable: (function, address, instruction, rule)."""
    process = subprocess.Popen([objdump, "-d", "-C", "--no-show-raw-insn", path], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, errors="replace")
    violations = []
    for name, instructions in parse_functions(process.stdout):
        ceiling, why = ceiling_of(name, matrix)
        qualified = None
        for address, mnemonic, operands in instructions:
            level, extension = instruction_level(mnemonic, operands)
            if level <= ceiling:
                continue
            needed = extension or LEVEL_NAMES[level]
            qualified = qualified or qualified_name(name)
            if allowed(qualified, needed):
                continue
            violations.append((name, int(address, 16), f"{mnemonic} {operands}".strip(),
                               f"needs {needed}, above {LEVEL_NAMES[ceiling]} ({why})"))
        if ceiling == AVX:
            for address in upper_state_violations(instructions):
                violations.append((name, address, "return", "reached with ymm upper halves dirty: no vzeroupper"))
    process.stdout.close()
    process.wait()
    if process.returncode != 0:
        violations.append(("(objdump)", 0, "", f"objdump failed on {path}"))
    return violations


def executables_under(directory):
    found = []
    for root, dirs, files in os.walk(directory):
        dirs[:] = [d for d in dirs if d != "CMakeFiles"]
        for name in files:
            path = os.path.join(root, name)
            if name.endswith((".so", ".o", ".a")) or not os.access(path, os.X_OK) or os.path.islink(path):
                continue
            with open(path, "rb") as file:
                if file.read(4) == b"\x7fELF":
                    found.append(path)
    return sorted(found)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--matrix", required=True, help="primitives/VariantMatrix.h")
    parser.add_argument("--build-dir", help="audit every ELF executable under this directory")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("executables", nargs="*")
    args = parser.parse_args(argv)

    matrix = read_matrix(args.matrix)
    executables = list(args.executables)
    if args.build_dir:
        executables += executables_under(args.build_dir)
    if not executables:
        print("no executables to audit", file=sys.stderr)
        return 2

    by_function = {}
    with concurrent.futures.ProcessPoolExecutor() as pool:
        results = pool.map(audit_executable, executables, [matrix] * len(executables),
                           [args.objdump] * len(executables))
        for path, violations in zip(executables, results):
            for function, address, instruction, rule in violations:
                by_function.setdefault((function, rule), (path, address, instruction))

    for (function, rule), (path, address, instruction) in sorted(by_function.items()):
        print(f"{os.path.basename(path)}: {function} at {address:#x}: {instruction}: {rule}")
    print(f"audited {len(executables)} executables: {len(by_function)} violations")
    return 1 if by_function else 0


if __name__ == "__main__":
    sys.exit(main())
