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
        "  -o, --output-dir DIR     write one output per input file into DIR (created when missing)\n"
        "  -f, --format NAME        wav, flac, mp3 (VBR), mp3cbr, ogg, opus, m4a, aac (see quarnel formats);\n"
        "                           default: from OUTPUT's extension, with -o from INPUT's; a NAME that\n"
        "                           contradicts OUTPUT's extension is refused. ogg, opus, m4a and aac\n"
        "                           are 44100 Hz stereo\n"
        "  -r, --rate HZ            output rate, 44100, 44.1k or 48k (13 rates from 8000 to 192000 Hz);\n"
        "                           default: the input's, or the next of the 13 above it (47999 -> 48000);\n"
        "                           other input rates are resampled in quarnel (libsoxr, high quality)\n"
        "  -c, --channels N         output channels; default: the input's. 2 from mono doubles it; 1 from\n"
        "                           stereo averages; 3 to 8 channels fold down to 2 or 1 (centre and\n"
        "                           surrounds at -3 dB, LFE dropped). MP3: 1 or 2 channels, 8000 to 48000 Hz\n"
        "      --mix average|first  with fewer channels: mix (default) or keep the first ones\n"
        "  -b, --bits 16|24         sample width; default 24 for float inputs and inputs of more than\n"
        "                           16 bits, 16 otherwise (lossy inputs included)\n"
        "      --no-dither          round to nearest instead of TPDF dither when samples are recomputed\n"
        "      --gain DB            gain in decibels, any output format; clipped samples are counted\n"
        "      --norm[=DB]          a first pass finds the peak; the gain puts it at DB (default -1 dBFS)\n"
        "      --quality N          mp3: VBR quality 0 (best) to 9 (smallest), default 2;\n"
        "                           ogg: -1 to 10 (best), as oggenc -q, on the encoder's levels:\n"
        "                           -1..0 level 0, 1..3 levels 1..3, 4..5 level 4, 6 level 5,\n"
        "                           7..8 level 6, 9..10 level 7 (the default is level 4)\n"
        "      --bitrate RATE       bit rate in kbit/s with a k (128k) or in bit/s (128000); the lossy\n"
        "                           formats only: ogg 32k-500k, opus 6k-510k, m4a and aac 32k-512k,\n"
        "                           mp3cbr 8k-320k by rate, default 192k. With -o DIR a file whose rate\n"
        "                           has no such MP3 bit rate gets the nearest, with a warning\n"
        "      --level 0-7          ogg's bit-rate level, default 4; give one of --quality, --level and\n"
        "                           --bitrate\n"
        "      --tag KEY=VALUE      metadata (title, artist, album, albumartist, genre, date, comment,\n"
        "                           track, disc, composer); KEY= drops it; repeatable\n"
        "      --no-tags            do not carry the input's own metadata and cover over\n"
        "      --salvage            convert a damaged input as far as it decodes, with a warning\n"
        "      --max-input-size SIZE\n"
        "                           the most copied of a pipe or device that is not streamed\n"
        "                           (WAVE, RF64, AIFF and AU are); 512M, 8G; default 4G\n"
        "  -j, --jobs N             parallel conversions with several inputs; default: the number of cores\n"
        "  -y, --overwrite          replace an existing output (a link's target is replaced, the link kept);\n"
        "                           a file holding another format only when its extension is that of\n"
        "                           the format written\n"
        "  -n, --skip-existing      leave outputs that exist alone and report them as skipped\n"
        "      --fsync              flush each output to the disk before it is moved into place, so\n"
        "                           that a power loss leaves the old file or the new one (slower)\n"
        "      --dry-run            print what would be converted (input -> output, format, rate,\n"
        "                           channels) and write nothing\n"
        "  -q, --quiet              print nothing but errors\n"
        "  -V, --verbose            print the converter settings used for each file and the\n"
        "                           decoding libraries' messages about the input\n"
        "      --progress           show progress also when stderr is not a terminal\n"
        "      --json               one JSON object per file on stdout (also for info)\n"
        "\n"
        "options for embedders (settings of the converter's control interface, as a host sets them):\n"
        "  -f, --format VALUE       a 32-bit output format value, 0x10020001 or 268566529; with -o DIR\n"
        "                           only the values quarnel formats lists\n"
        "      --file-id HEX40      file identifier (the formats that store one only)\n"
        "      --finish-mode 1|2    flag of the encoder's last call (the formats that take one only)\n"
        "\n"
        "exit code: 0 all conversions succeeded, 1 a file failed, 2 usage error (nothing run),\n"
        "128+N stopped by signal N (outputs completed are kept, partial ones removed)\n",
        stream);
}
