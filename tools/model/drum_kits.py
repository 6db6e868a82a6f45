"""Drums recorded from real kits, in place of a soundfont's General MIDI drums.

Two kinds of kit, both from Debian packages:
  * "sf2": the multi-sampled acoustic kits of avldrums.lv2-soundfont, played by
    fluidsynth (their preset is bank 0, program 0, so the drum notes move to a
    melodic channel, and their note layout differs from General MIDI above 47);
  * "hydrogen": the sample kits of hydrogen-drumkits (a drumkit.xml naming one
    sample per instrument, or several as velocity layers), played by the small
    sampler below, which maps General MIDI drum notes to the kit's instruments by
    their names.

`render_stems` splits a rendered MIDI file into the drum notes a kit can play and
everything else, renders the rest through the piece's soundfont and the drums
through the kit, and mixes the two at a drawn level: the piece and its timing stay
as they were, only the drum sound changes. (Through the soundfonts, the drums of
our pieces lie 4 to 14 dB below the rest in RMS, 8.5 dB in the median; the drawn
level spans the same range.)
"""

from __future__ import annotations

import os
import re
import tempfile
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass, field

import mido
import numpy as np

import audio
from music import DRUMS

HYDROGEN_ROOT = "/usr/share/hydrogen/data/drumkits"
AVL_ROOT = "/usr/share/sounds/sf2"

# name -> (kind, path). The training kits are all but HELD_OUT_KIT.
KITS = {
    "avl-black-pearl": ("sf2", f"{AVL_ROOT}/Black_Pearl_4_LV2.sf2"),
    "avl-red-zeppelin": ("sf2", f"{AVL_ROOT}/Red_Zeppelin_4_LV2.sf2"),
    "h2-forzee": ("hydrogen", f"{HYDROGEN_ROOT}/ForzeeStereo"),
    "h2-black-pearl": ("hydrogen", f"{HYDROGEN_ROOT}/The Black Pearl 1.0"),
    "h2-colombo": ("hydrogen", f"{HYDROGEN_ROOT}/ColomboAcousticDrumkit"),
    "h2-millo": ("hydrogen", f"{HYDROGEN_ROOT}/Millo-Drums_v.1"),
    "h2-millo-layered2": ("hydrogen", f"{HYDROGEN_ROOT}/Millo_MultiLayered2"),
    "h2-millo-layered3": ("hydrogen", f"{HYDROGEN_ROOT}/Millo_MultiLayered3"),
    "h2-rumpf": ("hydrogen", f"{HYDROGEN_ROOT}/rumpf_kit_z01_h2"),
    "h2-bja-pacific": ("hydrogen", f"{HYDROGEN_ROOT}/BJA_Pacific"),
}
# Played in validation and test files only (its own drummer and recording, unlike
# the two Black Pearl kits, which share their drums).
HELD_OUT_KIT = "h2-bja-pacific"

# General MIDI drum note -> the note of the avldrums kits that plays that drum. Their
# four-piece kits have two toms (41/43 floor, 45/47 rack); above 47 only the
# cymbals follow General MIDI. Other notes stay with the soundfont.
AVL_NOTES = {35: 36, 36: 36, 37: 37, 38: 38, 40: 40, 41: 41, 42: 42, 43: 43, 44: 44, 45: 45, 46: 46,
             47: 47, 48: 47, 50: 47, 49: 49, 51: 51, 53: 53, 57: 57, 59: 51}

# General MIDI drum notes by the role of the instrument that plays them.
GM_ROLES = {35: "kick", 36: "kick", 37: "stick", 38: "snare", 39: "clap", 40: "snare",
            42: "closed hat", 44: "pedal hat", 46: "open hat", 49: "crash", 52: "china", 55: "splash",
            57: "crash", 51: "ride", 59: "ride", 53: "ride bell", 54: "tambourine", 56: "cowbell"}
# General MIDI toms from low to high; they share out the kit's toms in pitch order.
GM_TOMS = (41, 43, 45, 47, 48, 50)
# A role whose instrument the kit lacks borrows another's.
FALLBACK_ROLES = {"pedal hat": "closed hat", "ride bell": "ride", "crash": "ride", "ride": "crash",
                  "splash": "crash", "china": "crash",
                  "stick": None, "clap": None, "tambourine": None, "cowbell": None}
HAT_ROLES = ("closed hat", "pedal hat", "open hat")
CHOKE_SECONDS = 0.01


