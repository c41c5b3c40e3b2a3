#!/usr/bin/env bash
# Converts a generated 5-second 48000 Hz stereo 16-bit tone to 44100 Hz WAV,
# FLAC and MP3 with a title tag, and shows what was written.
#   tools/demo.sh <build dir>
set -euo pipefail
build=${1:?usage: tools/demo.sh <build dir>}
quarnel="$(cd "$build" && pwd)/host/quarnel"
mkdir -p "$build/demo"
cd "$build/demo"

echo "== making a 5 s 48000 Hz stereo 16-bit tone: $PWD/tone-48k.wav"
sox -q -n -r 48000 -c 2 -b 16 tone-48k.wav synth 5 sine 440 sine 660 gain -6

for ext in wav flac mp3; do
    echo "== quarnel convert -y --tag title='Quarnel demo tone' -r 44100 tone-48k.wav tone-44k.$ext"
    "$quarnel" convert -y --progress --tag "title=Quarnel demo tone" -r 44100 tone-48k.wav "tone-44k.$ext"
done

echo "== what was written"
for ext in wav flac mp3; do
    "$quarnel" info "tone-44k.$ext"
done
flac -s -t tone-44k.flac && echo "flac -t: $PWD/tone-44k.flac decodes without error"
mpg123 -q -t tone-44k.mp3 && echo "mpg123 -t: $PWD/tone-44k.mp3 decodes without error"
