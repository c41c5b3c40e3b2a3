// CFormatWAV: writes the PCM stream unchanged as a RIFF/WAVE file. It writes
// a provisional header (or appends to the skeleton that the tag step left),
// appends whole blocks, and at the end rewrites the header with the true sizes.
#pragma once

#include <qrt/win32.h>

#include "writers/encoder_base.h"

class CFormatWAV : public CEncoderBase {
public:
    CFormatWAV();
    ~CFormatWAV() override;

    HRESULT StartWriting(CWriterContext *pContext) override;
    HRESULT FinishWriting(BOOL bComplete) override;
    HRESULT WriteBlock() override;
    // The run of whole blocks in one write, straight from the piece: the blocks
    // that fit under the size limit, then the refusal of the first that does not.
    HRESULT WriteWholeBlocks(UINT cBlocks, const BYTE *pbData, UINT cbOffset) override;

    // Largest WAVE file (and data size) the header can describe.
    static constexpr ULONGLONG kMaxFileSize = 0xFFFFFFD3u;
    // Largest header the writer builds (extensible shape).
    static constexpr UINT kMaxHeaderSize = 68;
    static constexpr UINT kMaxFormatChunkSize = 48;

    // Fills a 'fmt ' chunk (id, size, 16- or 40-byte body) into pbChunk; returns its length.
    static UINT BuildFormatChunk(UINT nRate, UINT nBits, UINT nChannels, BYTE *pbChunk);
    // Fills the 44- or 68-byte header into pbHeader; returns its length.
    static UINT BuildWaveHeader(UINT nRate, UINT nBits, UINT nChannels, UINT cbData, BYTE *pbHeader);
    // Rewrites the RIFF size, the 'fmt ' chunk and the empty 'data' chunk of an open file.
    static HRESULT UpdateWaveHeader(HANDLE hFile, UINT nRate, UINT nBits, UINT nChannels, UINT cbData);

    HANDLE m_hFile;
    UINT m_cbData;

    // Where the next bytes go, kept here rather than asked of the file for
    // every block; kUnknownPosition when the file could not tell its end.
    static constexpr ULONGLONG kUnknownPosition = ~0ull;
    ULONGLONG m_llFilePos;

private:
    HRESULT OpenOutputFile();
    HRESULT WriteHeader();
    // Appends sample bytes and counts what was written; refuses bytes past the size limit.
    HRESULT WriteSamples(const BYTE *pbData, UINT cbData);
    BOOL WouldPassLimit(UINT cbMore) const;
    void CloseFile();
};
