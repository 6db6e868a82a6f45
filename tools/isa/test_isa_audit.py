"""The instruction-set audit on a program with planted violations.

Compiles a small program whose functions execute chosen instructions (written
as inline assembly, so the compiler cannot choose others), audits it and checks
that exactly the planted violations are reported. CXX names the compiler.
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import isa_audit  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MATRIX = os.path.join(ROOT, "primitives", "VariantMatrix.h")

PROGRAM = textwrap.dedent(r"""
    #define PLANT(name, instructions) __attribute__ ((noinline)) void name() { __asm__ volatile (instructions); }

    namespace prim::avx
    {
    PLANT (usesAvx, "vaddps %ymm1, %ymm0, %ymm0\n\tvzeroupper")
    PLANT (usesAvx2, "vpaddd %ymm1, %ymm0, %ymm0\n\tvzeroupper")
    PLANT (usesFma, "vfmadd231ps %xmm1, %xmm0, %xmm0")
    PLANT (leavesYmmDirty, "vxorps %ymm0, %ymm0, %ymm0")
    __attribute__ ((noinline)) void dirtyOnOnePath (int n)
    {
        if (n > 3)
            __asm__ volatile ("vxorps %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
        else
            __asm__ volatile ("vxorps %%ymm0, %%ymm0, %%ymm0\n\tvzeroupper" ::: "xmm0");
    }
    template <class T>
    __attribute__ ((noinline)) T twice (T value)
    {
        __asm__ volatile ("vpermq $0, %%ymm0, %%ymm0\n\tvzeroupper" ::: "xmm0");
        return value + value;
    }
    struct Tag {};
    } // namespace prim::avx

    namespace prim::sse42
    {
    PLANT (usesSse42, "pcmpgtq %xmm1, %xmm0")
    PLANT (usesVex, "vaddps %xmm1, %xmm0, %xmm0")
    } // namespace prim::sse42

    namespace prim::sse3
    {
    PLANT (usesSse3, "haddps %xmm1, %xmm0")
    PLANT (usesSse41, "pminsd %xmm1, %xmm0")
    } // namespace prim::sse3

    PLANT (primMulConstSse42, "blendps $1, %xmm1, %xmm0")
    PLANT (primAddSse42, "blendps $1, %xmm1, %xmm0")
    PLANT (primZeroKernelSse3, "movshdup %xmm1, %xmm0")
    PLANT (baselineHelper, "movaps %xmm1, %xmm0\n\taddsubps %xmm1, %xmm0")

    template <class T>
    __attribute__ ((noinline)) void baselineTemplate (T)
    {
        __asm__ volatile ("pmulld %%xmm1, %%xmm0" ::: "xmm0");
    }

    void (*volatile keep[]) () = { prim::avx::usesAvx, prim::avx::usesAvx2, prim::avx::usesFma,
        prim::avx::leavesYmmDirty, prim::sse42::usesSse42, prim::sse42::usesVex, prim::sse3::usesSse3,
        prim::sse3::usesSse41, primMulConstSse42, primAddSse42, primZeroKernelSse3, baselineHelper };

    int main (int argc, char**)
    {
        prim::avx::dirtyOnOnePath (argc);
        baselineTemplate (prim::avx::Tag {});
        return prim::avx::twice (argc) == 0 && keep[0] == nullptr;
    }
    """)

# (function, what the rule names): the planted violations, and nothing else.
EXPECTED = {
    ("prim::avx::usesAvx2", "needs AVX2"),
    ("prim::avx::usesFma", "needs FMA"),
    ("prim::avx::leavesYmmDirty", "no vzeroupper"),
    ("prim::avx::dirtyOnOnePath", "no vzeroupper"),
    ("prim::avx::twice", "needs AVX2"),
    ("prim::sse42::usesVex", "needs AVX"),
    ("prim::sse3::usesSse41", "needs SSE4.1"),
    ("primAddSse42", "needs SSE4.1"),
    ("baselineHelper", "needs SSE3"),
    ("baselineTemplate", "needs SSE4.1"),
}


class PlantedViolations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        source = os.path.join(cls.directory.name, "planted.cpp")
        cls.program = os.path.join(cls.directory.name, "planted")
        with open(source, "w", encoding="utf-8") as file:
            file.write(PROGRAM)
        compiler = os.environ.get("CXX", "c++")
        subprocess.run([compiler, "-std=c++17", "-O2", source, "-o", cls.program], check=True)
        cls.matrix = isa_audit.read_matrix(MATRIX)
        cls.violations = isa_audit.audit_executable(cls.program, cls.matrix, "objdump")

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def reported(self):
        found = set()
        for function, _, _, rule in self.violations:
            name = isa_audit.qualified_name(function)
            for expected_name, expected_rule in EXPECTED:
                if name == expected_name and expected_rule in rule:
                    found.add((expected_name, expected_rule))
                    break
            else:
                found.add((name, rule))
        return found

    def test_reports_exactly_the_planted_violations(self):
        self.assertEqual(self.reported(), EXPECTED)

    def test_the_command_fails_and_names_each_function(self):
        result = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "isa_audit.py"),
                                 "--matrix", MATRIX, self.program], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        for function, _ in EXPECTED:
            self.assertIn(function, result.stdout)

    def test_a_symbol_named_beside_an_operand_is_not_an_operand(self):
        line = "  44b8c0:\tvbroadcastss 0xac27(%rip),%xmm1        # 4564f0 <typeinfo name for C::C()::{lambda()#8}+0x70>"
        (_, instructions), = isa_audit.parse_functions(["000000000044b8c0 <prim::avx::f()>:", line])
        self.assertEqual(instructions, [("44b8c0", "vbroadcastss", "0xac27(%rip),%xmm1")])
        self.assertEqual(isa_audit.instruction_level("vbroadcastss", instructions[0][2]), (isa_audit.AVX, None))

    def test_ceilings_from_namespace_matrix_and_suffix(self):
        cases = [
            ("void prim::avx::writeBlocks<prim::avx::AvxOps>(unsigned char*, long)", isa_audit.AVX),
            ("long long __vector(2) prim::avx::k::eight<prim::avx::Ops, (prim::avx::k::Sign)0>(long long __vector(2))",
             isa_audit.AVX),
            ("prim::sse2::complexMagnitude<prim::sse2::Sse2Ops>(float const*, float*, int)", isa_audit.BASELINE),
            ("std::vector<prim::avx::Tag>::push_back(prim::avx::Tag const&)", isa_audit.BASELINE),
            ("primZeroAvx(float*, int)", isa_audit.AVX),
            ("primComplexMagnitudeSse3(float const*, float*, int)", isa_audit.BASELINE),
            ("primAddConstSse42(float, float*, int)", isa_audit.BASELINE),
            ("primZeroKernelSse42(void*, long)", isa_audit.SSE42),
            ("primZeroAvxStreams(long)", isa_audit.BASELINE),
            ("prim::avx::f(int)::{lambda(int)#1}::operator()(int) const", isa_audit.AVX),
            ("(anonymous namespace)::helper(int)", isa_audit.BASELINE),
        ]
        for name, expected in cases:
            self.assertEqual(isa_audit.ceiling_of(name, self.matrix)[0], expected, name)


if __name__ == "__main__":
    unittest.main()
