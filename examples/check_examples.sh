#!/usr/bin/env bash
# Runs both examples and checks what they wrote with independent tools.
#   check_examples.sh EXAMPLES_DIR MODULE_DIR
# wav_to_flac finds the module through QUARNEL_MODULE_PATH; host_encoder adds
# the module folder itself. Both run with an empty private registry.
set -euo pipefail
bin=${1:?usage: check_examples.sh EXAMPLES_DIR MODULE_DIR}
moduledir=${2:?module folder}
work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-examples-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUARNEL_REGISTRY=$work/registry

fail() { echo "check_examples: $*" >&2; exit 1; }

sox -q -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.5 sine 440 gain -6
QUARNEL_MODULE_PATH=$moduledir "$bin/wav_to_flac" "$work/tone.wav" "$work/tone.flac" 48000
flac -s -t "$work/tone.flac" || fail "tone.flac does not decode"
[[ $(metaflac --show-sample-rate "$work/tone.flac") == 48000 ]] || fail "tone.flac is not at 48000 Hz"
[[ $(metaflac --show-channels "$work/tone.flac") == 2 ]] || fail "tone.flac is not stereo"
echo "wav_to_flac: tone.flac decodes, 48000 Hz stereo"

"$bin/host_encoder" "$work/tone.raw" "Example title"
raw=$work/tone.raw
u() { od -An -t "u$2" -j "$1" -N "$2" "$raw" | tr -d ' '; }
[[ $(head -c 4 "$raw") == QRAW ]] || fail "tone.raw has no QRAW header"
header=$(u 4 4)
[[ $(u 8 4) == 44100 && $(u 12 2) == 2 && $(u 14 2) == 16 ]] || fail "tone.raw header is not 44100 Hz, 2 channels, 16 bits"
[[ $(u 16 8) == $(($(stat -c %s "$raw") - header)) ]] || fail "tone.raw PCM byte count does not match the file"
[[ $(u 16 8) -ge 170000 ]] || fail "tone.raw holds less than about a second of 44100 Hz stereo"
[[ $(dd if="$raw" bs=1 skip=28 count=$(u 24 4) status=none) == "Example title" ]] || fail "tone.raw title is wrong"
echo "host_encoder: tone.raw header 44100 Hz, 2 channels, 16 bits, $(u 16 8) PCM bytes, title 'Example title'"
