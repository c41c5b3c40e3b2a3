#include <cstdio>

#include "host/commands/commands.h"

void PrintUsage(FILE *stream)
{
    std::fputs(
        "usage:\n"
        "  quarnel convert [options] INPUT OUTPUT       one file; OUTPUT - writes to standard output\n"
        "  quarnel convert [options] -o DIR INPUT...    files and folders into DIR, one output each\n"
        "  quarnel formats [--json]                     the output formats this installation can write\n"
        "  quarnel register [MODULE] | quarnel unregister [MODULE]\n"
        "  quarnel help [convert] | --help | --version\n"
        "\n",
        stream);
    PrintConvertOptions(stream);
}

void PrintConvertHelp(FILE *stream)
{
    std::fputs(
        "usage:\n"
        "  quarnel convert [options] INPUT OUTPUT\n"
        "  quarnel convert [options] -o DIR INPUT...\n"
        "\n"
        "INPUT - reads standard input; OUTPUT - writes standard output (not a terminal; give -f).\n"
        "A folder as INPUT is walked with the folders in it (links to folders are not followed);\n"
        "its audio files, recognised by their content, are converted into DIR with the same\n"
        "structure, DIR and its folders created; other files are skipped and listed at the end.\n"
        "One file that fails never stops the others.\n"
        "\n",
        stream);
    PrintConvertOptions(stream);
}

void PrintConvertOptions(FILE *stream)
{
    std::fputs(
        "options of convert (short flags combine: -qy):\n"
        "  -o, --output-dir DIR     write one output per input file into DIR\n"
        "  -f, --format NAME|VALUE  a name from quarnel formats or a 32-bit output format value;\n"
        "                           default: from OUTPUT's extension, with -o from INPUT's\n"
        "  -r, --rate HZ            output rate (8000 to 192000 Hz, 13 rates); default: the input's\n"
        "  -c, --channels N         output channels; default: the input's (2 from mono, 1 keeps the first)\n"
        "  -b, --bits 16|24         sample width; default 16 for inputs of up to 16 bits, 24 otherwise\n"
        "      --gain DB            gain in decibels (wav output only)\n"
        "      --bitrate BPS        bit rate (the lossy formats only)\n"
        "      --level 0-7          bit-rate level (the formats with levels only)\n"
        "      --file-id HEX40      file identifier (the formats that store one only)\n"
        "      --finish-mode 1|2    flag of the encoder's last call (the formats that take one only)\n"
        "      --tag KEY=VALUE      metadata (title, artist, album, genre, date, comment, track); repeatable\n"
        "      --no-tags            do not carry the input's own metadata over\n"
        "  -j, --jobs N             parallel conversions with several inputs; default: the number of cores\n"
        "  -y, --overwrite          replace an existing output (a link's target is replaced, the link kept)\n"
        "  -n, --skip-existing      leave outputs that exist alone and report them as skipped\n"
        "      --dry-run            print what would be converted (input -> output, format, rate,\n"
        "                           channels) and write nothing\n"
        "  -q, --quiet              print nothing but errors\n"
        "  -V, --verbose            print the converter settings used for each file\n"
        "      --progress           show progress also when stderr is not a terminal\n"
        "      --json               one JSON object per file on stdout\n"
        "\n"
        "exit code: 0 all conversions succeeded, 1 a file failed, 2 usage error (nothing run),\n"
        "128+N stopped by signal N (outputs completed are kept, partial ones removed)\n",
        stream);
}