def role_of(name: str):
    """The role of an instrument, from its name in the kit ("Hi-Hat Closed" is a closed
    hat, "Pearl Tom Floor" a tom), or None."""
    words = name.lower()
    hat = re.search(r"h(i|igh)[- ]?hat|\bhat\b|\bhh\b", words)
    if hat:
        if "pedal" in words or "foot" in words:
            return "pedal hat"
        if "closed" in words or re.search(r"\bcl\b", words):
            return "closed hat"
        if "open" in words and "semi" not in words:
            return "open hat"
        return None
    if re.search(r"kick|bass ?drum|\bbd\b", words):
        return "kick"
    if re.search(r"side ?stick|\bstick\b|rim ?click", words):
        return "stick"
    if "snare" in words:
        return None if re.search(r"roll|rim|flam|drag", words) else "snare"
    if re.search(r"\btom", words):
        return "tom"
    if "clap" in words:
        return "clap"
    if "cowbell" in words:
        return "cowbell"
    if "tambourine" in words and "pedal" not in words:
        return "tambourine"
    if re.search(r"\bbell\b|\bcup\b", words) and "cow" not in words:
        return "ride bell"
    if "ride" in words and "crash" not in words:
        return "ride"
    for role in ("crash", "splash", "china"):
        if role in words:
            return role
    return None


def tom_height(name: str) -> float:
    """Where a tom lies from low to high, by its name: floor, low, mid, high, or rack
    toms numbered from the highest ("Tom 1")."""
    words = name.lower()
    if "floor" in words:
        return 0.0
    if "low" in words or "lo " in words:
        return 1.0
    if "mid" in words:
        return 2.0
    if re.search(r"\bhi(gh)?\b|hi\d|high", words):
        return 3.0 + float(re.search(r"(\d+)", words).group(1)) / 10 if re.search(r"\d", words) else 3.0
    number = re.search(r"(\d+)", words)
    return 3.0 - float(number.group(1)) / 10 if number else 2.0


@dataclass
class Layer:
    low: float                  # velocity range (0..1) the layer plays
    high: float
    samples: np.ndarray         # mono float32 at audio.RENDER_RATE, leading silence cut


@dataclass
class Instrument:
    name: str
    role: str | None
    layers: list = field(default_factory=list)

    def layer_for(self, velocity: float, rng: np.random.Generator) -> Layer:
        """The layer whose range holds the velocity (one of them at random where
        ranges overlap), else the nearest."""
        fitting = [layer for layer in self.layers if layer.low <= velocity <= layer.high]
        if fitting:
            return fitting[int(rng.integers(len(fitting)))] if len(fitting) > 1 else fitting[0]
        distance = [min(abs(velocity - layer.low), abs(velocity - layer.high)) for layer in self.layers]
        return self.layers[int(np.argmin(distance))]


def _text(element, tag: str, default=None):
    child = element.find(tag)
    return child.text.strip() if child is not None and child.text is not None else default


