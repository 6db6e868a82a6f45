"""Feature arrays of a data set: finished files only, skipped while newer than their audio, failures reported."""

import os
import stat
import tempfile
import unittest

import numpy as np
import soundfile

from tests import context  # noqa: F401

import make_features

# Stands in for the C++ dump tool: one frame of 320 values per 441 samples, each
# value the frame's index; "bad" as the channel count makes it fail.
FAKE_DUMP = """#!/usr/bin/python3
import sys
import numpy as np
if sys.argv[2] == "3":
    sys.exit("cannot do three channels")
samples = np.frombuffer(sys.stdin.buffer.read(), dtype=np.float32).reshape(-1, int(sys.argv[2]))
frames = len(samples) // 441
sys.stdout.buffer.write(np.repeat(np.arange(frames, dtype=np.float32), 320).tobytes())
"""


class MakeFeaturesTest(unittest.TestCase):
    def test_finished_files_get_arrays_and_failures_are_reported(self):
        with tempfile.TemporaryDirectory() as root:
            dump = os.path.join(root, "dump")
            with open(dump, "w", encoding="utf-8") as out:
                out.write(FAKE_DUMP)
            os.chmod(dump, os.stat(dump).st_mode | stat.S_IXUSR)
            for folder in ("train", "test", "meta"):
                os.makedirs(os.path.join(root, folder))
            files = [("train", "a", 1, True), ("test", "b", 2, True), ("train", "unfinished", 1, False)]
            for split, name, channels, finished in files:
                soundfile.write(os.path.join(root, split, name + ".wav"), np.zeros((4410, channels)), 44100)
                if finished:
                    open(os.path.join(root, "meta", name + ".json"), "w").close()

            self.assertEqual(make_features.main(["--data", root, "--dump", dump, "--jobs", "2"]), 0)
            out = os.path.join(root, "features")
            self.assertEqual(sorted(os.listdir(out)), ["a.npy", "b.npy"])
            features = np.load(os.path.join(out, "b.npy"))
            self.assertEqual((features.shape, features.dtype), ((10, 320), np.float32))
            self.assertTrue(np.all(features[7] == 7))

            # A second run leaves written arrays alone; a failing file is reported, not written.
            soundfile.write(os.path.join(root, "train", "c.wav"), np.zeros((4410, 3)), 44100)
            open(os.path.join(root, "meta", "c.json"), "w").close()
            before = os.path.getmtime(os.path.join(out, "a.npy"))
            self.assertEqual(make_features.main(["--data", root, "--dump", dump]), 1)
            self.assertEqual(os.path.getmtime(os.path.join(out, "a.npy")), before)
            self.assertEqual(sorted(os.listdir(out)), ["a.npy", "b.npy"])

            # Audio rendered again after its array was written gets a new array.
            soundfile.write(os.path.join(root, "test", "b.wav"), np.zeros((8820, 2)), 44100)
            os.utime(os.path.join(root, "test", "b.wav"), (before + 10, before + 10))
            os.remove(os.path.join(root, "meta", "c.json"))
            self.assertEqual(make_features.main(["--data", root, "--dump", dump]), 0)
            self.assertEqual(np.load(os.path.join(out, "b.npy")).shape, (20, 320))
            self.assertEqual(os.path.getmtime(os.path.join(out, "a.npy")), before)


if __name__ == "__main__":
    unittest.main()
