/*
 * Adds metadata items to an already written MP4 file through TagLib and proves afterwards that
 * they arrived. The work runs on the caller's CEncodedOutput, wrapped in a COutputTagStream, in a
 * fixed order: save the items, ask the output about failed writes, walk the box sizes, then parse
 * the file afresh and compare each item. The first step that fails ends the sequence.
 */
#include "codecs/mp4/mp4_items.h"

#include <taglib/mp4file.h>

#include <cinttypes>
#include <cstdio>

#include "codecs/mp4/output_tag_stream.h"

namespace {

using CItems = std::vector<std::pair<std::string, std::string>>;

bool AddItems(COutputTagStream &stream, const CItems &items)
{
    // The false skips the audio properties, since just the tag is needed.
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) {
        return false;
    }
    for (const auto &[key, text] : items) {
        file.tag()->setItem(key, TagLib::MP4::Item(TagLib::StringList(TagLib::String(text, TagLib::String::UTF8))));
    }
    return file.save();
}

bool ItemsRead(COutputTagStream &stream, const CItems &items)
{
    const TagLib::MP4::File file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) {
        return false;
    }
    for (const auto &[key, text] : items) {
        if (!file.tag()->contains(key) ||
            file.tag()->item(key).toStringList() != TagLib::StringList(TagLib::String(text, TagLib::String::UTF8))) {
            return false;
        }
    }
    return true;
}

uint64_t BigEndian(const unsigned char *pb, int cb)
{
    uint64_t nValue = 0;
    for (int i = 0; i < cb; ++i) {
        nValue = nValue << 8 | pb[i];
    }
    return nValue;
}

// The top-level boxes end exactly at the end of the file: a write cut short
// leaves the last one longer than what is there.
bool BoxesFillTheFile(CEncodedOutput &output)
{
    int64_t llLength = 0;
    if (!output.Seek(0, SEEK_END, &llLength) || llLength <= 0) {
        return false;
    }
    int64_t llOffset = 0;
    while (llOffset < llLength) {
        unsigned char abHeader[16] = {};
        size_t cbRead = 0;
        if (!output.Seek(llOffset, SEEK_SET, nullptr) || !output.Read(abHeader, sizeof(abHeader), &cbRead) ||
            cbRead < 8) {
            return false;
        }
        uint64_t nSize = BigEndian(abHeader, 4);
        if (nSize == 1) {
            // Size 1 means that the real size follows as 64 bits; a header too short for it
            // becomes 0 and is refused below.
            nSize = cbRead == sizeof(abHeader) ? BigEndian(abHeader + 8, 8) : 0;
        } else if (nSize == 0) {
            nSize = static_cast<uint64_t>(llLength - llOffset);
        }
        // At least 8 bytes per box also guarantees that the loop advances.
        if (nSize < 8 || nSize > static_cast<uint64_t>(llLength - llOffset)) {
            return false;
        }
        llOffset += static_cast<int64_t>(nSize);
    }
    return llOffset == llLength;
}

} // namespace

std::string GaplessItemText(uint32_t nPriming, uint32_t nPadding, uint64_t nLength)
{
    char szText[128];
    // For example, 1024, 512 and 44100 give " 00000000 00000400 00000200 000000000000AC44".
    std::snprintf(szText, sizeof(szText), " 00000000 %08" PRIX32 " %08" PRIX32 " %016" PRIX64, nPriming, nPadding,
                  nLength);
    std::string text = szText;
    for (int i = 0; i < 8; ++i) {
        text += " 00000000";
    }
    return text;
}

bool StoreMp4Items(CEncodedOutput &output, const CItems &items)
{
    COutputTagStream stream(output);
    return AddItems(stream, items) && !output.WriteFailed() && BoxesFillTheFile(output) && ItemsRead(stream, items);
}
