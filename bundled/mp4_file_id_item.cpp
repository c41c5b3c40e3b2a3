/*
 * Stores the identifier as an MP4 metadata item through TagLib and reports success only if it can
 * be read back. The reading uses a second File object, so it sees what was saved and not the tag
 * held in memory.
 */
#include "bundled/mp4_file_id_item.h"

#include <taglib/mp4file.h>

namespace {

bool AddItem(const std::string &path, const std::string &fileIdText)
{
    // The false leaves out the audio properties, which are not used here.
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

} // namespace

HRESULT StoreMp4FileId(const std::string &path, const std::string &fileIdText)
{
    return AddItem(path, fileIdText) && ItemReads(path, fileIdText) ? S_OK : E_FAIL;
}
