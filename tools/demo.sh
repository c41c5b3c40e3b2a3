#!/usr/bin/env bash
# Converts a generated 5-second 48000 Hz stereo 16-bit tone to WAV, FLAC, MP3,
# Ogg Vorbis, Ogg Opus and AAC (MP4) with a title tag, each at the rate its
# format takes nearest the tone's (quarnel chooses it), then a small
# folder of files (with a cover image and a text file among them) to FLAC with
# its structure kept, and shows what was written.
#   tools/demo.sh <build dir>
set -euo pipefail
build=${1:?usage: tools/demo.sh <build dir>}
quarnel="$(cd "$build" && pwd)/host/quarnel"
mkdir -p "$build/demo"
cd "$build/demo"
# An empty registry of the demo's own: quarnel finds its modules beside it.
export QUARNEL_REGISTRY="$PWD/registry"
rm -f "$QUARNEL_REGISTRY"

echo "== making a 5 s 48000 Hz stereo 16-bit tone: $PWD/tone-48k.wav"
sox -q -n -r 48000 -c 2 -b 16 tone-48k.wav synth 5 sine 440 sine 660 gain -6

for ext in wav flac mp3 ogg opus m4a; do
    echo "== quarnel convert -y --tag title='Quarnel demo tone' tone-48k.wav tone.$ext"
    "$quarnel" convert -y --progress --tag "title=Quarnel demo tone" tone-48k.wav "tone.$ext"
done

echo "== what was written"
for ext in wav flac mp3 ogg opus m4a; do
    "$quarnel" info "tone.$ext"
done
flac -s -t tone.flac && echo "flac -t: $PWD/tone.flac decodes without error"
mpg123 -q -t tone.mp3 && echo "mpg123 -t: $PWD/tone.mp3 decodes without error"

for ext in ogg opus m4a; do
    ffprobe -v error -show_entries format=duration,bit_rate:stream=codec_name,sample_rate,channels:format_tags:stream_tags \
        -of default=noprint_wrappers=1 "tone.$ext" | sed "s|^|tone.$ext: |"
done
ogginfo tone.ogg > /dev/null && echo "ogginfo: $PWD/tone.ogg has no errors"
opusinfo tone.opus > /dev/null && echo "opusinfo: $PWD/tone.opus has no errors"

echo "== a small folder: music/ with nested folders, a cover image and a text file"
rm -rf music library
mkdir -p music/album-a music/album-b/disc-2
sox -q -n -r 48000 -c 2 -b 16 music/album-a/one.wav synth 1 sine 330 gain -6
sox -q -n -r 44100 -c 1 -b 24 music/album-a/two.aiff synth 1 sine 550 gain -6
sox -q -n -r 96000 -c 2 -b 24 music/album-b/disc-2/three.flac synth 1 sine 770 gain -6
printf 'not audio\n' > music/album-b/notes.txt
head -c 512 /dev/urandom > music/cover.jpg
echo "== quarnel convert -f flac -r 44100 -o library music"
"$quarnel" convert --progress -f flac -r 44100 -o library music
echo "== what was written (the structure is kept)"
find library -type f | sort
echo "== a second run with -n converts nothing"
"$quarnel" convert -n -f flac -r 44100 -o library music
