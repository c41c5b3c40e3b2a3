/*
 * Writes the PCM stream to a RIFF/WAVE file by appending samples at its end and settling the
 * header once the stream is complete. StartWriting runs the tag step, then opens the file; an
 * empty one gets a header at once, one with content keeps it. Sample bytes pass through
 * WriteSamples, which advances m_cbData, the later data chunk size, and m_llFilePos, the basis of
 * the size limit. FinishWriting appends the pending bytes first, then UpdateWaveHeader walks the
 * chunks and rewrites them in place, taking any extra room from a JUNK chunk.
 */
#include "writers/format_wav.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "pcm/pcm_le.h"
#include "writers/create_file_with_retry.h"

namespace {

constexpr UINT kPcmFormatBody = 16;
constexpr UINT kExtensibleFormatBody = 40;
constexpr UINT kChunkHeader = 8;
constexpr UINT kRiffHeader = 12;
constexpr WORD kWaveFormatPcm = 1;
constexpr WORD kWaveFormatExtensible = 0xFFFE;
constexpr BYTE kSubtypePcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr DWORD kChannelMasks[9] = QCONV_WAVE_CHANNEL_MASKS;

void PutU16(BYTE *pb, UINT nValue) { WriteLe(pb, static_cast<uint16_t>(nValue)); }
void PutU32(BYTE *pb, UINT nValue) { WriteLe(pb, static_cast<uint32_t>(nValue)); }
UINT GetU32(const BYTE *pb) { return ReadLe<uint32_t>(pb); }

BOOL HasId(const BYTE *pb, const char *pszId) { return std::memcmp(pb, pszId, 4) == 0; }

// Plain PCM covers up to 2 channels of up to 16 bits: 16-bit stereo stays plain, while 24-bit
// stereo or 16-bit sound with 3 channels becomes extensible.
BOOL IsExtensible(UINT nBits, UINT nChannels) { return nChannels > 2 || nBits > 16; }

// Counts above 8 would index past the nine masks, so they take entry 0.
DWORD ChannelMask(UINT nChannels) { return nChannels <= 8 ? kChannelMasks[nChannels] : kChannelMasks[0]; }

// A failed Win32 call as an HRESULT; never a success code, even when no error was recorded.
HRESULT LastErrorResult()
{
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    return FAILED(hr) ? hr : E_FAIL;
}

HRESULT SeekTo(HANDLE hFile, LONGLONG llPos)
{
    LARGE_INTEGER li;
    li.QuadPart = llPos;
    return SetFilePointerEx(hFile, li, nullptr, FILE_BEGIN) ? S_OK : LastErrorResult();
}

// A short read at the end of the file still succeeds, so callers compare *pcbRead with what they
// asked for.
HRESULT ReadAt(HANDLE hFile, LONGLONG llPos, BYTE *pb, DWORD cb, DWORD *pcbRead)
{
    *pcbRead = 0;
    const HRESULT hr = SeekTo(hFile, llPos);
    if (FAILED(hr)) {
        return hr;
    }
    return ReadFile(hFile, pb, cb, pcbRead, nullptr) ? S_OK : LastErrorResult();
}

HRESULT WriteAt(HANDLE hFile, LONGLONG llPos, const BYTE *pb, DWORD cb)
{
    const HRESULT hr = SeekTo(hFile, llPos);
    if (FAILED(hr)) {
        return hr;
    }
    DWORD cbWritten = 0;
    if (!WriteFile(hFile, pb, cb, &cbWritten, nullptr)) {
        return LastErrorResult();
    }
    // A short write is a failure here even though WriteFile succeeded, so callers need no count of
    // their own.
    return cbWritten == cb ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

struct ChunkHeader {
    BYTE abId[4];
    UINT cbSize;
};

// Reads the chunk header at llPos; S_FALSE when fewer than 8 bytes are left.
HRESULT ReadChunkHeader(HANDLE hFile, LONGLONG llPos, ChunkHeader *pHeader)
{
    BYTE ab[kChunkHeader];
    DWORD cbRead = 0;
    const HRESULT hr = ReadAt(hFile, llPos, ab, kChunkHeader, &cbRead);
    if (FAILED(hr)) {
        return hr;
    }
    if (cbRead < kChunkHeader) {
        return S_FALSE;
    }
    std::memcpy(pHeader->abId, ab, 4);
    pHeader->cbSize = GetU32(ab + 4);
    return S_OK;
}

HRESULT WriteChunkHeader(HANDLE hFile, LONGLONG llPos, const char *pszId, UINT cbSize)
{
    BYTE ab[kChunkHeader];
    std::memcpy(ab, pszId, 4);
    PutU32(ab + 4, cbSize);
    return WriteAt(hFile, llPos, ab, kChunkHeader);
}

// Moves the whole LIST chunk at llPos cbShift bytes further on.
HRESULT MoveListChunk(HANDLE hFile, LONGLONG llPos, UINT cbList, UINT cbShift)
{
    const size_t cbChunk = static_cast<size_t>(kChunkHeader) + cbList;
    BYTE *pbChunk = new (std::nothrow) BYTE[cbChunk];
    if (pbChunk == nullptr) {
        return E_OUTOFMEMORY;
    }
    DWORD cbRead = 0;
    // The chunk is read whole before it is written, because its old and new places overlap when it
    // is longer than the shift.
    HRESULT hr = ReadAt(hFile, llPos, pbChunk, static_cast<DWORD>(cbChunk), &cbRead);
    if (SUCCEEDED(hr)) {
        hr = cbRead == cbChunk ? WriteAt(hFile, llPos + cbShift, pbChunk, static_cast<DWORD>(cbChunk)) : E_UNEXPECTED;
    }
    delete[] pbChunk;
    return hr;
}

// Makes room for a 'fmt ' chunk that grows by cbGrowth bytes: the chunk after
// the old body must be JUNK, or LIST directly followed by JUNK; the LIST moves
// on and the JUNK shrinks so that its end stays where it was.
HRESULT TakeGrowthFromJunk(HANDLE hFile, LONGLONG llNext, LONGLONG llFileSize, UINT cbGrowth)
{
    // Example: a 'fmt ' chunk at offset 12 whose body grows from 16 to 40 bytes needs 24 more. A
    // JUNK chunk at 36 with 100 bytes becomes one at 60 with 76, and both end at 144.
    ChunkHeader next;
    HRESULT hr = ReadChunkHeader(hFile, llNext, &next);
    if (hr != S_OK) {
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    const BOOL bList = HasId(next.abId, "LIST");
    LONGLONG llJunk = llNext;
    ChunkHeader junk = next;
    if (bList) {
        llJunk = llNext + kChunkHeader + next.cbSize;
        hr = ReadChunkHeader(hFile, llJunk, &junk);
        if (hr != S_OK) {
            return FAILED(hr) ? hr : E_UNEXPECTED;
        }
    }
    // Checked before the first move, so a refusal leaves LIST and JUNK as they were. A JUNK body
    // of exactly cbGrowth bytes is enough and ends up as a bare header of size 0.
    if (!HasId(junk.abId, "JUNK") || junk.cbSize < cbGrowth || llJunk + kChunkHeader + junk.cbSize > llFileSize) {
        return E_UNEXPECTED;
    }
    if (bList) {
        hr = MoveListChunk(hFile, llNext, next.cbSize, cbGrowth);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return WriteChunkHeader(hFile, llJunk + cbGrowth, "JUNK", junk.cbSize - cbGrowth);
}

// Rewrites the 'fmt ' chunk at llPos for the output format; *pcbChunk receives its new length.
HRESULT RewriteFormatChunk(HANDLE hFile, LONGLONG llPos, UINT cbOldBody, LONGLONG llFileSize, UINT nRate, UINT nBits,
                           UINT nChannels, UINT *pcbChunk)
{
    BYTE abChunk[CFormatWAV::kMaxFormatChunkSize];
    const UINT cbChunk = CFormatWAV::BuildFormatChunk(nRate, nBits, nChannels, abChunk);
    const UINT cbNewBody = cbChunk - kChunkHeader;
    *pcbChunk = cbChunk;
    // A longer old body is refused, because a shorter chunk written over it would leave bytes
    // behind that the chunk walk would take for a header.
    if (cbOldBody > cbNewBody || llPos + kChunkHeader + cbOldBody > llFileSize) {
        return E_UNEXPECTED;
    }
    if (cbOldBody < cbNewBody) {
        const HRESULT hr =
            TakeGrowthFromJunk(hFile, llPos + kChunkHeader + cbOldBody, llFileSize, cbNewBody - cbOldBody);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Written only once the room exists; earlier, a grown chunk would overwrite the header of the
    // chunk after it.
    return WriteAt(hFile, llPos, abChunk, cbChunk);
}

HRESULT RewriteRiffHeader(HANDLE hFile, LONGLONG *pllFileSize)
{
    BYTE abRiff[kRiffHeader];
    DWORD cbRead = 0;
    HRESULT hr = ReadAt(hFile, 0, abRiff, kRiffHeader, &cbRead);
    if (FAILED(hr)) {
        return hr;
    }
    if (cbRead < kRiffHeader || !HasId(abRiff, "RIFF") || !HasId(abRiff + 8, "WAVE")) {
        return E_UNEXPECTED;
    }
    LARGE_INTEGER liSize;
    if (!GetFileSizeEx(hFile, &liSize)) {
        return LastErrorResult();
    }
    if (liSize.QuadPart > static_cast<LONGLONG>(CFormatWAV::kMaxFileSize)) {
        return E_INVALIDARG;
    }
    *pllFileSize = liSize.QuadPart;
    // The RIFF size leaves out its own 8 bytes of id and size: a file of 1044 bytes records 1036.
    // It comes from the present file length, so the samples must be in the file already.
    PutU32(abRiff + 4, static_cast<UINT>(liSize.QuadPart - 8));
    return WriteAt(hFile, 0, abRiff, kRiffHeader);
}

} // namespace

CFormatWAV::CFormatWAV() : m_hFile(INVALID_HANDLE_VALUE), m_cbData(0), m_llFilePos(kUnknownPosition) {}

CFormatWAV::~CFormatWAV() { CloseFile(); }

HRESULT CFormatWAV::StartWriting(CWriterContext *pContext)
{
    if (pContext == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = SetContext(pContext);
    if (FAILED(hr)) {
        return hr;
    }
    // A second start is refused while the file is open, so the samples in it keep their place and
    // count.
    if (m_hFile != INVALID_HANDLE_VALUE) {
        return E_FAIL;
    }
    // Tags go in before the file is opened, because the handle opened below shares reading only
    // and would shut out another writer. The result is not looked at, so a tag failure does not
    // stop the output.
    WriteTags(pContext->m_lTagValue, pContext->m_pTagProperties, QCONV_FORMAT_CODE_WAVE, pContext->m_bstrFileName);
    if (pContext->m_pTagProperties != nullptr) {
        pContext->m_pTagProperties->Close();
    }
    return OpenOutputFile();
}

HRESULT CFormatWAV::OpenOutputFile()
{
    if (m_pContext->m_bstrFileName == nullptr) {
        return E_FAIL;
    }
    m_hFile = CreateFileWithRetry(m_pContext->m_bstrFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        return E_FAIL;
    }
    LARGE_INTEGER liZero;
    liZero.QuadPart = 0;
    LARGE_INTEGER liEnd;
    m_llFilePos =
        SetFilePointerEx(m_hFile, liZero, &liEnd, FILE_END) ? static_cast<ULONGLONG>(liEnd.QuadPart) : kUnknownPosition;
    LARGE_INTEGER liSize;
    // A file that has content, such as what the tag step put there, keeps it; FinishWriting
    // adjusts its chunks later.
    if (!GetFileSizeEx(m_hFile, &liSize) || liSize.QuadPart != 0) {
        return S_OK;
    }
    return WriteHeader();
}

HRESULT CFormatWAV::WriteHeader()
{
    BYTE abHeader[kMaxHeaderSize];
    const CWriterContext &context = *m_pContext;
    const UINT cbHeader =
        BuildWaveHeader(context.m_nOutSampleRate, context.m_wBitsPerSample, context.m_nOutChannels, m_cbData, abHeader);
    DWORD cbWritten = 0;
    // The file was found empty with the pointer at its end, that is at offset 0:
    // the header goes there as it stands, with nothing to cut off.
    if (WriteFile(m_hFile, abHeader, cbHeader, &cbWritten, nullptr) && cbWritten == cbHeader) {
        m_llFilePos = cbHeader;
        return S_OK;
    }
    // With the handle gone, later calls of WriteBlock and FinishWriting fail at their first check.
    CloseFile();
    m_pContext->SetWriterStatus(QCONV_STATUS_FAILED);
    return E_FAIL;
}

HRESULT CFormatWAV::WriteBlock()
{
    if (m_pContext == nullptr || m_hFile == INVALID_HANDLE_VALUE) {
        return E_FAIL;
    }
    return WriteSamples(BlockData(), BlockSize());
}

HRESULT CFormatWAV::WriteSamples(const BYTE *pbData, UINT cbData)
{
    if (WouldPassLimit(cbData)) {
        m_pContext->SetWriterStatus(QCONV_STATUS_FAILED);
        return E_FAIL;
    }
    DWORD cbWritten = 0;
    const BOOL bWritten = WriteFile(m_hFile, pbData, cbData, &cbWritten, nullptr);
    // Counts what reached the file even when the write failed or fell short, so that the data size
    // recorded by FinishWriting matches the samples present.
    m_cbData += cbWritten;
    if (m_llFilePos != kUnknownPosition) {
        m_llFilePos += cbWritten;
    }
    AddSamplesWritten(cbWritten);
    if (!bWritten || cbWritten != cbData) {
        m_pContext->SetWriterStatus(QCONV_STATUS_FAILED);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CFormatWAV::WriteWholeBlocks(UINT cBlocks, const BYTE *pbData, UINT cbOffset)
{
    if (pbData == nullptr) {
        return E_POINTER;
    }
    if (m_pContext == nullptr || m_hFile == INVALID_HANDLE_VALUE) {
        return E_FAIL;
    }
    const UINT cbBlock = BlockSize();
    UINT cFitting = cBlocks;
    if (m_llFilePos != kUnknownPosition) {
        // Room is counted in whole blocks: with 10000 bytes left and blocks of 4096, 2 of 3 blocks
        // fit, so 8192 bytes go out in one write and the call then fails.
        const ULONGLONG cbRoom = m_llFilePos < kMaxFileSize ? kMaxFileSize - m_llFilePos : 0;
        cFitting = static_cast<UINT>(std::min<ULONGLONG>(cBlocks, cbRoom / cbBlock));
    }
    if (cFitting > 0) {
        const HRESULT hr = WriteSamples(pbData + cbOffset, cFitting * cbBlock);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (cFitting < cBlocks) {
        m_pContext->SetWriterStatus(QCONV_STATUS_FAILED);
        return E_FAIL;
    }
    return S_OK;
}

// TRUE when cbMore further bytes would take the file past what its header can describe.
BOOL CFormatWAV::WouldPassLimit(UINT cbMore) const
{
    // Reaching kMaxFileSize exactly is still allowed. With an unknown position there is nothing to
    // compare, so the answer is FALSE.
    return m_llFilePos != kUnknownPosition && m_llFilePos + cbMore > kMaxFileSize;
}

HRESULT CFormatWAV::FinishWriting(BOOL bComplete)
{
    if (m_pContext == nullptr || m_hFile == INVALID_HANDLE_VALUE) {
        return E_FAIL;
    }
    // An abandoned stream leaves the header as it stands and the file open; the destructor closes
    // it.
    if (!bComplete) {
        return S_OK;
    }
    // The pending bytes are written first; even when that fails the header is
    // rewritten, so that everything the file holds stays readable.
    const HRESULT hrPending = WriteSamples(BlockData(), PendingBytes());
    // The header helpers move the file pointer that WriteSamples appends at, so no samples may
    // follow this call.
    const HRESULT hrHeader = UpdateWaveHeader(m_hFile, m_pContext->m_nOutSampleRate, m_pContext->m_wBitsPerSample,
                                              m_pContext->m_nOutChannels, m_cbData);
    if (FAILED(hrHeader)) {
        m_pContext->SetWriterStatus(QCONV_STATUS_FAILED);
        return E_FAIL;
    }
    const BOOL bClosed = CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    if (!bClosed || FAILED(hrPending)) {
        return E_FAIL;
    }
    return S_OK;
}

void CFormatWAV::CloseFile()
{
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

// Returns the chunk length with its header, 24 bytes for plain PCM and 48 for extensible; pbChunk
// must have room for that.
UINT CFormatWAV::BuildFormatChunk(UINT nRate, UINT nBits, UINT nChannels, BYTE *pbChunk)
{
    const BOOL bExtensible = IsExtensible(nBits, nChannels);
    const UINT cbBody = bExtensible ? kExtensibleFormatBody : kPcmFormatBody;
    // Bytes per frame: 24 bits by 2 channels gives 6, so at 48000 Hz the byte rate below is
    // 288000.
    const UINT nBlockAlign = nBits * nChannels / 8;
    std::memcpy(pbChunk, "fmt ", 4);
    PutU32(pbChunk + 4, cbBody);
    BYTE *pbBody = pbChunk + kChunkHeader;
    PutU16(pbBody, bExtensible ? kWaveFormatExtensible : kWaveFormatPcm);
    PutU16(pbBody + 2, nChannels);
    PutU32(pbBody + 4, nRate);
    PutU32(pbBody + 8, nRate * nBlockAlign);
    PutU16(pbBody + 12, nBlockAlign);
    PutU16(pbBody + 14, nBits);
    if (bExtensible) {
        // The length of what follows this 2-byte field: 40 - 16 - 2 = 22.
        PutU16(pbBody + 16, kExtensibleFormatBody - kPcmFormatBody - 2);
        PutU16(pbBody + 18, nBits);
        PutU32(pbBody + 20, ChannelMask(nChannels));
        std::memcpy(pbBody + 24, kSubtypePcm, sizeof(kSubtypePcm));
    }
    return kChunkHeader + cbBody;
}

UINT CFormatWAV::BuildWaveHeader(UINT nRate, UINT nBits, UINT nChannels, UINT cbData, BYTE *pbHeader)
{
    // Built first because its length places the data header. Plain PCM gives 12 + 24 + 8 = 44
    // bytes and extensible 68; with no data yet the RIFF size is 36 or 60.
    const UINT cbFormatChunk = BuildFormatChunk(nRate, nBits, nChannels, pbHeader + kRiffHeader);
    const UINT cbHeader = kRiffHeader + cbFormatChunk + kChunkHeader;
    std::memcpy(pbHeader, "RIFF", 4);
    PutU32(pbHeader + 4, cbHeader - 8 + cbData);
    std::memcpy(pbHeader + 8, "WAVE", 4);
    std::memcpy(pbHeader + kRiffHeader + cbFormatChunk, "data", 4);
    PutU32(pbHeader + kRiffHeader + cbFormatChunk + 4, cbData);
    return cbHeader;
}

// Walks the chunks from offset 12 to the end of the file, rewriting 'fmt ' and data and stepping
// over the others. The data chunk must still have size 0, as WriteHeader leaves it when no samples
// have been counted.
HRESULT CFormatWAV::UpdateWaveHeader(HANDLE hFile, UINT nRate, UINT nBits, UINT nChannels, UINT cbData)
{
    if (cbData > kMaxFileSize) {
        return E_INVALIDARG;
    }
    LONGLONG llFileSize = 0;
    HRESULT hr = RewriteRiffHeader(hFile, &llFileSize);
    if (FAILED(hr)) {
        return hr;
    }
    LONGLONG llPos = kRiffHeader;
    while (llPos < llFileSize) {
        ChunkHeader chunk;
        hr = ReadChunkHeader(hFile, llPos, &chunk);
        if (hr != S_OK) {
            return hr;
        }
        if (HasId(chunk.abId, "fmt ")) {
            // A body shorter than PCM's cannot be rewritten into a usable format.
            if (chunk.cbSize < kPcmFormatBody) {
                return E_UNEXPECTED;
            }
            UINT cbChunk = 0;
            hr = RewriteFormatChunk(hFile, llPos, chunk.cbSize, llFileSize, nRate, nBits, nChannels, &cbChunk);
            if (FAILED(hr)) {
                return hr;
            }
            // Advances by the new length, since after a growth the next chunk begins that much
            // further on.
            llPos += cbChunk;
        } else if (HasId(chunk.abId, "data")) {
            // Only an empty data chunk, the one the samples were appended to, is ours to fill.
            if (chunk.cbSize != 0) {
                return E_UNEXPECTED;
            }
            hr = WriteChunkHeader(hFile, llPos, "data", cbData);
            if (FAILED(hr)) {
                return hr;
            }
            // Steps over cbData bytes, not the 0 read from the chunk, or the samples would be
            // parsed as chunk headers.
            llPos += static_cast<LONGLONG>(kChunkHeader) + cbData;
        } else {
            llPos += static_cast<LONGLONG>(kChunkHeader) + chunk.cbSize;
        }
    }
    return S_OK;
}
