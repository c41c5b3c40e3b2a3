#include <cstdio>

#include "host/commands/commands.h"

void PrintUsage(FILE *stream)
{
    std::fputs(
        "usage:\n"
        "  quarnel convert [options] INPUT OUTPUT\n"
        "  quarnel convert [options] -o DIR INPUT...   several inputs into DIR, one output each\n"
        "  quarnel formats                              the output formats this installation can write\n"
        "  quarnel register [MODULE] | quarnel unregister [MODULE]\n"
        "  quarnel --help | --version\n"
        "\n"
        "options of convert:\n"
        "  -f, --format NAME|VALUE  wav (0x10020001), flac (0x100C001D) or a 32-bit output format value;\n"
        "                           default: from OUTPUT's extension (.wav, .flac), with -o from INPUT's\n"
        "  -r, --rate HZ            output rate, 44100, 44.1k or 48k (13 rates from 8000 to 192000 Hz);\n"
        "                           default: the input's, or the next of the 13 above it (47999 -> 48000);\n"
        "                           other input rates are resampled in quarnel (libsoxr, high quality)\n"
        "  -c, --channels N         output channels; default: the input's. 2 from mono doubles it; 1 from\n"
        "                           stereo averages; 3 to 8 channels fold down to 2 or 1 (centre and\n"
        "                           surrounds at -3 dB, LFE dropped)\n"
        "      --mix average|first  with fewer channels: mix (default) or keep the first ones\n"
        "  -b, --bits 16|24         sample width; default 16 for inputs of up to 16 bits, 24 otherwise\n"
        "      --no-dither          round to nearest instead of TPDF dither when samples are recomputed\n"
        "      --gain DB            gain in decibels, any output format; clipped samples are counted\n"
        "      --norm[=DB]          a first pass finds the peak; the gain puts it at DB (default -1 dBFS)\n"
        "      --bitrate BPS, --level N, --file-id HEX40, --finish-mode 1|2\n"
        "                           encoder settings handed to the converter as given\n"
        "      --tag KEY=VALUE      metadata (title, artist, album, genre, date, comment, track); repeatable\n"
        "      --no-tags            do not carry the input's own metadata over\n"
        "  -j, --jobs N             parallel conversions with several inputs; default: the number of cores\n"
        "  -q, --quiet              print nothing but errors\n"
        "      --progress           show progress also when stderr is not a terminal\n"
        "      --json               one JSON object per file on stdout\n"
        "  -y, --overwrite          replace an existing OUTPUT\n"
        "\n"
        "exit code: 0 all conversions succeeded, 1 a conversion failed, 2 usage error\n",
        stream);
}
