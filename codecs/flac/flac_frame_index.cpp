/*
 * Keeps running totals of the frames added and fills a private clone of the seek table from them,
 * each frame claiming the points that fall inside it.
 */
#include "codecs/flac/flac_frame_index.h"

#include <FLAC/metadata.h>

#include <algorithm>

CFlacFrameIndex::~CFlacFrameIndex()
{
    if (m_pSeekTable != nullptr) {
        FLAC__metadata_object_delete(m_pSeekTable);
    }
}

bool CFlacFrameIndex::Start(const FLAC__StreamMetadata *pSeekTableTemplate)
{
    if (pSeekTableTemplate == nullptr) {
        return true;
    }
    m_pSeekTable = FLAC__metadata_object_clone(pSeekTableTemplate);
    return m_pSeekTable != nullptr;
}

void CFlacFrameIndex::Add(uint32_t nSamples, uint32_t cbFrame)
{
    // Must come before the totals move: m_nSamples and m_cbFrames still give this frame's first
    // sample and byte offset.
    FillSeekPoints(nSamples);
    ++m_nFrames;
    m_nSamples += nSamples;
    m_cbFrames += cbFrame;
    m_cbMinFrame = std::min(m_cbMinFrame, cbFrame);
    m_cbMaxFrame = std::max(m_cbMaxFrame, cbFrame);
}

// Points are in ascending order, placeholders last; the walk goes on after a
// point is filled, since several points can fall into one frame.
void CFlacFrameIndex::FillSeekPoints(uint32_t nSamples)
{
    if (m_pSeekTable == nullptr) {
        return;
    }
    FLAC__StreamMetadata_SeekTable &table = m_pSeekTable->data.seek_table;
    const uint64_t nFirst = m_nSamples;
    // Inclusive: 4096 samples after 8192 span 8192 to 12287, so a point at 10000 moves to 8192 and
    // one at 12288 waits for the next frame.
    const uint64_t nLast = m_nSamples + nSamples - 1;
    for (; m_nNextPoint < table.num_points; ++m_nNextPoint) {
        FLAC__StreamMetadata_SeekPoint &point = table.points[m_nNextPoint];
        if (point.sample_number > nLast) {
            break;
        }
        if (point.sample_number >= nFirst) {
            point.sample_number = nFirst;
            point.stream_offset = m_cbFrames;
            point.frame_samples = nSamples;
        }
    }
}

const FLAC__StreamMetadata_SeekTable *CFlacFrameIndex::SeekTable()
{
    if (m_pSeekTable == nullptr) {
        return nullptr;
    }
    // Points that fell into one frame are now duplicates; the sort keeps one and turns the others
    // into placeholders at the end.
    FLAC__format_seektable_sort(&m_pSeekTable->data.seek_table);
    return &m_pSeekTable->data.seek_table;
}
