#include <cstdio>

#include "host/commands/commands.h"

void PrintUsage(FILE *stream)
{
    std::fputs(
        "usage:\n"
        "  quarnel convert [options] INPUT OUTPUT       one file; OUTPUT - writes to standard output\n"
        "  quarnel convert [options] -o DIR INPUT...    files and folders into DIR, one output each\n"
        "  quarnel info [--json] FILE...                container, codec, rate, channels, bits, length, tags\n"
        "  quarnel info --loudness [--album] [--json] FILE...\n"
        "                                               loudness (LUFS), range, true and sample peak;\n"
        "                                               --album: also of all the files together\n"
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
        "  -f, --format NAME|VALUE  wav, flac, mp3 (VBR), mp3cbr, ogg, opus, m4a, aac (see quarnel formats)\n"
        "                           or a 32-bit output format value; default: from OUTPUT's extension,\n"
        "                           with -o from INPUT's. ogg, opus, m4a and aac are 44100 Hz stereo\n"
        "  -r, --rate HZ            output rate, 44100, 44.1k or 48k (13 rates from 8000 to 192000 Hz);\n"
        "                           default: the input's, or the next of the 13 above it (47999 -> 48000);\n"
        "                           other input rates are resampled in quarnel (libsoxr, high quality)\n"
        "  -c, --channels N         output channels; default: the input's. 2 from mono doubles it; 1 from\n"
        "                           stereo averages; 3 to 8 channels fold down to 2 or 1 (centre and\n"
        "                           surrounds at -3 dB, LFE dropped). MP3: 1 or 2 channels, 8000 to 48000 Hz\n"
        "      --mix average|first  with fewer channels: mix (default) or keep the first ones\n"
        "  -b, --bits 16|24         sample width; default 16 for inputs of up to 16 bits, 24 otherwise\n"
        "      --no-dither          round to nearest instead of TPDF dither when samples are recomputed\n"
        "      --gain DB            gain in decibels, any output format; clipped samples are counted\n"
        "      --norm[=DB]          a first pass finds the peak; the gain puts it at DB (default -1 dBFS)\n"
        "      --quality N          MP3 VBR quality, 0 (best) to 9 (smallest); default 2\n"
        "      --bitrate BPS        bit rate (the lossy formats only; mp3cbr: default 192000)\n"
        "      --level 0-7          bit-rate level (the formats with levels only)\n"
        "      --file-id HEX40      file identifier (the formats that store one only)\n"
        "      --finish-mode 1|2    flag of the encoder's last call (the formats that take one only)\n"
        "      --tag KEY=VALUE      metadata (title, artist, album, albumartist, genre, date, comment,\n"
        "                           track, disc, composer); KEY= drops it; repeatable\n"
        "      --no-tags            do not carry the input's own metadata and cover over\n"
        "  -j, --jobs N             parallel conversions with several inputs; default: the number of cores\n"
        "  -y, --overwrite          replace an existing output (a link's target is replaced, the link kept)\n"
        "  -n, --skip-existing      leave outputs that exist alone and report them as skipped\n"
        "      --dry-run            print what would be converted (input -> output, format, rate,\n"
        "                           channels) and write nothing\n"
        "  -q, --quiet              print nothing but errors\n"
        "  -V, --verbose            print the converter settings used for each file\n"
        "      --progress           show progress also when stderr is not a terminal\n"
        "      --json               one JSON object per file on stdout (also for info)\n"
        "\n"
        "exit code: 0 all conversions succeeded, 1 a file failed, 2 usage error (nothing run),\n"
        "128+N stopped by signal N (outputs completed are kept, partial ones removed)\n",
        stream);
}
