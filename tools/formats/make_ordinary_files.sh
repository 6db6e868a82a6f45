#!/usr/bin/env bash
# Writes a set of ordinary audio files, as encoders and editors write them, into a directory:
# WAV (8 to 32 bits, float, RF64, WAVE_FORMAT_EXTENSIBLE), AIFF and AIFF-C, MP3 of MPEG-1, 2
# and 2.5 (constant and variable bit rates, mono and stereo, with and without tags, without
# an Info frame, with ID3v1 and APE tags), MP2, MPEG audio in WAV files, and WMA 1 and 2 at
# several bit rates. describe_audio_files run over them by two builds compares their readers.
#
#     tools/formats/make_ordinary_files.sh DIRECTORY
set -euo pipefail
out=${1:?usage: make_ordinary_files.sh DIRECTORY}
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Sources: clicks at 120 bpm over a hum, and a chord that swells, 6 s each, at 48 kHz stereo.
clicks="aevalsrc='0.6*exp(-mod(t,0.5)*60)*sin(2*PI*1000*mod(t,0.5))+0.02*sin(2*PI*55*t)|0.5*exp(-mod(t,0.5)*40)*sin(2*PI*700*mod(t,0.5))+0.02*sin(2*PI*56*t)':s=48000:d=6"
chord="aevalsrc='(0.7+0.3*sin(2*PI*0.7*t))*(0.2*sin(2*PI*220*t)+0.15*sin(2*PI*277*t)+0.1*sin(2*PI*330*t))|(0.7+0.3*cos(2*PI*0.7*t))*(0.2*sin(2*PI*220*t)+0.1*sin(2*PI*440*t))':s=48000:d=6"
ff -f lavfi -i "$clicks" -c:a pcm_f32le "$out/src-clicks.wav"
ff -f lavfi -i "$chord" -c:a pcm_f32le "$out/src-chord.wav"

