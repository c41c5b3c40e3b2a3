/*
 * Clones metadata blocks into a list that owns them until the destructor, so this object must
 * outlive libFLAC's use of the pointers.
 */
#include "codecs/flac/flac_metadata_copy.h"

#include <FLAC/metadata.h>

CFlacMetadataCopy::~CFlacMetadataCopy()
{
    for (FLAC__StreamMetadata *pBlock : m_blocks) {
        FLAC__metadata_object_delete(pBlock);
    }
}

bool CFlacMetadataCopy::Copy(const std::vector<const FLAC__StreamMetadata *> &blocks)
{
    // Room is reserved first so that push_back cannot throw and leak a fresh clone.
    m_blocks.reserve(blocks.size());
    for (const FLAC__StreamMetadata *pBlock : blocks) {
        FLAC__StreamMetadata *pCopy = pBlock != nullptr ? FLAC__metadata_object_clone(pBlock) : nullptr;
        if (pCopy == nullptr) {
            // Earlier clones stay listed for the destructor.
            return false;
        }
        m_blocks.push_back(pCopy);
    }
    return true;
}

const FLAC__StreamMetadata *CFlacMetadataCopy::SeekTable() const
{
    for (const FLAC__StreamMetadata *pBlock : m_blocks) {
        if (pBlock->type == FLAC__METADATA_TYPE_SEEKTABLE) {
            return pBlock;
        }
    }
    return nullptr;
}
