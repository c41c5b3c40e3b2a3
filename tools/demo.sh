#!/usr/bin/env bash
# Converts a generated 5-second 48000 Hz stereo 16-bit tone to 44100 Hz WAV,
# FLAC, Ogg Vorbis, Ogg Opus and AAC (MP4) with a title tag, and shows what was
# written. The modules are registered in a registry of the demo's own.
#   tools/demo.sh <build dir>
set -euo pipefail
build=${1:?usage: tools/demo.sh <build dir>}
quarnel="$(cd "$build" && pwd)/host/quarnel"
mkdir -p "$build/demo"
cd "$build/demo"
export QUARNEL_REGISTRY="$PWD/registry"
"$quarnel" register

echo "== making a 5 s 48000 Hz stereo 16-bit tone: $PWD/tone-48k.wav"
sox -q -n -r 48000 -c 2 -b 16 tone-48k.wav synth 5 sine 440 sine 660 gain -6

for ext in wav flac ogg opus m4a; do
    echo "== quarnel convert -y --tag title='Quarnel demo tone' -r 44100 tone-48k.wav tone-44k.$ext"
    "$quarnel" convert -y --progress --tag "title=Quarnel demo tone" -r 44100 tone-48k.wav "tone-44k.$ext"
done

echo "== what was written"
for ext in wav flac; do
    soxi "tone-44k.$ext"
done
flac -s -t tone-44k.flac && echo "flac -t: $PWD/tone-44k.flac decodes without error"
for ext in ogg opus m4a; do
    ffprobe -v error -show_entries format=duration,bit_rate:stream=codec_name,sample_rate,channels:format_tags:stream_tags \
        -of default=noprint_wrappers=1 "tone-44k.$ext" | sed "s|^|tone-44k.$ext: |"
done
ogginfo tone-44k.ogg > /dev/null && echo "ogginfo: $PWD/tone-44k.ogg has no errors"
opusinfo tone-44k.opus > /dev/null && echo "opusinfo: $PWD/tone-44k.opus has no errors"