n=0
for src in clicks chord; do
    in="$out/src-$src.wav"
    # PCM
    ff -i "$in" -ar 44100 -c:a pcm_u8 "$out/$src-wav-u8-44100.wav"
    ff -i "$in" -ar 44100 -c:a pcm_s16le "$out/$src-wav-16-44100.wav"
    ff -i "$in" -ac 1 -ar 22050 -c:a pcm_s16le "$out/$src-wav-16-mono-22050.wav"
    ff -i "$in" -c:a pcm_s24le "$out/$src-wav-24-48000.wav"
    ff -i "$in" -ar 96000 -c:a pcm_s32le "$out/$src-wav-32-96000.wav"
    ff -i "$in" -ar 8000 -c:a pcm_f32le "$out/$src-wav-float-8000.wav"
    ff -i "$in" -c:a pcm_s16le -rf64 always "$out/$src-rf64-16.wav"
    ff -i "$in" -af "pan=4c|c0=c0|c1=c1|c2=c0|c3=c1" -c:a pcm_s16le "$out/$src-extensible-4ch.wav"
    ff -i "$in" -ar 44100 -c:a pcm_s16be "$out/$src-aiff-16.aiff"
    ff -i "$in" -ac 1 -c:a pcm_s24be "$out/$src-aiff-24-mono.aiff"
    ff -i "$in" -ar 44100 -c:a pcm_f32be -f aiff "$out/$src-aifc-float.aif"
    # MP3: MPEG-1, 2 and 2.5, constant and variable bit rates, mono and stereo
    ff -i "$in" -ar 44100 -c:a libmp3lame -b:a 128k "$out/$src-mp3-cbr128-44100.mp3"
    ff -i "$in" -ar 48000 -c:a libmp3lame -b:a 320k "$out/$src-mp3-cbr320-48000.mp3"
    ff -i "$in" -ar 32000 -ac 1 -c:a libmp3lame -b:a 32k "$out/$src-mp3-cbr32-mono-32000.mp3"
    ff -i "$in" -ar 44100 -c:a libmp3lame -q:a 2 "$out/$src-mp3-vbr2-44100.mp3"
    ff -i "$in" -ar 44100 -ac 1 -c:a libmp3lame -q:a 7 "$out/$src-mp3-vbr7-mono-44100.mp3"
    ff -i "$in" -ar 22050 -c:a libmp3lame -b:a 64k "$out/$src-mp3-mpeg2-cbr64-22050.mp3"
    ff -i "$in" -ar 24000 -ac 1 -c:a libmp3lame -q:a 5 "$out/$src-mp3-mpeg2-vbr-mono-24000.mp3"
    ff -i "$in" -ar 16000 -c:a libmp3lame -b:a 32k "$out/$src-mp3-mpeg2-cbr32-16000.mp3"
    ff -i "$in" -ar 11025 -c:a libmp3lame -b:a 16k "$out/$src-mp3-mpeg25-cbr16-11025.mp3"
    ff -i "$in" -ar 8000 -ac 1 -c:a libmp3lame -b:a 8k "$out/$src-mp3-mpeg25-cbr8-mono-8000.mp3"
    ff -i "$in" -ar 12000 -c:a libmp3lame -q:a 4 "$out/$src-mp3-mpeg25-vbr-12000.mp3"
    # Without tags and Info frame, with an ID3v1 tag, with an APE tag after the audio
    ff -i "$in" -ar 44100 -c:a libmp3lame -b:a 192k -id3v2_version 0 -write_xing 0 "$out/$src-mp3-bare.mp3"
    ff -i "$in" -ar 44100 -c:a libmp3lame -b:a 160k -write_id3v1 1 -metadata title=Take "$out/$src-mp3-id3v1.mp3"
    cp "$out/$src-mp3-cbr128-44100.mp3" "$out/$src-mp3-ape.mp3"
    { printf 'APETAGEX\xd0\x07\x00\x00'; printf '\x33\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\xa0'; printf '\x00%.0s' {1..8};
      printf '\x05\x00\x00\x00\x00\x00\x00\x00Title\x00Take1'; printf 'APETAGEX\xd0\x07\x00\x00\x33\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x80'; printf '\x00%.0s' {1..8}; } >> "$out/$src-mp3-ape.mp3"
    # MP2 and MPEG audio in WAV files
    ff -i "$in" -ar 44100 -c:a mp2 -b:a 192k "$out/$src-mp2-44100.mp2"
    mv "$out/$src-mp2-44100.mp2" "$out/$src-mp2-44100.mp3"
    ff -i "$in" -ar 44100 -c:a libmp3lame -b:a 128k -f wav "$out/$src-wav-mp3.wav"
    ff -i "$in" -ar 48000 -c:a mp2 -f wav "$out/$src-wav-mp2.wav"
    # WMA 1 and 2
    ff -i "$in" -ar 44100 -c:a wmav2 -b:a 128k "$out/$src-wma2-128k.wma"
    ff -i "$in" -ar 44100 -c:a wmav2 -b:a 32k "$out/$src-wma2-32k.wma"
    ff -i "$in" -ar 22050 -ac 1 -c:a wmav2 -b:a 48k "$out/$src-wma2-mono-22050.wma"
    ff -i "$in" -ar 44100 -c:a wmav1 -b:a 96k "$out/$src-wma1-96k.wma"
    ff -i "$in" -ar 16000 -ac 1 -c:a wmav1 -b:a 24k "$out/$src-wma1-mono-16000.wma"
    ff -i "$in" -c:a wmav2 -b:a 64k "$out/$src-wma2-64k-48000.wma"
    ff -i "$in" -ar 44100 -c:a libmp3lame -b:a 112k -joint_stereo 0 "$out/$src-mp3-stereo-112k.mp3"
done
rm "$out/src-clicks.wav" "$out/src-chord.wav"
ls "$out" | wc -l
