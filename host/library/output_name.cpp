/*
 * Makes room for the extension before adding it: with ".flac" a name of 300 bytes is cut to at
 * most 250.
 */
#include "host/library/output_name.h"

#include "host/library/portable_name.h"

std::string_view CutAtCharacter(std::string_view text, size_t nMaxBytes)
{
    if (text.size() <= nMaxBytes) {
        return text;
    }
    size_t nCut = nMaxBytes;
    // text[nCut] is the first byte dropped. While it continues a character, the cut moves back to
    // that character's start.
    while (nCut > 0 && IsUtf8ContinuationByte(text[nCut])) {
        --nCut;
    }
    return text.substr(0, nCut);
}

std::string FinishOutputName(std::string_view name, std::string_view extension, bool bPortable)
{
    const size_t nRoom = extension.size() < kMaxNameBytes ? kMaxNameBytes - extension.size() : 0;
    std::string finished = std::string(CutAtCharacter(name, nRoom)) + std::string(extension);
    finished.erase(0, finished.find_first_not_of('.'));
    if (bPortable) {
        finished = PortableName(finished);
    }
    return finished.empty() ? "_" : finished;
}
