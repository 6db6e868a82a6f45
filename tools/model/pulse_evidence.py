#!/usr/bin/python3
"""Audio without a beat, music in hard conditions, and the margins of the rule that
decides between them.

    /usr/bin/python3 tools/model/pulse_evidence.py negatives --out DIR
    /usr/bin/python3 tools/model/pulse_evidence.py repeaters --out DIR
    /usr/bin/python3 tools/model/pulse_evidence.py soft --out DIR
    /usr/bin/python3 tools/model/pulse_evidence.py rings --out DIR
    /usr/bin/python3 tools/model/pulse_evidence.py variants --out DIR music.wav...
    build/release/bench/analysis_bench --threads 3 DIR/*.wav > negatives.jsonl
    build/release/bench/analysis_bench --threads 3 <music files> > music.jsonl
    /usr/bin/python3 tools/model/pulse_evidence.py margins --music music.jsonl --negatives negatives.jsonl

`negatives` writes 16-bit stereo WAVs at 44100 Hz, each 40, 10 and 4 s long (or
the lengths --seconds gives):
white, pink and brown noise made by sox as a user makes it (`sox -n -r 44100 -c 2
f.wav synth 40 brownnoise vol 0.5`) at peak levels from -60 to 0 dBFS in 6 dB
steps, and tones and chords of one to four sine or square partials between 50 Hz
and 8 kHz at levels drawn from -60 to 0 dBFS.

`repeaters` writes sounds that repeat far slower than a beat, 60 s each at peaks
of -60, -50, -40, -30, -20, -10 and -3 dBFS: sirens wailing between 650 and 1500 Hz and back
every 2, 3, 4, 6 or 8 s (a sine, and one with odd harmonics), sweeps from 100 Hz to
5 kHz starting again every 5, 10, 15 or 20 s (rising by equal ratios or by equal
steps), and sweeps up and down again over 10, 15 or 20 s.

`near-silence` writes what a quiet recording's background or a file's fade holds:
white, pink and brown noise at peaks of -90 and -80 dBFS, as 16- and 24-bit WAVs
(sox, a new random seed for each of --count files), and silence dithered to 16
bits, plain (TPDF) and noise-shaped, 5 and 2 s each.

`others` writes kinds of sound that the rule was not tuned on, to say what still
gets beats and what music loses them: random clicks 5 to 50 a second (crackle,
rain), two-tone sirens switching every 1.5 to 6 s, sweeps that start again every
21 to 40 s, 2-s clips of sines, chords and mains hum, and 3- to 6-s clips of a
flute over strings at 72 bpm with a note on every beat.

`rings` writes telephones ringing (two tones, 30 s: 440 + 480 Hz 2 s on and 4 s off,
400 + 450 Hz twice 0.4 s in 3 s, 425 Hz 1 s in 5 s) and a bell ringing (1 kHz chopped 20
times a second, 2 s in 6 s), and cymbal crashes (noise above 2 kHz decaying over 0.7, 1.5
or 3 s after 1 s of silence).

`irregular` writes sounds made of irregular events, which have no beat and which the
rule was not tuned on: a voice reading (espeak-ng), six voices at once (babble),
tones whose pitch wanders at random, wind chimes, typing, granular textures,
applause, sparse clicks (0.5 to 3 a second), reverberating bursts at random gaps
and birdsong, each 4 to 120 s long at peaks from -70 to -3 dBFS.

`soft` writes pieces without drums as a user might render them with fluidsynth
(FluidR3_GM): string chords on every beat at 50 bpm and held for a bar at 60 bpm,
a choir at 56 bpm, a flute melody at 72 bpm, a piano waltz at 90 bpm, legato
piano at 60 and 80 bpm and an organ at 66 bpm.

`variants` writes, for every music file, the conditions under which its beats
must stay: DIR/gain-10 ... gain-50 (the file 10 to 50 dB down), pink20 and
pink10 (pink noise at 20 and 10 dB below the file's RMS level) and loop2, loop3,
loop4, loop8 (2, 3, 4 and 8 s from 5 s in), as 16-bit WAVs.

`margins` reads analysis_bench output, whose "parts" field holds what the
analysis measured of each sounding part (analysis/decoder/PulseEvidence.h), and
applies the rule as the analysis does (every part heard at the reference level;
silence never decoded): a part at least SHORTEST_FRAMES long is asked for a
share k of the evidence, k growing from 0 there to 1 at FULL_FRAMES; its beats
are kept when

    moments >= k (CLEAR + CLEAR_WEIGHT x typical),
    contrast >= k CONTRAST or moments >= k (QUIET + QUIET_WEIGHT x typical), and
    unless repetition >= REPEATS: beat share >= k BEAT_SHARE and onset share >= k ONSET_SHARE.

For every part it prints how close the music files and the negatives come
to its threshold, and the files on the wrong side.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

# The rule's thresholds, as PulseEvidence holds them.
CLEAR, CLEAR_WEIGHT, CONTRAST, QUIET, QUIET_WEIGHT = 0.3, 2.0, 0.13, 0.55, 5.0
REPEATS, BEAT_SHARE, ONSET_SHARE = 0.6, 0.29, 0.09
SHORTEST_FRAMES, FULL_FRAMES = 200, 300

RATE = 44100
LEVELS_DB = tuple(range(-60, 1, 6))
SECONDS = (40, 10, 4)
REPEATER_LEVELS_DB = (-60, -50, -40, -30, -20, -10, -3)
NEAR_SILENCE_DB = (-90, -80)
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def tone(seconds: float, partials, level_db: float, square: bool, rng: np.random.Generator) -> np.ndarray:
    """A steady mix of partials (random phases), peak at level_db dBFS, the same on both channels."""
    t = np.arange(int(seconds * RATE)) / RATE
    mix = np.zeros(len(t))
    for frequency in partials:
        wave = np.sin(2 * np.pi * frequency * t + rng.uniform(0, 2 * np.pi))
        mix += np.sign(wave) if square else wave
    mix *= 10 ** (level_db / 20) / np.max(np.abs(mix))
    return np.repeat(mix[:, None], 2, axis=1)


def write_negatives(out: str, seed: int = 1, lengths=SECONDS) -> list:
    """Writes the noise and tone files of each length (seconds) into `out`; returns their paths."""
    import soundfile

    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(seed)
    paths = []
    for seconds in lengths:
        for colour in ("white", "pink", "brown"):
            for level in LEVELS_DB:
                path = os.path.join(out, f"{colour}noise{level}dB-{seconds}s.wav")
                subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", path, "synth", str(seconds),
                                f"{colour}noise", "vol", f"{10 ** (level / 20):.6f}"], check=True, capture_output=True)
                paths.append(path)
        for count in (1, 2, 3, 4):
            for square in (False, True):
                for _ in range(3):
                    partials = np.exp(rng.uniform(np.log(50.0), np.log(8000.0), size=count))
                    level = float(rng.uniform(-60.0, 0.0))
                    name = "-".join(f"{f:.0f}" for f in partials)
                    path = os.path.join(out, f"{'square' if square else 'sine'}{name}Hz{level:.0f}dB-{seconds}s.wav")
                    soundfile.write(path, tone(seconds, partials, level, square, rng), RATE, subtype="PCM_16")
                    paths.append(path)
    return paths


def glide(frequency: np.ndarray, level_db: float, odd_harmonics: bool = False) -> np.ndarray:
    """A tone following the frequency (Hz per sample) without phase jumps, peak at level_db, stereo."""
    phase = 2 * np.pi * np.cumsum(frequency) / RATE
    wave = np.sin(phase)
    if odd_harmonics:
        wave = wave + np.sin(3 * phase) / 3 + np.sin(5 * phase) / 5
    wave *= 10 ** (level_db / 20) / np.max(np.abs(wave))
    return np.repeat(wave[:, None], 2, axis=1)


def repeater_frequencies(seconds: float = 60.0) -> dict:
    """name -> frequency per sample of every repeating sound."""
    t = np.arange(int(seconds * RATE)) / RATE
    sounds = {}
    for period in (2, 3, 4, 6, 8):
        sounds[f"siren{period}s"] = 650 + 425 * (1 - np.cos(2 * np.pi * t / period))
    for period in (5, 10, 15, 20):
        phase = (t % period) / period
        sounds[f"sweeplog{period}s"] = 100 * 50 ** phase
        sounds[f"sweeplin{period}s"] = 100 + 4900 * phase
    for period in (10, 15, 20):
        sounds[f"updown{period}s"] = 100 * 50 ** (1 - np.abs(2 * ((t % period) / period) - 1))
    return sounds


def write_repeaters(out: str) -> list:
    import soundfile

    os.makedirs(out, exist_ok=True)
    paths = []
    for name, frequency in repeater_frequencies().items():
        for level in REPEATER_LEVELS_DB:
            for odd in ((False, True) if name.startswith("siren") else (False,)):
                path = os.path.join(out, f"{name.replace('siren', 'sirenh' if odd else 'siren')}{level}dB.wav")
                soundfile.write(path, glide(frequency, level, odd), RATE, subtype="PCM_16")
                paths.append(path)
    return paths


def write_near_silence(out: str, count: int = 10) -> list:
    os.makedirs(out, exist_ok=True)
    paths = []

    def sox(path, *effects):
        subprocess.run(["sox", *effects[0], path, *effects[1:]], check=True, capture_output=True)
        paths.append(path)

    for index in range(count):
        for bits in (16, 24):
            for colour in ("white", "pink", "brown"):
                for level in NEAR_SILENCE_DB:
                    path = os.path.join(out, f"{colour}noise{level}dB-{bits}bit-{index}.wav")
                    sox(path, ["-n", "-r", str(RATE), "-c", "2", "-b", str(bits)], "synth", "5", f"{colour}noise",
                        "vol", f"{10 ** (level / 20):.8f}")
        for seconds in (5, 2):
            for shaped in (False, True):
                path = os.path.join(out, f"dither{'-shaped' if shaped else ''}-{seconds}s-{index}.wav")
                # Silence as a float stream, made 16-bit: sox dithers it (-s: noise-shaped).
                sox(path, ["-n", "-r", str(RATE), "-c", "2", "-b", "16"], "synth", str(seconds), "sine", "1000",
                    "vol", "0", "dither", *(["-s"] if shaped else []))
    return paths


# C major: the chords of a looping progression as (root, chord tones) in semitones.
PROGRESSION = [(0, (0, 4, 7)), (5, (5, 9, 12)), (7, (7, 11, 14)), (0, (0, 4, 7)),
               (9, (9, 12, 16)), (5, (5, 9, 12)), (2, (2, 5, 9)), (7, (7, 11, 14))]


def chords(bars: int, meter: int, on_every_beat: bool = True, velocity: int = 70) -> list:
    """(start beat, beats, pitch, velocity) of a chord with its bass, per beat or held for the bar."""
    notes = []
    for bar in range(bars):
        root, tones = PROGRESSION[bar % len(PROGRESSION)]
        for beat in range(meter if on_every_beat else 1):
            length = 1.0 if on_every_beat else float(meter)
            start = bar * meter + beat
            notes += [(start, 0.98 * length, 60 + p, velocity) for p in tones] + [(start, 0.98 * length, 48 + root, velocity)]
    return notes


def melody(bars: int, meter: int, seed: int, base: int = 72) -> list:
    """A legato scale-wise melody of quarter, half and eighth notes, accented on the downbeats."""
    rng = np.random.default_rng(seed)
    scale = (0, 2, 4, 5, 7, 9, 11, 12, 14)
    notes, position, step = [], 0.0, 4
    while position < bars * meter:
        length = float(rng.choice((1.0, 1.0, 0.5, 2.0))) if position % 1 == 0 else 0.5
        length = min(length, bars * meter - position)
        step = int(np.clip(step + rng.integers(-2, 3), 0, len(scale) - 1))
        notes.append((position, length, base + scale[step], 80 if position % meter == 0 else 65))
        position += length
    return notes


def waltz(bars: int) -> list:
    notes = []
    for bar in range(bars):
        root, tones = PROGRESSION[bar % len(PROGRESSION)]
        notes.append((bar * 3, 0.9, 36 + root, 85))
        notes += [(bar * 3 + beat, 0.6, 60 + p, 60) for beat in (1, 2) for p in tones]
    return notes + melody(bars, 3, 7, 76)


def legato_piano(bars: int, meter: int) -> list:
    held = [(bar * meter, 0.99 * meter, 48 + p, 55) for bar in range(bars) for p in PROGRESSION[bar % 8][1]]
    return melody(bars, meter, 5) + held


SOFT_PIECES = {
    # name: (bpm, General MIDI program, beats per bar, bars, notes)
    "soft-strings50": (50, 48, 4, 16, lambda: chords(16, 4)),
    "soft-strings-held60": (60, 48, 4, 16, lambda: chords(16, 4, on_every_beat=False)),
    "soft-choir56": (56, 52, 4, 16, lambda: chords(16, 4, velocity=75)),
    "soft-flute72": (72, 73, 4, 20, lambda: melody(20, 4, 11, 76)),
    "soft-pianowaltz90": (90, 0, 3, 24, lambda: waltz(24)),
    "soft-pianolegato60": (60, 0, 4, 16, lambda: legato_piano(16, 4)),
    "soft-pianolegato80": (80, 0, 4, 20, lambda: legato_piano(20, 4)),
    "soft-organ66": (66, 19, 4, 16, lambda: chords(16, 4)),
}


def write_midi(path: str, bpm: float, program: int, notes: list, *more_parts) -> None:
    """A one-track MIDI file: the notes on channel 0 with the program, then each (program, notes)
    of more_parts on the next channel."""
    import mido

    midi = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=int(60e6 / bpm)))
    events = []
    for channel, (part_program, part_notes) in enumerate(((program, notes),) + more_parts):
        track.append(mido.Message("program_change", program=part_program, channel=channel))
        events += [(int(start * 480), 1, pitch, velocity, channel) for start, _, pitch, velocity in part_notes]
        events += [(int((start + length) * 480), 0, pitch, 0, channel) for start, length, pitch, _ in part_notes]
    now = 0
    for tick, on, pitch, velocity, channel in sorted(events):
        track.append(mido.Message("note_on" if on else "note_off", note=pitch, velocity=velocity, time=tick - now,
                                  channel=channel))
        now = tick
    midi.save(path)


def render(midi_path: str, wav_path: str) -> None:
    subprocess.run(["fluidsynth", "-ni", "-q", "-r", str(RATE), "-g", "0.5", "-o", "audio.file.format=s16",
                    "-F", wav_path, SOUNDFONT, midi_path], check=True, capture_output=True)


def write_soft(out: str) -> list:
    os.makedirs(out, exist_ok=True)
    paths = []
    for name, (bpm, program, _, _, notes) in SOFT_PIECES.items():
        midi_path, wav_path = os.path.join(out, name + ".mid"), os.path.join(out, name + ".wav")
        write_midi(midi_path, bpm, program, notes())
        render(midi_path, wav_path)
        paths.append(wav_path)
    return paths


def click_train(seconds: float, per_second: float, level_db: float, hiss: bool, rng: np.random.Generator) -> np.ndarray:
    """Random clicks (rain on a roof, a record's crackle): short decaying bursts at random
    moments and heights, over a faint hiss or none; peak at level_db, stereo."""
    import audio as augment

    n = int(seconds * RATE)
    out = augment.noise(n, "pink", rng) * 10 ** (-40 / 20) if hiss else np.zeros(n)
    for start in np.sort(rng.integers(0, n - RATE // 100, size=rng.poisson(per_second * seconds))):
        length = int(rng.uniform(0.0005, 0.002) * RATE)
        t = np.arange(4 * length)
        out[start:start + len(t)] += 10 ** rng.uniform(-1, 0) * rng.standard_normal(len(t)) * np.exp(-t / length)
    out *= 10 ** (level_db / 20) / np.max(np.abs(out))
    return np.repeat(out[:, None], 2, axis=1)


def flute_over_strings(bars: int) -> tuple:
    """A steady soft melody with a note on every beat, over held string chords: (flute, strings)."""
    flute = [(beat, 0.95, 72 + (0, 2, 4, 5, 7, 5, 4, 2)[beat % 8], 70) for beat in range(4 * bars)]
    return flute, chords(bars, 4, on_every_beat=False, velocity=50)


def write_others(out: str, seed: int = 3) -> list:
    """Kinds of sound the rule was not tuned on: crackle, two-tone sirens, sweeps that start
    again every 21 to 40 s, 2-s clips of tones, chords and hum, and clips of a soft melody."""
    import soundfile

    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(seed)
    paths = []

    def write(name, audio):
        paths.append(os.path.join(out, name + ".wav"))
        soundfile.write(paths[-1], audio, RATE, subtype="PCM_16")

    for per_second in (5, 10, 20, 50):
        for index in range(16):
            write(f"crackle{per_second}-{index}", click_train(30.0, per_second, rng.uniform(-40, -6), index % 2 == 0, rng))
    t = np.arange(int(30 * RATE)) / RATE
    for period in (1.5, 2, 3, 4, 6):
        for index in range(8):
            low = rng.uniform(400, 900)
            frequency = np.where((t // period) % 2 == 0, low, low * 4 / 3)
            write(f"twotone{period}s-{index}", glide(frequency, rng.uniform(-40, -3), odd_harmonics=index % 2 == 1))
    for period in (21, 24, 27, 30, 33, 36, 40):
        phase = (np.arange(int(3 * period * RATE)) / RATE % period) / period
        for kind, frequency in (("log", 100 * 50 ** phase), ("lin", 100 + 4900 * phase)):
            for level in (-40, -20, -3):
                write(f"sweep{kind}{period}s{level}dB", glide(frequency, level))
    for index in range(35):
        level = rng.uniform(-50, -3)
        write(f"clip-sine-{index}", tone(2.0, [np.exp(rng.uniform(np.log(50), np.log(8000)))], level, False, rng))
        chord = 220 * 2 ** (np.array((0, 4, 7, 12))[:rng.integers(3, 5)] / 12) * 2 ** rng.uniform(-1, 1)
        write(f"clip-chord-{index}", tone(2.0, chord, level, False, rng))
        mains = 50.0 if index % 2 == 0 else 60.0
        hum = tone(2.0, [mains * k for k in range(1, 7)], 0.0, False, rng) + 0.5 * tone(2.0, [mains], 0.0, False, rng)
        write(f"clip-hum-{index}", hum * 10 ** (level / 20) / np.max(np.abs(hum)))

    with tempfile.TemporaryDirectory() as work:
        midi_path, piece_path = os.path.join(work, "piece.mid"), os.path.join(work, "piece.wav")
        flute, strings = flute_over_strings(16)
        write_midi(midi_path, 72, 73, flute, (48, strings))
        render(midi_path, piece_path)
        piece, _ = soundfile.read(piece_path, dtype="float64", always_2d=True)
    for seconds in (3, 4, 5, 6):
        for start in range(2, 50 - seconds, 4):
            write(f"flute-strings72-{seconds}s-from{start}", piece[start * RATE:(start + seconds) * RATE])
    return paths


WORDS = ("the", "a", "river", "morning", "station", "yellow", "quietly", "remember", "because", "window",
         "seven", "garden", "over", "never", "letter", "around", "people", "music", "later", "between")


def write_rings(out: str, seed: int = 13) -> int:
    import soundfile

    os.makedirs(out, exist_ok=True)

    def times(seconds: float) -> np.ndarray:
        return np.arange(int(seconds * RATE)) / RATE

    def repeated(cadence, tone) -> np.ndarray:
        """The cadence ((seconds, on), ...) over and over for 30 s, tone (t) where it is on."""
        pieces = []
        while sum(len(p) for p in pieces) < 30 * RATE:
            pieces += [tone(times(seconds)) * on for seconds, on in cadence]
        return np.concatenate(pieces)[:30 * RATE]

    def two_tones(first, second):
        return lambda t: 0.15 * (np.sin(2 * np.pi * first * t) + np.sin(2 * np.pi * second * t))

    sounds = {
        "ring-us": repeated([(2, 1), (4, 0)], two_tones(440, 480)),
        "ring-uk": repeated([(0.4, 1), (0.2, 0), (0.4, 1), (2, 0)], two_tones(400, 450)),
        "ring-eu": repeated([(1, 1), (4, 0)], two_tones(425, 425)),
        "ring-bell": repeated([(2, 1), (4, 0)],
                              lambda t: 0.3 * np.sin(2 * np.pi * 1000 * t) * (np.sin(2 * np.pi * 20 * t) > 0)),
    }
    rng = np.random.default_rng(seed)
    for decay in (0.7, 1.5, 3.0):
        noise = rng.standard_normal(8 * RATE)
        spectrum = np.fft.rfft(noise)
        spectrum[np.fft.rfftfreq(len(noise), 1 / RATE) < 2000] *= 0.1
        noise = np.fft.irfft(spectrum, len(noise))
        crash = noise / np.max(np.abs(noise)) * 0.8 * np.exp(-times(8) / decay)
        sounds[f"crash-{decay}s"] = np.concatenate([np.zeros(RATE), crash])
    for name, audio in sounds.items():
        soundfile.write(os.path.join(out, name + ".wav"), audio, RATE, subtype="PCM_16")
    return len(sounds)


def speech(seconds: float, rng: np.random.Generator, voice: str = "en") -> np.ndarray:
    """espeak-ng reading random words, sentence after sentence with pauses between, mono at RATE."""
    import soundfile
    from scipy.signal import resample_poly

    out = []
    while sum(len(x) for x in out) < seconds * RATE:
        text = " ".join(rng.choice(WORDS, size=rng.integers(4, 12)))
        with tempfile.NamedTemporaryFile(suffix=".wav") as wav:
            subprocess.run(["espeak-ng", "-v", voice, "-s", str(rng.integers(120, 200)), "-p", str(rng.integers(20, 80)),
                            "-w", wav.name, text], check=True, capture_output=True)
            said, rate = soundfile.read(wav.name, dtype="float64")
        out += [resample_poly(said, RATE, rate), np.zeros(int(rng.uniform(0.2, 1.5) * RATE))]
    return np.concatenate(out)[:int(seconds * RATE)]


def events(seconds: float, per_second: float, make, rng: np.random.Generator) -> np.ndarray:
    """Sounds made by make(rng) at random moments (a Poisson process, at least one), added together."""
    n = int(seconds * RATE)
    out = np.zeros(n + 10 * RATE)
    for start in np.sort(rng.integers(0, n, size=max(1, rng.poisson(per_second * seconds)))):
        sound = make(rng)
        out[start:start + len(sound)] += sound
    return out[:n]


def decaying(length_s: float, decay_s: float) -> np.ndarray:
    return np.exp(-np.arange(int(length_s * RATE)) / (decay_s * RATE))


def chime(rng):
    f = rng.uniform(600, 2500)
    t = np.arange(int(2.5 * RATE)) / RATE
    ratios = (1.0, 2.76, 5.4, 8.93)
    return sum(np.sin(2 * np.pi * f * r * t) / (k + 1) for k, r in enumerate(ratios)) * np.exp(-t / rng.uniform(0.4, 1.2))


def keystroke(rng):
    length = int(rng.uniform(0.004, 0.015) * RATE)
    return rng.standard_normal(length) * np.exp(-np.arange(length) / (0.003 * RATE)) * rng.uniform(0.3, 1)


def grain(rng):
    length = int(rng.uniform(0.02, 0.08) * RATE)
    return np.sin(2 * np.pi * rng.uniform(200, 3000) * np.arange(length) / RATE) * np.hanning(length)


def clap(rng):
    length = int(rng.uniform(0.005, 0.012) * RATE)
    return rng.standard_normal(length) * np.exp(-np.arange(length) / (0.003 * RATE)) * rng.uniform(0.2, 1)


def click(rng):
    return rng.standard_normal(int(0.002 * RATE)) * decaying(0.002, 0.0005) * rng.uniform(0.3, 1)


def reverb_tail(rng):
    length = rng.uniform(1.0, 4.0)
    return rng.standard_normal(int(length * RATE)) * decaying(length, length / 6.9) * rng.uniform(0.3, 1)


def chirp_phrase(rng):
    notes = []
    for _ in range(rng.integers(3, 10)):
        length = rng.uniform(0.03, 0.15)
        t = np.arange(int(length * RATE)) / RATE
        f0, f1 = rng.uniform(2000, 6000, size=2)
        phase = 2 * np.pi * (f0 * t + (f1 - f0) * t ** 2 / (2 * length))
        notes += [np.sin(phase) * np.hanning(len(t)), np.zeros(int(rng.uniform(0.02, 0.12) * RATE))]
    return np.concatenate(notes)


def wandering_tone(seconds: float, rng: np.random.Generator) -> np.ndarray:
    """Partials whose frequency wanders at random (slow noise, smoothed), without phase jumps."""
    n = int(seconds * RATE)
    steps = np.cumsum(rng.standard_normal(n // 441 + 2)) * rng.uniform(0.01, 0.05)
    wander = np.interp(np.arange(n) / 441, np.arange(len(steps)), steps)
    base = rng.uniform(150, 1500) * np.exp(wander - np.mean(wander))
    phase = 2 * np.pi * np.cumsum(base) / RATE
    return sum(np.sin(k * phase) / k for k in range(1, rng.integers(2, 5)))


IRREGULAR_KINDS = {
    "voice": lambda seconds, rng: speech(seconds, rng),
    "babble": lambda seconds, rng: sum(speech(seconds, rng, voice) for voice in ("en", "en+f3", "en+m3", "de", "fr", "en+f2")),
    "wandering-tones": wandering_tone,
    "wind-chimes": lambda seconds, rng: events(seconds, rng.uniform(0.5, 3), chime, rng),
    "typing": lambda seconds, rng: events(seconds, rng.uniform(3, 8), keystroke, rng),
    "granular": lambda seconds, rng: events(seconds, rng.uniform(10, 60), grain, rng),
    "applause": lambda seconds, rng: events(seconds, rng.uniform(30, 80), clap, rng),
    "sparse-clicks": lambda seconds, rng: events(seconds, rng.uniform(0.5, 3), click, rng),
    "reverb-tails": lambda seconds, rng: events(seconds, rng.uniform(0.15, 0.6), reverb_tail, rng),
    "birdsong": lambda seconds, rng: events(seconds, rng.uniform(0.2, 0.8), chirp_phrase, rng),
}
IRREGULAR_SECONDS = (4, 8, 15, 30, 60, 120)


def write_irregular(out: str, count: int, seed: int = 11) -> list:
    """Sounds made of irregular events, which music is not: count files of each kind, 4 to 120 s
    long, peaks from -70 to -3 dBFS, 16-bit mono."""
    import soundfile

    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(seed)
    paths = []
    for kind, make in IRREGULAR_KINDS.items():
        for index in range(count):
            seconds = IRREGULAR_SECONDS[index % len(IRREGULAR_SECONDS)]
            level = float(rng.uniform(-70, -3))
            audio = make(seconds, rng)
            audio = audio * 10 ** (level / 20) / np.max(np.abs(audio))
            paths.append(os.path.join(out, f"{kind}-{index}-{seconds}s{level:.0f}dB.wav"))
            soundfile.write(paths[-1], audio, RATE, subtype="PCM_16")
    return paths


def variants_of(audio: np.ndarray, rate: int, rng: np.random.Generator) -> dict:
    """variant name -> audio at the same rate (None where the file is too short for the clip)."""
    import audio as augment

    out = {f"gain{g}": audio * 10 ** (g / 20) for g in (-10, -20, -30, -40, -50)}
    power = np.mean(audio ** 2)
    for snr in (20, 10):
        noise = np.stack([augment.noise(len(audio), "pink", rng) for _ in range(audio.shape[1])], axis=1)
        mixed = audio + noise * np.sqrt(power / 10 ** (snr / 10))
        out[f"pink{snr}"] = mixed / max(1.0, float(np.max(np.abs(mixed))))
    for seconds in (2, 3, 4, 8):
        clip = audio[5 * rate:(5 + seconds) * rate]
        out[f"loop{seconds}"] = clip if len(clip) == seconds * rate else None
    return out


def write_variants(out: str, files: list, seed: int = 5) -> int:
    import soundfile

    written = 0
    for index, path in enumerate(files):
        audio, rate = soundfile.read(path, dtype="float64", always_2d=True)
        for name, variant in variants_of(audio, rate, np.random.default_rng([seed, index])).items():
            if variant is None:
                continue
            os.makedirs(os.path.join(out, name), exist_ok=True)
            clipped = np.clip(variant, -1.0, 32767 / 32768)
            soundfile.write(os.path.join(out, name, os.path.basename(path)), clipped, rate, subtype="PCM_16")
            written += 1
    return written


def asked(frames: int) -> float:
    """The share of the evidence that a stream of this many frames must show."""
    return min(1.0, (frames - SHORTEST_FRAMES) / (FULL_FRAMES - SHORTEST_FRAMES))


def parts(pulse: dict, frames: int) -> dict:
    """How far a look's measures lie above each threshold (negative: below)."""
    k = asked(frames)
    t = pulse["typical"]
    return {"clear": pulse["moments"] - k * (CLEAR + CLEAR_WEIGHT * t),
            "contrast": pulse["contrast"] - k * CONTRAST,
            "quiet": pulse["moments"] - k * (QUIET + QUIET_WEIGHT * t),
            "repetition": REPEATS - pulse["repetition"],
            "beat share": pulse["beat_share"] - k * BEAT_SHARE,
            "onset share": pulse["onset_share"] - k * ONSET_SHARE}


def look_confirms(pulse: dict, frames: int) -> bool:
    if frames < SHORTEST_FRAMES:
        return True
    p = parts(pulse, frames)
    repeating = p["repetition"] <= 0
    return (p["clear"] >= 0 and (p["contrast"] >= 0 or p["quiet"] >= 0)
            and not (repeating and (p["beat share"] < 0 or p["onset share"] < 0)))


def looks(record: dict) -> list:
    """(pulse, frames) of each sounding part the decoder ran on (none for a silent stream)."""
    return [(part["pulse"], part["frames"]) for part in record.get("parts") or [] if part["pulse"]]


def is_confirmed(record: dict) -> bool:
    return any(look_confirms(pulse, frames) for pulse, frames in looks(record))


def read_bench(paths: list) -> list:
    records = []
    for path in paths:
        with open(path, encoding="utf-8") as lines:
            records += [json.loads(line) for line in lines if line.strip()]
    return records


def closest(records: list, music: bool) -> dict:
    """For every part of the rule, the judged look that comes closest to its threshold
    among those the part decides: {part: (distance, file)}. A music file should lie
    above each threshold (its confirming look), a negative below (every look); a
    negative distance is a file on the wrong side."""
    found = {}

    def keep(part, distance, record):
        if part not in found or distance < found[part][0]:
            found[part] = (distance, os.path.basename(record["file"]))

    for record in records:
        for pulse, frames in looks(record):
            if frames < SHORTEST_FRAMES:
                continue
            p = parts(pulse, frames)
            repeating = p["repetition"] <= 0
            if music:
                if not look_confirms(pulse, frames):
                    continue
                keep("clear", p["clear"], record)
                # Each alternative decides where the other one fails.
                if p["quiet"] < 0:
                    keep("contrast", p["contrast"], record)
                if p["contrast"] < 0:
                    keep("quiet", p["quiet"], record)
                if repeating:
                    keep("beat share", p["beat share"], record)
                    keep("onset share", p["onset share"], record)
                elif p["beat share"] < 0 or p["onset share"] < 0:
                    keep("repetition", p["repetition"], record)
            else:
                # A part decides a negative where every other part would confirm it.
                vetoed = repeating and (p["beat share"] < 0 or p["onset share"] < 0)
                passes = p["clear"] >= 0 and (p["contrast"] >= 0 or p["quiet"] >= 0)
                if (p["contrast"] >= 0 or p["quiet"] >= 0) and not vetoed:
                    keep("clear", -p["clear"], record)
                if p["clear"] >= 0 and p["quiet"] < 0 and not vetoed:
                    keep("contrast", -p["contrast"], record)
                if p["clear"] >= 0 and p["contrast"] < 0 and not vetoed:
                    keep("quiet", -p["quiet"], record)
                if passes and repeating:
                    if p["onset share"] >= 0:
                        keep("beat share", -p["beat share"], record)
                    if p["beat share"] >= 0:
                        keep("onset share", -p["onset share"], record)
                if passes and (p["beat share"] < 0 or p["onset share"] < 0):
                    keep("repetition", -p["repetition"], record)
    return found


def print_margins(label: str, records: list, music: bool) -> None:
    """The files on the wrong side (music without beats, negatives with beats), then how
    close the others come to each threshold."""
    wrong = [r for r in records if bool(r["beats"]) != music]
    print(f"{label}: {len(records)} files, {len(wrong)} {'without' if music else 'with'} beats")
    for record in wrong:
        print(f"  {'without' if music else 'with'} beats: {os.path.basename(record['file'])}")
    # A file whose beats the thresholds above would not explain: the rule has moved on.
    for record in records:
        if looks(record) and is_confirmed(record) != bool(record["beats"]):
            print(f"  not as the thresholds here say: {record['file']}")
    right = [r for r in records if bool(r["beats"]) == music]
    for part, (distance, name) in sorted(closest(right, music).items()):
        print(f"  {part:<11} {distance:+.3f}  {name}")


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("negatives", help="write noise and tone files")
    make.add_argument("--out", required=True)
    make.add_argument("--seed", type=int, default=1)
    make.add_argument("--seconds", type=float, nargs="+", default=list(SECONDS), help="the lengths (default 40 10 4)")
    commands.add_parser("repeaters", help="write sirens and sweeps").add_argument("--out", required=True)
    near = commands.add_parser("near-silence", help="write noise at -90 and -80 dBFS and dithered silence")
    near.add_argument("--out", required=True)
    near.add_argument("--count", type=int, default=10, help="files of each kind (default 10)")
    commands.add_parser("soft", help="render soft pieces without drums").add_argument("--out", required=True)
    commands.add_parser("others", help="write kinds the rule was not tuned on").add_argument("--out", required=True)
    commands.add_parser("rings", help="write telephones ringing and cymbal crashes").add_argument("--out", required=True)
    irregular = commands.add_parser("irregular", help="write sounds made of irregular events")
    irregular.add_argument("--out", required=True)
    irregular.add_argument("--count", type=int, default=30, help="files of each kind (default 30)")
    variants = commands.add_parser("variants", help="write every music file quieter, under noise and cut short")
    variants.add_argument("--out", required=True)
    variants.add_argument("files", nargs="+")
    margins = commands.add_parser("margins", help="the rule's margins on analysis_bench output")
    margins.add_argument("--music", nargs="+", default=[])
    margins.add_argument("--negatives", nargs="+", default=[])
    args = parser.parse_args(argv)

    writers = {
        "negatives": lambda: write_negatives(args.out, args.seed, [int(x) if x == int(x) else x for x in args.seconds]),
        "repeaters": lambda: write_repeaters(args.out),
        "near-silence": lambda: write_near_silence(args.out, args.count),
        "others": lambda: write_others(args.out),
        "rings": lambda: write_rings(args.out),
        "irregular": lambda: write_irregular(args.out, args.count),
        "soft": lambda: write_soft(args.out),
        "variants": lambda: write_variants(args.out, args.files),
    }
    if args.command in writers:
        written = writers[args.command]()
        print(f"{written if isinstance(written, int) else len(written)} files in {args.out}")
        return 0
    for label, paths in (("music", args.music), ("negatives", args.negatives)):
        if paths:
            print_margins(label, read_bench(paths), label == "music")
    return 0


if __name__ == "__main__":
    sys.exit(main())
