/*
 * Adds the identifier to a finished MP4 file through TagLib and then verifies the result on disk.
 * The three steps run in order and stop at the first failure: save the item, walk the top-level
 * boxes, and read the item back through a newly opened file.
 */
#include "bundled/mp4/mp4_file_id_item.h"

#include <taglib/mp4file.h>

#include <cstdint>
#include <fstream>

namespace {

bool AddItem(const std::string &path, const std::string &fileIdText)
{
    // The false skips reading the audio properties, which the tag does not need.
    TagLib::MP4::File file(path.c_str(), false);
    if (!file.isValid() || file.readOnly() || file.tag() == nullptr) {
        return false;
    }
    file.tag()->setItem(kMp4FileIdItem, TagLib::MP4::Item(TagLib::StringList(fileIdText)));
    return file.save();
}

bool ItemReads(const std::string &path, const std::string &fileIdText)
{
    const TagLib::MP4::File file(path.c_str(), false);
    if (!file.isValid() || file.tag() == nullptr || !file.tag()->contains(kMp4FileIdItem)) {
        return false;
    }
    return file.tag()->item(kMp4FileIdItem).toStringList() == TagLib::StringList(fileIdText);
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
bool BoxesFillTheFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff llLength = file.tellg();
    std::streamoff llOffset = 0;
    while (file && llOffset < llLength) {
        unsigned char abHeader[16] = {};
        file.seekg(llOffset);
        file.read(reinterpret_cast<char *>(abHeader), sizeof(abHeader));
        uint64_t nSize = BigEndian(abHeader, 4);
        // A size of 1 means the real size follows the box type as 64 bits; 0 means the box runs to
        // the end of the file.
        if (nSize == 1) {
            nSize = BigEndian(abHeader + 8, 8);
        } else if (nSize == 0) {
            nSize = static_cast<uint64_t>(llLength - llOffset);
        }
        // A box has at least its 8-byte header, which also keeps the walk moving. In a file of
        // 1000 bytes, a box at 900 that claims 200 fails, as only 100 remain.
        if (nSize < 8 || nSize > static_cast<uint64_t>(llLength - llOffset)) {
            return false;
        }
        // Reading 16 bytes runs past the end when the last box is shorter, and the stream would
        // then refuse further use.
        file.clear();
        llOffset += static_cast<std::streamoff>(nSize);
    }
    return file.good() && llOffset == llLength && llLength > 0;
}

} // namespace

HRESULT StoreMp4FileId(const std::string &path, const std::string &fileIdText)
{
    return AddItem(path, fileIdText) && BoxesFillTheFile(path) && ItemReads(path, fileIdText) ? S_OK : E_FAIL;
}
