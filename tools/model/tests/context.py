"""Puts tools/model on the import path for the tests."""

import os
import shutil
import sys

MODEL_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if MODEL_DIR not in sys.path:
    sys.path.insert(0, MODEL_DIR)

HAVE_FFMPEG = shutil.which("ffmpeg") is not None
HAVE_FLUIDSYNTH = shutil.which("fluidsynth") is not None
SMALL_SOUNDFONT = next((p for p in ("/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2")
                        if os.path.exists(p)), None)
