// CFlacFrameIndex: what the joined frames tell the stream header, gathered
// as they are written in order: the smallest and largest frame, the samples,
// and the seek table template's points filled as libFLAC fills them (each
// point moves to the first sample of the frame holding it, with that frame's
// byte offset after the header and its sample count).
#pragma once

#include <FLAC/format.h>

#include <cstdint>

class CFlacFrameIndex {
public:
    CFlacFrameIndex() = default;
    ~CFlacFrameIndex();
    CFlacFrameIndex(const CFlacFrameIndex &) = delete;
    CFlacFrameIndex &operator=(const CFlacFrameIndex &) = delete;

    // Copies the template (a SEEKTABLE block, or null); false when out of memory.
    bool Start(const FLAC__StreamMetadata *pSeekTableTemplate);
    void Add(uint32_t nSamples, uint32_t cbFrame);

    uint32_t MinFrameSize() const { return m_nFrames == 0 ? 0 : m_cbMinFrame; }
    uint32_t MaxFrameSize() const { return m_cbMaxFrame; }
    uint64_t Samples() const { return m_nSamples; }
    // The filled seek table, in the order libFLAC writes it back; null without one.
    const FLAC__StreamMetadata_SeekTable *SeekTable();

private:
    void FillSeekPoints(uint32_t nSamples);

    FLAC__StreamMetadata *m_pSeekTable = nullptr;
    uint32_t m_nNextPoint = 0;
    uint64_t m_nFrames = 0;
    uint64_t m_nSamples = 0;
    uint64_t m_cbFrames = 0;
    uint32_t m_cbMinFrame = UINT32_MAX;
    uint32_t m_cbMaxFrame = 0;
};
