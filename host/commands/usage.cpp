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
        "  -f, --format NAME|VALUE  wav, flac, ogg, opus, m4a, aac (see quarnel formats) or a 32-bit output\n"
        "                           format value; default: from OUTPUT's extension, with -o from INPUT's\n"
        "  -r, --rate HZ            output rate (8000 to 192000 Hz, 13 rates); default: the input's\n"
        "  -c, --channels N         output channels; default: the input's (2 from mono, 1 keeps the first)\n"
        "  -b, --bits 16|24         sample width; default 16 for inputs of up to 16 bits, 24 otherwise\n"
        "      --gain DB            gain in decibels (WAV output)\n"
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
