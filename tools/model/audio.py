"""Rendering MIDI with fluidsynth and degrading the result the way real recordings are.

An augmentation plan is a plain dict (so it can be stored in the manifest) drawn
by `random_plan`; `apply_plan` runs it: equalisation, reverb, compression, band
limiting, noise, level, resampling and an mp3 round trip. None of the steps moves
the audio in time, so the beat annotations stay exact; the mp3 round trip is
checked for that by cross-correlation.
"""

from __future__ import annotations

import os
import subprocess
import tempfile

import numpy as np

RENDER_RATE = 44100
SAMPLE_RATES = (22050, 44100, 48000)


def render(midi_path: str, soundfont: str, sample_rate: int = RENDER_RATE, gain: float = 0.4,
           synth_reverb: bool = False, synth_chorus: bool = False, trim: bool = True) -> np.ndarray:
    """Mono float32 audio of the MIDI file rendered with fluidsynth through `soundfont`;
    with `trim`, without the near-silence after the last release (see trim_tail)."""
    import soundfile

    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "render.wav")
        command = ["fluidsynth", "-ni", "-q", "-r", str(sample_rate), "-g", f"{gain:.3f}",
                   "-o", "audio.file.format=float", "-o", "synth.polyphony=512",
                   "-o", f"synth.reverb.active={int(synth_reverb)}",
                   "-o", f"synth.chorus.active={int(synth_chorus)}",
                   "-F", out, soundfont, midi_path]
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0 or not os.path.exists(out):
            raise RuntimeError(f"fluidsynth failed on {midi_path}: {result.stderr.strip()[-500:]}")
        audio, rate = soundfile.read(out, dtype="float32", always_2d=True)
    if rate != sample_rate:
        raise RuntimeError(f"fluidsynth wrote {rate} Hz instead of {sample_rate} Hz")
    mono = audio.mean(axis=1)
    return trim_tail(mono, sample_rate) if trim else mono


def trim_tail(audio: np.ndarray, rate: int, floor_db: float = -60.0, keep_seconds: float = 0.5) -> np.ndarray:
    """Cut the near-silence the synthesiser leaves after the last release.

    Everything after the last 10 ms block louder than `floor_db` below the peak
    goes, except `keep_seconds` of it.
    """
    block = rate // 100
    count = len(audio) // block
    if count == 0:
        return audio
    levels = np.sqrt(np.mean(np.square(audio[:count * block].reshape(count, block)), axis=1))
    peak = np.max(np.abs(audio))
    loud = np.nonzero(levels > peak * 10 ** (floor_db / 20))[0]
    if len(loud) == 0:
        return audio
    end = min(len(audio), (loud[-1] + 1) * block + int(keep_seconds * rate))
    return audio[:end]


# ----- plans ---------------------------------------------------------------

def random_plan(rng: np.random.Generator, clean_probability: float = 0.12) -> dict:
    """Draw an augmentation plan; about `clean_probability` of plans only set the level and rate."""
    plan = {
        "render_gain": round(float(rng.uniform(0.2, 0.6)), 3),
        "synth_reverb": bool(rng.random() < 0.35),
        "synth_chorus": bool(rng.random() < 0.25),
        "peak_db": round(float(rng.uniform(-20.0, -0.5)), 2),
        "sample_rate": int(rng.choice(SAMPLE_RATES, p=[0.25, 0.5, 0.25])),
    }
    if rng.random() < clean_probability:
        return plan
    if rng.random() < 0.6:
        plan["eq"] = [_random_band(rng) for _ in range(int(rng.integers(1, 4)))]
    if rng.random() < 0.4:
        plan["reverb"] = {"rt60": round(float(rng.uniform(0.3, 2.8)), 2),
                          "predelay_ms": round(float(rng.uniform(5, 40)), 1),
                          "wet": round(float(rng.uniform(0.08, 0.5)), 2),
                          "damping_hz": round(float(rng.uniform(2000, 9000)))}
    if rng.random() < 0.4:
        plan["compress"] = {"threshold_db": round(float(rng.uniform(-30, -8)), 1),
                            "ratio": round(float(rng.uniform(2, 10)), 1),
                            "attack_ms": round(float(rng.uniform(1, 30)), 1),
                            "release_ms": round(float(rng.uniform(40, 400))),
                            "drive": round(float(rng.uniform(1.0, 3.0)), 2) if rng.random() < 0.3 else 1.0}
    if rng.random() < 0.15:
        plan["lowpass_hz"] = round(float(rng.uniform(2500, 8000)))
    if rng.random() < 0.15:
        plan["highpass_hz"] = round(float(rng.uniform(60, 400)))
    if rng.random() < 0.35:
        plan["noise"] = {"color": str(rng.choice(["white", "pink", "brown"])),
                         "snr_db": round(float(rng.uniform(8, 40)), 1)}
    if rng.random() < 0.25:
        plan["mp3_kbps"] = int(rng.choice([48, 64, 96, 128, 160, 192]))
    return plan


