/*
 * Prints the help texts: fixed usage lines, followed by option lists built from the option table.
 * PrintOptions goes through the sections in a set order, PrintSection picks the rows that belong
 * to the section and that the command takes, and PrintOption lays each out in two columns. A new
 * table row therefore shows up in the help without a change here, as long as its section is one
 * that PrintOptions prints.
 */
#include <cstdio>
#include <string>

#include "host/commands/commands.h"

void PrintUsage(FILE *stream)
{
    std::fputs("usage:\n"
               "  quarnel convert [options] INPUT OUTPUT       one file; OUTPUT - writes to standard output\n"
               "  quarnel convert [options] -o DIR INPUT...    files and folders into DIR, one output each\n"
               "  quarnel sync [options] SRC DST               keep DST a converted mirror of SRC: only what changed\n"
               "  quarnel info [--json] FILE...                container, codec, rate, channels, bits, length, tags\n"
               "  quarnel info --loudness [--album] [--json] FILE...\n"
               "                                               loudness (LUFS), range, true and sample peak;\n"
               "                                               --album: also of all the files together\n"
               "  quarnel formats [--json]                     the output formats this installation can write\n"
               "  quarnel register [MODULE] | quarnel unregister [MODULE]\n"
               "  quarnel help [convert|sync] | --help | --version\n"
               "\n",
               stream);
    // This is convert's list, so options for sync alone do not appear in the general usage;
    // PrintSyncHelp shows those.
    PrintConvertOptions(stream);
}

void PrintSyncHelp(FILE *stream)
{
    std::fputs("usage:\n"
               "  quarnel sync [options] SRC DST\n"
               "\n"
               "Converts every audio file below SRC into DST with the structure kept (or --name), and keeps\n"
               "DST in step: a later sync converts only what is new, what changed (size, time, then content)\n"
               "and what the settings made differently; --delete removes what an earlier sync made of files\n"
               "that are gone. A source already in the output format is copied byte for byte. What sync made\n"
               "is recorded in DST/.quarnel/sync.db; files it did not make are never replaced or removed.\n"
               "\n",
               stream);
    PrintOptions(stream, ECommand::Sync);
}

void PrintConvertHelp(FILE *stream)
{
    std::fputs("usage:\n"
               "  quarnel convert [options] INPUT OUTPUT\n"
               "  quarnel convert [options] -o DIR INPUT...\n"
               "\n"
               "INPUT - reads standard input; OUTPUT - writes standard output (not a terminal; give -f).\n"
               "A folder as INPUT is walked with the folders in it (links to folders are not followed);\n"
               "its audio files, recognised by their content, are converted into DIR with the same\n"
               "structure, DIR and its folders created; other files are skipped and listed at the end.\n"
               "Several folders keep their names (DIR/A/..., DIR/B/...); DIR inside an input is never walked.\n"
               "One file that fails never stops the others.\n"
               "\n",
               stream);
    PrintConvertOptions(stream);
}

namespace {

// Help text starts after 27 characters, which leaves 100 - 27 = 73 for it on each line.
constexpr size_t kHelpColumn = 27;
constexpr size_t kLineWidth = 100;

// "  -o, --output-dir DIR", "      --norm[=DB]"
std::string OptionColumn(const CConvertOptionRow &row, const COptionHelp &help)
{
    // Both beginnings are 8 characters long, so the long names line up whether or not there is a
    // short flag.
    std::string column = row.chShort != 0 ? std::string("  -") + row.chShort + ", --" : std::string("      --");
    column += row.pszLong;
    if (help.pszValue != nullptr) {
        // A value starting with a bracket is joined to the name, as in "--norm[=DB]"; others
        // follow after a space.
        column += (help.pszValue[0] == '[' ? "" : " ") + std::string(help.pszValue);
    }
    return column;
}

// The option's column, then its text wrapped at word boundaries into the help column.
void PrintOption(FILE *stream, const CConvertOptionRow &row, const COptionHelp &help)
{
    std::string line = OptionColumn(row, help);
    // At least two spaces must separate the option from its text. A column of 25 characters still
    // fits; from 26 on it gets a line of its own and the text starts on the next.
    if (line.size() + 2 > kHelpColumn) {
        std::fprintf(stream, "%s\n", line.c_str());
        line.clear();
    }
    const std::string text = help.text.Text();
    size_t at = 0;
    while (at < text.size()) {
        // On the first pass this pads the option's column; after a clear it makes the bare indent
        // of a continuation line.
        line.resize(kHelpColumn, ' ');
        size_t end = text.size();
        if (end - at > kLineWidth - kHelpColumn) {
            // The search starts at the character just past the 73 allowed, so a piece of exactly
            // 73 followed by a space is kept whole.
            end = text.rfind(' ', at + kLineWidth - kHelpColumn);
            // No space after at means that the word is wider than the column. It is then printed
            // whole, beyond the line width, up to the next space or the end of the text.
            end = end == std::string::npos || end <= at ? text.find(' ', at) : end;
            end = end == std::string::npos ? text.size() : end;
        }
        line += text.substr(at, end - at);
        std::fprintf(stream, "%s\n", line.c_str());
        line.clear();
        // Steps over the space at the break; after the last piece this lands past the end and
        // stops the loop.
        at = end + 1;
    }
}

bool CommandTakes(ECommand eCommand, const CConvertOptionRow &row)
{
    // For rows not shared by both, the two comparisons must agree: a sync-only row gives true for
    // sync and false for convert, a convert-only row the reverse.
    return row.eUse == EOptionUse::Both || (row.eUse == EOptionUse::SyncOnly) == (eCommand == ECommand::Sync);
}

void PrintSection(FILE *stream, EOptionSection eSection, ECommand eCommand)
{
    for (const CConvertOptionRow &row : ConvertOptionTable()) {
        if (!CommandTakes(eCommand, row)) {
            continue;
        }
        if (row.help.eSection == eSection) {
            PrintOption(stream, row, row.help);
        }
        // Tested separately from the main help, so one row can be printed in two sections, with a
        // different text in each.
        if (!row.embedderHelp.text.IsEmpty() && row.embedderHelp.eSection == eSection) {
            PrintOption(stream, row, row.embedderHelp);
        }
    }
}

} // namespace

void PrintConvertOptions(FILE *stream) { PrintOptions(stream, ECommand::Convert); }

void PrintOptions(FILE *stream, ECommand eCommand)
{
    const bool bSync = eCommand == ECommand::Sync;
    std::fputs(bSync ? "options of sync (those of convert that make the outputs, short flags combine: -qj8):\n"
                     : "options of convert (short flags combine: -qy):\n",
               stream);
    PrintSection(stream, EOptionSection::Main, eCommand);
    if (bSync) {
        std::fputs("\noptions of sync only:\n", stream);
        PrintSection(stream, EOptionSection::Sync, eCommand);
    }
    std::fputs("\noptions for embedders (settings of the converter's control interface, as a host sets them):\n",
               stream);
    PrintSection(stream, EOptionSection::Embedders, eCommand);
    std::fputs("\n"
               "exit code: 0 all conversions succeeded, 1 a file failed, 2 usage error (nothing run),\n"
               "128+N stopped by signal N (outputs completed are kept, partial ones removed)\n",
               stream);
}