def _load_sample(path: str, gain: float, pitch: float) -> np.ndarray:
    import soundfile
    from scipy import signal

    data, rate = soundfile.read(path, dtype="float32", always_2d=True)
    mono = data.mean(axis=1)
    if rate != audio.RENDER_RATE:
        divisor = np.gcd(rate, audio.RENDER_RATE)
        mono = signal.resample_poly(mono, audio.RENDER_RATE // divisor, rate // divisor).astype(np.float32)
    if pitch:
        # Played faster by 2^(pitch / 12), as the kit's author tuned it.
        step = 2.0 ** (pitch / 12.0)
        positions = np.arange(0.0, len(mono) - 1, step)
        mono = np.interp(positions, np.arange(len(mono)), mono).astype(np.float32)
    peak = float(np.max(np.abs(mono))) if len(mono) else 0.0
    if peak > 0:
        # The note sounds from its first sample: cut what lies before the attack.
        start = int(np.argmax(np.abs(mono) > peak * 1e-3))
        mono = mono[start:]
    return mono * np.float32(gain)


def load_hydrogen_kit(folder: str) -> dict:
    """The instruments of a hydrogen kit folder (drumkit.xml and its samples), by name.

    Both forms of drumkit.xml are read: one <filename> per instrument, or <layer>s
    with a velocity range (<min>, <max>), <gain> and <pitch> in semitones. An
    instrument's <volume> and <gain> scale its samples."""
    root = ElementTree.parse(os.path.join(folder, "drumkit.xml")).getroot()
    for element in root.iter():                  # drop any XML namespace
        element.tag = element.tag.split("}")[-1]
    instruments = {}
    for element in root.iter("instrument"):
        name = _text(element, "name", "")
        scale = float(_text(element, "volume", "1")) * float(_text(element, "gain", "1"))
        layers = []
        for layer in element.iter("layer"):
            filename = _text(layer, "filename")
            if filename and os.path.exists(os.path.join(folder, filename)):
                samples = _load_sample(os.path.join(folder, filename),
                                       scale * float(_text(layer, "gain", "1")), float(_text(layer, "pitch", "0")))
                layers.append(Layer(float(_text(layer, "min", "0")), float(_text(layer, "max", "1")), samples))
        filename = _text(element, "filename")
        if not layers and filename and os.path.exists(os.path.join(folder, filename)):
            layers.append(Layer(0.0, 1.0, _load_sample(os.path.join(folder, filename), scale, 0.0)))
        layers = [layer for layer in layers if len(layer.samples)]
        if layers and name not in instruments:
            instruments[name] = Instrument(name, role_of(name), layers)
    return instruments


def note_map(instruments: dict) -> dict:
    """General MIDI drum note -> the name of the kit's instrument that plays it.

    The first instrument of a role plays it; a missing role borrows from
    FALLBACK_ROLES or stays unmapped (the soundfont keeps that note); the General
    MIDI toms spread over the kit's toms from low to high."""
    first = {}
    for name, instrument in instruments.items():
        if instrument.role and instrument.role not in first:
            first[instrument.role] = name
    mapping = {}
    for note, role in GM_ROLES.items():
        tried = set()
        while role is not None and role not in first and role not in tried:
            tried.add(role)
            role = FALLBACK_ROLES.get(role)
        if role in first:
            mapping[note] = first[role]
    toms = sorted((name for name, instrument in instruments.items() if instrument.role == "tom"), key=tom_height)
    for index, note in enumerate(GM_TOMS):
        if toms:
            mapping[note] = toms[int(round(index * (len(toms) - 1) / (len(GM_TOMS) - 1)))]
    return mapping


@dataclass
class DrumNote:
    time: float                 # seconds
    note: int
    velocity: int


def drum_notes(midi_path: str, channel: int = DRUMS) -> list:
    """The note-ons of one channel of a MIDI file, in time order."""
    notes, now = [], 0.0
    for message in mido.MidiFile(midi_path):
        now += message.time
        if message.type == "note_on" and message.velocity > 0 and message.channel == channel:
            notes.append(DrumNote(now, message.note, message.velocity))
    return notes


def play(instruments: dict, mapping: dict, notes: list, rng: np.random.Generator,
         rate: int = audio.RENDER_RATE) -> np.ndarray:
    """The sampler: every note's layer, scaled by its velocity, added at its time.

    A hi-hat note stops the hat still ringing (a short fade), as a closing hi-hat
    does; notes without an instrument in `mapping` are skipped."""
    events = []
    for note in notes:
        name = mapping.get(note.note)
        if name is None:
            continue
        instrument = instruments[name]
        velocity = note.velocity / 127.0
        events.append((int(round(note.time * rate)), instrument, instrument.layer_for(velocity, rng).samples,
                       velocity))
    end = max((start + len(samples) for start, _, samples, _ in events), default=0)
    out = np.zeros(end, dtype=np.float64)
    fade = int(CHOKE_SECONDS * rate)
    hat_starts = [start for start, instrument, _, _ in events if instrument.role in HAT_ROLES]
    for start, instrument, samples, velocity in events:
        sound = samples * velocity
        if instrument.role in HAT_ROLES:
            later = [s for s in hat_starts if s > start]
            if later and later[0] - start < len(sound):
                length = later[0] - start
                sound = sound[:length + fade].copy()
                tail = sound[length:]
                tail *= np.linspace(1.0, 0.0, len(tail), endpoint=False)
        out[start:start + len(sound)] += sound
    return out.astype(np.float32)


# ----- the kits in the data set ---------------------------------------------

_LOADED = {}


def hydrogen_kit(name: str):
    """(instruments, note map) of a hydrogen kit of KITS, loaded once per process."""
    if name not in _LOADED:
        instruments = load_hydrogen_kit(KITS[name][1])
        _LOADED[name] = (instruments, note_map(instruments))
    return _LOADED[name]


def kit_notes(name: str) -> set:
    """The General MIDI drum notes the kit plays."""
    if KITS[name][0] == "sf2":
        return set(AVL_NOTES)
    return set(hydrogen_kit(name)[1])


def _timed_messages(path: str) -> tuple:
    """(ticks per beat, [(absolute tick, message)]) of every track of a MIDI file,
    end-of-track markers left out."""
    source = mido.MidiFile(path)
    events = []
    for track in source.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if not (message.is_meta and message.type == "end_of_track"):
                events.append((tick, message))
    events.sort(key=lambda event: event[0])
    return source.ticks_per_beat, events


def _write_midi(path: str, ticks_per_beat: int, events: list) -> None:
    out = mido.MidiFile(ticks_per_beat=ticks_per_beat)
    track = mido.MidiTrack()
    out.tracks.append(track)
    previous = 0
    for tick, message in events:
        track.append(message.copy(time=tick - previous))
        previous = tick
    track.append(mido.MetaMessage("end_of_track", time=0))
    out.save(path)


def split_midi(midi_path: str, notes: set, drums_path: str, rest_path: str) -> int:
    """Write the drum-channel notes in `notes` to `drums_path` and everything else
    to `rest_path`; controller, program and meta messages go to both, so both last
    as long as the source. Returns the number of notes moved."""
    ticks_per_beat, events = _timed_messages(midi_path)

    def is_drum(message) -> bool:
        return message.type in ("note_on", "note_off") and message.channel == DRUMS and message.note in notes

    def is_note(message) -> bool:
        return message.type in ("note_on", "note_off")

    _write_midi(drums_path, ticks_per_beat, [(t, m) for t, m in events if is_drum(m) or not is_note(m)])
    _write_midi(rest_path, ticks_per_beat, [(t, m) for t, m in events if not is_drum(m)])
    return sum(1 for _, m in events if is_drum(m) and m.type == "note_on" and m.velocity > 0)


def _sf2_drums(drums_path: str, sf2_path: str, scratch: str, plan: dict) -> np.ndarray:
    """The drum notes through an avldrums kit: moved to channel 0 (its preset is bank 0,
    program 0) and to the kit's own notes. The messages of the other channels are
    dropped but for the last one, which keeps the renderer running to the end."""
    ticks_per_beat, events = _timed_messages(drums_path)
    moved = []
    for tick, message in events:
        if message.is_meta:
            moved.append((tick, message))
        elif message.channel == DRUMS:
            if message.type == "program_change":
                message = message.copy(program=0)
            elif message.type in ("note_on", "note_off"):
                message = message.copy(note=AVL_NOTES[message.note])
            moved.append((tick, message.copy(channel=0)))
    if events and not events[-1][1].is_meta and events[-1][1].channel != DRUMS:
        moved.append((events[-1][0], mido.Message("control_change", channel=0, control=64, value=0)))
    path = os.path.join(scratch, "avl.mid")
    _write_midi(path, ticks_per_beat, moved)
    return audio.render(path, sf2_path, audio.RENDER_RATE, plan["render_gain"], plan["synth_reverb"],
                        plan["synth_chorus"], trim=False)


def render_stems(midi_path: str, soundfont: str, kit: dict, plan: dict, rng: np.random.Generator) -> np.ndarray:
    """The MIDI file rendered with its drums from a recorded kit (see the module's
    description). `kit` is {"name": a key of KITS, "level_db": the RMS level of the
    kit's drums against that of everything else, in dB}."""
    name = kit["name"]
    kind, path = KITS[name]
    with tempfile.TemporaryDirectory() as scratch:
        drums_path = os.path.join(scratch, "drums.mid")
        rest_path = os.path.join(scratch, "rest.mid")
        split_midi(midi_path, kit_notes(name), drums_path, rest_path)
        rest = audio.render(rest_path, soundfont, audio.RENDER_RATE, plan["render_gain"], plan["synth_reverb"],
                            plan["synth_chorus"], trim=False)
        if kind == "sf2":
            recorded = _sf2_drums(drums_path, path, scratch, plan)
        else:
            instruments, mapping = hydrogen_kit(name)
            recorded = play(instruments, mapping, drum_notes(drums_path), rng)
    length = max(len(rest), len(recorded))
    rest, recorded = (np.pad(stem, (0, length - len(stem))) for stem in (rest, recorded))
    if audio.rms(recorded) > 0 and audio.rms(rest) > 0:
        recorded = recorded * (audio.rms(rest) / audio.rms(recorded) * 10 ** (kit["level_db"] / 20))
    return audio.trim_tail((rest + recorded).astype(np.float32), audio.RENDER_RATE)
