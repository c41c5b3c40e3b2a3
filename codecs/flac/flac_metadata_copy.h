// CFlacMetadataCopy: the encoder's own copies of the caller's metadata blocks.
// libFLAC keeps pointers to the blocks until it finishes and fills the seek
// table template in place, so it is handed these copies, never the caller's.
#pragma once

#include <FLAC/format.h>

#include <vector>

class CFlacMetadataCopy {
public:
    CFlacMetadataCopy() = default;
    ~CFlacMetadataCopy();
    CFlacMetadataCopy(const CFlacMetadataCopy &) = delete;
    CFlacMetadataCopy &operator=(const CFlacMetadataCopy &) = delete;

    // False when a block is null or cannot be copied (out of memory).
    bool Copy(const std::vector<const FLAC__StreamMetadata *> &blocks);
    FLAC__StreamMetadata **Blocks() { return m_blocks.data(); }
    unsigned Count() const { return static_cast<unsigned>(m_blocks.size()); }
    // The SEEKTABLE block among them, or null.
    const FLAC__StreamMetadata *SeekTable() const;

private:
    std::vector<FLAC__StreamMetadata *> m_blocks;
};
