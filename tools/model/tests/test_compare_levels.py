"""The level comparison of analysis_bench output, fed with made-up lines."""

import io
import json
import os
import tempfile
import unittest
from contextlib import redirect_stdout

from tests import context  # noqa: F401

import compare_levels


def line(level, beats, tempo, name="piece.wav", status="ok"):
    return json.dumps({"file": name, "level": level, "status": status, "tempo": tempo, "beats": beats})


def steady(period=0.5, count=40, meter=4, shift=0.0):
    return [[0.5 + k * period + shift, k % meter + 1, meter] for k in range(count)]


class CompareLevelsTest(unittest.TestCase):
    def run_compare(self, lines, *options):
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as out:
            out.write("\n".join(lines) + "\n")
        text = io.StringIO()
        try:
            with redirect_stdout(text):
                code = compare_levels.main([out.name, *options])
        finally:
            os.unlink(out.name)
        return code, text.getvalue()

    def test_each_case_against_the_generic_level(self):
        reference = steady()
        # Every fifth beat 30 ms late: 8 of 40 outside a 20 ms window (F 0.8).
        late = [[t + (0.03 if k % 5 == 0 else 0.0), p, m] for k, (t, p, m) in enumerate(reference)]
        cases = [
            ("identical results", steady(), 120.0, ["--identical"], 0),
            ("beats 10 ms off still match at 20 ms", steady(shift=0.01), 120.3, [], 0),
            ("the same beats 10 ms off are not identical", steady(shift=0.01), 120.0, ["--identical"], 1),
            ("a fifth of the beats 30 ms late", late, 120.0, [], 1),
            ("tempo 0.6 bpm away", steady(), 120.6, [], 1),
            ("another time signature", steady(meter=3), 120.0, [], 1),
        ]
        for why, beats, tempo, options, expected in cases:
            with self.subTest(why):
                code, text = self.run_compare([line(6, beats, tempo), line(0, reference, 120.0)], *options)
                self.assertEqual(code, expected, text)
                self.assertIn("level 6 against level 0", text)

    def test_a_failed_analysis_or_a_single_level_fails(self):
        self.assertEqual(self.run_compare([line(6, [], None, status="no_beats"), line(0, steady(), 120.0)])[0], 1)
        self.assertEqual(self.run_compare([line(6, steady(), 120.0)])[0], 1)


if __name__ == "__main__":
    unittest.main()