def _random_band(rng: np.random.Generator) -> dict:
    kind = str(rng.choice(["lowshelf", "peak", "highshelf"]))
    frequency = {"lowshelf": (60, 400), "peak": (150, 6000), "highshelf": (2000, 10000)}[kind]
    return {"kind": kind,
            "hz": round(float(np.exp(rng.uniform(np.log(frequency[0]), np.log(frequency[1]))))),
            "gain_db": round(float(rng.uniform(-12, 10)), 1),
            "q": round(float(rng.uniform(0.5, 2.0)), 2)}


# ----- processing ----------------------------------------------------------

def apply_plan(audio: np.ndarray, rate: int, plan: dict, rng: np.random.Generator) -> tuple:
    """Run the plan on mono audio at `rate`; returns (audio, new rate)."""
    from scipy import signal

    audio = audio.astype(np.float64)
    for band in plan.get("eq", []):
        b, a = biquad(band["kind"], band["hz"], band["gain_db"], band["q"], rate)
        audio = signal.lfilter(b, a, audio)
    if "reverb" in plan:
        audio = reverb(audio, rate, rng, **plan["reverb"])
    if "compress" in plan:
        audio = compress(audio, rate, **plan["compress"])
    if "lowpass_hz" in plan:
        audio = signal.sosfilt(signal.butter(6, plan["lowpass_hz"], "lowpass", fs=rate, output="sos"), audio)
    if "highpass_hz" in plan:
        audio = signal.sosfilt(signal.butter(4, plan["highpass_hz"], "highpass", fs=rate, output="sos"), audio)
    if "noise" in plan:
        audio = audio + noise(len(audio), plan["noise"]["color"], rng) * rms(audio) * \
            10 ** (-plan["noise"]["snr_db"] / 20)
    target_rate = plan.get("sample_rate", rate)
    if target_rate != rate:
        divisor = np.gcd(target_rate, rate)
        audio = signal.resample_poly(audio, target_rate // divisor, rate // divisor)
        rate = target_rate
    audio = normalise(audio, plan.get("peak_db", -1.0))
    if "mp3_kbps" in plan:
        audio = mp3_round_trip(audio, rate, plan["mp3_kbps"])
        audio = normalise(audio, plan.get("peak_db", -1.0))
    return audio.astype(np.float32), rate


def biquad(kind: str, hz: float, gain_db: float, q: float, rate: int):
    """Filter coefficients of a shelving or peaking equaliser band (the audio-EQ cookbook forms)."""
    amplitude = 10 ** (gain_db / 40)
    w0 = 2 * np.pi * min(hz, 0.45 * rate) / rate
    alpha = np.sin(w0) / (2 * q)
    cos = np.cos(w0)
    if kind == "peak":
        b = [1 + alpha * amplitude, -2 * cos, 1 - alpha * amplitude]
        a = [1 + alpha / amplitude, -2 * cos, 1 - alpha / amplitude]
    else:
        root = 2 * np.sqrt(amplitude) * alpha
        sign = 1 if kind == "lowshelf" else -1
        b = [amplitude * ((amplitude + 1) - sign * (amplitude - 1) * cos + root),
             sign * 2 * amplitude * ((amplitude - 1) - sign * (amplitude + 1) * cos),
             amplitude * ((amplitude + 1) - sign * (amplitude - 1) * cos - root)]
        a = [(amplitude + 1) + sign * (amplitude - 1) * cos + root,
             -sign * 2 * ((amplitude - 1) + sign * (amplitude + 1) * cos),
             (amplitude + 1) + sign * (amplitude - 1) * cos - root]
    return np.array(b) / a[0], np.array(a) / a[0]


def reverb(audio: np.ndarray, rate: int, rng: np.random.Generator, rt60: float, predelay_ms: float,
           wet: float, damping_hz: float) -> np.ndarray:
    """A room: the dry signal plus a convolution with decaying, low-passed noise.

    The dry path is not delayed, so onsets stay where they were; the tail smears
    them as a real room does.
    """
    from scipy import signal

    length = int(rate * min(rt60 * 1.2, 4.0))
    t = np.arange(length) / rate
    tail = rng.standard_normal(length) * np.exp(-6.9 * t / rt60)
    tail = signal.sosfilt(signal.butter(2, min(damping_hz, 0.45 * rate), "lowpass", fs=rate, output="sos"), tail)
    impulse = np.concatenate([np.zeros(int(rate * predelay_ms / 1000)), tail])
    impulse /= np.sqrt(np.sum(impulse ** 2)) + 1e-12
    wet_signal = signal.oaconvolve(audio, impulse)[:len(audio)]
    return (1 - wet) * audio + wet * wet_signal * (rms(audio) / (rms(wet_signal) + 1e-12))


def compress(audio: np.ndarray, rate: int, threshold_db: float, ratio: float, attack_ms: float,
             release_ms: float, drive: float = 1.0) -> np.ndarray:
    """Feed-forward compressor on a smoothed level, then optional soft clipping (loud masters)."""
    from scipy import signal

    peak = np.max(np.abs(audio)) + 1e-12
    level = np.abs(audio) / peak
    # Attack and release as two one-pole smoothers; the slower of the two follows the decay.
    attack = signal.lfilter([1 - np.exp(-1 / (rate * attack_ms / 1000))],
                            [1, -np.exp(-1 / (rate * attack_ms / 1000))], level)
    release = signal.lfilter([1 - np.exp(-1 / (rate * release_ms / 1000))],
                             [1, -np.exp(-1 / (rate * release_ms / 1000))], level)
    envelope = np.maximum(attack, release)
    envelope_db = 20 * np.log10(envelope + 1e-9)
    over = np.maximum(envelope_db - threshold_db, 0.0)
    gain = 10 ** (-over * (1 - 1 / ratio) / 20)
    out = audio * gain
    if drive > 1.0:
        out = np.tanh(drive * out / (np.max(np.abs(out)) + 1e-12))
    return out


def noise(length: int, color: str, rng: np.random.Generator) -> np.ndarray:
    """Unit-RMS white, pink (1/f power) or brown (1/f^2 power) noise."""
    white = rng.standard_normal(length)
    if color == "white":
        shaped = white
    else:
        spectrum = np.fft.rfft(white)
        frequency = np.maximum(np.fft.rfftfreq(length), 1.0 / length)
        spectrum /= frequency ** (0.5 if color == "pink" else 1.0)
        shaped = np.fft.irfft(spectrum, length)
    return shaped / (rms(shaped) + 1e-12)


def normalise(audio: np.ndarray, peak_db: float) -> np.ndarray:
    peak = np.max(np.abs(audio))
    if peak <= 0:
        return audio
    return audio * (10 ** (peak_db / 20) / peak)


def mp3_round_trip(audio: np.ndarray, rate: int, kbps: int) -> np.ndarray:
    """Encode to mp3 with LAME and decode again, keeping the original alignment and length.

    The decoder honours the encoder-delay header, so the result should already be
    aligned; a cross-correlation confirms it and removes any residual offset.
    """
    import soundfile

    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "in.wav")
        encoded = os.path.join(scratch, "round.mp3")
        decoded = os.path.join(scratch, "out.wav")
        soundfile.write(source, audio.astype(np.float32), rate, subtype="FLOAT")
        for command in (["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-c:a", "libmp3lame",
                         "-b:a", f"{kbps}k", encoded],
                        ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", encoded, "-c:a", "pcm_f32le", decoded]):
            result = subprocess.run(command, capture_output=True, text=True)
            if result.returncode != 0:
                raise RuntimeError(f"mp3 round trip failed: {result.stderr.strip()[-500:]}")
        round_trip, _ = soundfile.read(decoded, dtype="float64", always_2d=True)
    round_trip = round_trip.mean(axis=1)
    lag = alignment_lag(audio, round_trip, rate)
    if abs(lag) > rate // 20:
        raise RuntimeError(f"mp3 round trip moved the audio by {lag} samples")
    if lag > 0:
        round_trip = round_trip[lag:]
    elif lag < 0:
        round_trip = np.concatenate([np.zeros(-lag), round_trip])
    out = np.zeros(len(audio))
    count = min(len(audio), len(round_trip))
    out[:count] = round_trip[:count]
    return out


def alignment_lag(reference: np.ndarray, other: np.ndarray, rate: int, max_lag_seconds: float = 0.1) -> int:
    """Samples by which `other` lags `reference`, from the cross-correlation of a loud stretch."""
    window = min(len(reference), len(other), 10 * rate)
    if window < rate // 10:
        return 0
    start = (min(len(reference), len(other)) - window) // 2
    a = reference[start:start + window]
    b = other[start:start + window]
    size = 1 << int(np.ceil(np.log2(2 * window)))
    correlation = np.fft.irfft(np.conj(np.fft.rfft(a, size)) * np.fft.rfft(b, size), size)
    max_lag = int(max_lag_seconds * rate)
    lags = np.concatenate([np.arange(0, max_lag + 1), np.arange(-max_lag, 0)])
    values = np.concatenate([correlation[:max_lag + 1], correlation[-max_lag:]])
    return int(lags[int(np.argmax(values))])


def write_wav(path: str, audio: np.ndarray, rate: int) -> None:
    """16-bit PCM WAV, written to a temporary name first so a crash never leaves a partial file."""
    import soundfile

    partial = path + ".partial"
    soundfile.write(partial, np.clip(audio, -1.0, 1.0), rate, subtype="PCM_16", format="WAV")
    os.replace(partial, path)


def rms(audio: np.ndarray) -> float:
    return float(np.sqrt(np.mean(np.square(audio)))) if len(audio) else 0.0
