/*
 * Takes the converter's PCM and writes it as MP3 through LAME, with the COM interface, the
 * encoding and the file in one object. The calls run InitEncoder, OpenFile, Write, WriteLast, End,
 * and the members mark how far they have come: m_pLame for initialised, m_fd for an open file,
 * m_bFlushed for a finished stream. Data passes through EncodeBytes, which restores whole frames,
 * then EncodeFrames and WriteOut. End goes back to the start of the audio to fill in LAME's tag
 * frame, but only for a stream that was flushed.
 */
#include "host/encoders/mp3_encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <quarnel/quarnelconv.h>
#include <qrt/strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "host/io/file_io.h"

namespace {

// PCM frames per LAME call; the buffers are sized for it once.
constexpr int kChunkFrames = 4608;
// LAME's worst case for n frames: 1.25 n + 7200 bytes.
constexpr size_t kMp3BufferBytes = kChunkFrames + kChunkFrames / 4 + 7200;

// A full disk gets a code of its own so that the caller can tell it from other write errors.
HRESULT LastErrorResult(int error)
{
    return error == ENOSPC ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

// A little-endian sample of nBytes (2 or 3) at the full scale of a 32-bit int.
int FullScaleSample(const BYTE *p, DWORD nBytes)
{
    // Scales by shifting, so both widths reach LAME at the same loudness: the 16-bit sample -1 (FF
    // FF) becomes 0xFFFF0000, which is -65536, and the 24-bit sample 1 (01 00 00) becomes 256.
    const uint32_t value = nBytes == 2 ? (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 24)
                                       : (uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24);
    return static_cast<int>(value);
}

} // namespace

CMp3Encoder *CMp3Encoder::Create(const CMp3Settings &settings, const COutputFormat &format, DWORD nBitRate,
                                 std::shared_ptr<CEncodedFrames> pFrames)
{
    return new (std::nothrow) CMp3Encoder(settings, format, nBitRate, std::move(pFrames));
}

// The frame size is fixed here for all later cutting: 2 channels of 24 bits give 2 * 3 = 6 bytes.
CMp3Encoder::CMp3Encoder(const CMp3Settings &settings, const COutputFormat &format, DWORD nBitRate,
                         std::shared_ptr<CEncodedFrames> pFrames)
    : m_settings(settings), m_format(format), m_nBitRate(nBitRate), m_pFrames(std::move(pFrames)),
      m_cbFrame(static_cast<size_t>(settings.nChannels) * (settings.nBits / 8))
{
}

// Reached without End, this closes the file without filling in the tag frame.
CMp3Encoder::~CMp3Encoder()
{
    CloseFile();
    if (m_pLame != nullptr) {
        lame_close(m_pLame);
    }
}

STDMETHODIMP CMp3Encoder::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IHostEncoder) {
        *ppv = static_cast<IHostEncoder *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMp3Encoder::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CMp3Encoder::Release()
{
    // The new count is held in a local, since the member is gone once the object deletes itself.
    const ULONG cRef = --m_cRef;
    if (cRef == 0) {
        delete this;
    }
    return cRef;
}

STDMETHODIMP CMp3Encoder::InitEncoder(DWORD)
{
    // A LAME handle means an earlier call got this far; it is not replaced, because only the
    // destructor frees it.
    if (m_pLame != nullptr) {
        return E_UNEXPECTED;
    }
    // Checked before LAME is created, so a refused shape leaves the object uninitialised and
    // OpenFile refuses it as well. FullScaleSample relies on the widths of 16 and 24 bits.
    const bool bShapeOk = m_format.channels.Allows(m_settings.nChannels) &&
                          (m_settings.nBits == 16 || m_settings.nBits == 24) && m_format.rates.Allows(m_settings.nRate);
    if (!bShapeOk) {
        return QCONV_E_FORMAT_NOT_SUPPORTED;
    }
    m_pLame = lame_init();
    if (m_pLame == nullptr) {
        return E_OUTOFMEMORY;
    }
    return ConfigureLame();
}

HRESULT CMp3Encoder::ConfigureLame()
{
    const int nRate = static_cast<int>(m_settings.nRate);
    lame_set_num_channels(m_pLame, static_cast<int>(m_settings.nChannels));
    lame_set_in_samplerate(m_pLame, nRate);
    // Setting the output rate explicitly stops LAME from picking another one and resampling.
    lame_set_out_samplerate(m_pLame, nRate);
    lame_set_mode(m_pLame, m_settings.nChannels == 1 ? MONO : JOINT_STEREO);
    lame_set_bWriteVbrTag(m_pLame, 1);
    // The converter's tag step writes the ID3v2 tag; LAME adds none of its own.
    lame_set_write_id3tag_automatic(m_pLame, 0);
    // The format's row decides the mode: a table of MPEG bit rates means a constant rate, anything
    // else a variable rate steered by the quality.
    if (m_format.bitRates.eRule == EBitRates::Mp3Table) {
        lame_set_VBR(m_pLame, vbr_off);
        lame_set_brate(m_pLame, Mp3CbrKbps(m_nBitRate, m_settings.nRate));
    } else {
        lame_set_VBR(m_pLame, vbr_default);
        lame_set_VBR_quality(m_pLame, static_cast<float>(std::clamp(m_settings.nQuality, 0, 9)));
    }
    // LAME checks the combination of all settings here and must do so before it is given samples.
    if (lame_init_params(m_pLame) < 0) {
        return E_INVALIDARG;
    }
    // The buffers get their final size here, so encoding needs no further allocation. The
    // exception is turned into an HRESULT because it must not cross the COM interface.
    try {
        m_carry.resize(m_cbFrame);
        m_left.resize(kChunkFrames);
        m_right.resize(kChunkFrames);
        m_mp3.resize(kMp3BufferBytes);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CMp3Encoder::Reserved4() { return E_NOTIMPL; }

STDMETHODIMP CMp3Encoder::OpenFile(BSTR bstrPath, const ENCODER_PARAMS *, DWORD, const TAG_PROPERTY *,
                                   DWORD *pdwResult1, DWORD *pdwResult2, BYTE **ppBlock)
{
    if (bstrPath == nullptr) {
        return E_POINTER;
    }
    // Needs InitEncoder first, and refuses a second file while one is open, whose descriptor would
    // otherwise be lost.
    if (m_pLame == nullptr || m_fd >= 0) {
        return E_UNEXPECTED;
    }
    std::string path;
    if (!qrt::Utf16ToUtf8(qrt::View(bstrPath), path)) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    }
    // The tags were written before this call: the audio goes after them.
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        // The open creates a missing file, so ENOENT points to a missing folder. Other errors are
        // reported as denied access.
        return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    }
    // The end of the existing content is where LAME's first frame will stand. End needs this
    // offset to write the tag frame over it.
    m_llAudioOffset = lseek(m_fd, 0, SEEK_END);
    if (m_llAudioOffset < 0) {
        CloseFile();
        return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    // The converter may pass null for these results; those it does ask for are cleared.
    for (DWORD *pdw : {pdwResult1, pdwResult2}) {
        if (pdw != nullptr) {
            *pdw = 0;
        }
    }
    if (ppBlock != nullptr) {
        *ppBlock = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CMp3Encoder::Write(DWORD cbData, const BYTE *pbData)
{
    // After the flush the stream is closed to further data, although the file stays open until
    // End.
    if (m_fd < 0 || m_bFlushed) {
        return E_UNEXPECTED;
    }
    if (pbData == nullptr && cbData != 0) {
        return E_POINTER;
    }
    return EncodeBytes(cbData, pbData);
}

STDMETHODIMP CMp3Encoder::WriteLast(DWORD cbData, const BYTE *pbData, DWORD)
{
    // The last block passes the same checks as the others, and a repeated WriteLast is refused
    // there because m_bFlushed is set.
    HRESULT hr = Write(cbData, pbData);
    if (FAILED(hr)) {
        return hr;
    }
    // Without a single whole frame there is nothing to make a stream of. m_bFlushed stays false,
    // so End will not report success either.
    if (m_nFramesEncoded == 0) {
        return E_FAIL;
    }
    // Must follow the last samples: it empties LAME's internal buffers and completes the figures
    // the tag frame holds.
    const int cbEncoded = lame_encode_flush(m_pLame, m_mp3.data(), static_cast<int>(m_mp3.size()));
    hr = cbEncoded < 0 ? E_FAIL : WriteOut(cbEncoded);
    // Set only when the flushed bytes are in the file too, since End takes it as leave to write
    // the tag.
    m_bFlushed = SUCCEEDED(hr);
    if (m_bFlushed && m_pFrames) {
        *m_pFrames += m_nFramesEncoded;
    }
    return hr;
}

// Blocks may end in the middle of a frame. With 4-byte frames, a call of 7 bytes encodes one frame
// and carries 3; a call of 5 then takes 1 byte to complete the second frame and encodes the
// remaining 4 as the third.
HRESULT CMp3Encoder::EncodeBytes(DWORD cbData, const BYTE *pbData)
{
    if (m_cbCarry > 0) {
        const size_t cbTake = std::min<size_t>(m_cbFrame - m_cbCarry, cbData);
        std::memcpy(m_carry.data() + m_cbCarry, pbData, cbTake);
        m_cbCarry += cbTake;
        pbData += cbTake;
        cbData -= static_cast<DWORD>(cbTake);
        // Even with this block the frame is not complete, so it waits for the next call.
        if (m_cbCarry < m_cbFrame) {
            return S_OK;
        }
        // Cleared before encoding, as the carried frame is used up; the end of the method sets the
        // new rest.
        m_cbCarry = 0;
        const HRESULT hr = EncodeFrames(m_carry.data(), 1);
        if (FAILED(hr)) {
            return hr;
        }
    }
    const size_t nFrames = cbData / m_cbFrame;
    for (size_t nDone = 0; nDone < nFrames;) {
        // No call exceeds what the channel and output buffers were sized for: 5,000 frames go as
        // 4608 and 392.
        const int nChunk = static_cast<int>(std::min<size_t>(nFrames - nDone, kChunkFrames));
        const HRESULT hr = EncodeFrames(pbData + nDone * m_cbFrame, nChunk);
        if (FAILED(hr)) {
            return hr;
        }
        nDone += static_cast<size_t>(nChunk);
    }
    // The remainder of the division is at most m_cbFrame - 1 bytes, so it fits the carry buffer.
    m_cbCarry = cbData - nFrames * m_cbFrame;
    std::memcpy(m_carry.data(), pbData + nFrames * m_cbFrame, m_cbCarry);
    return S_OK;
}

HRESULT CMp3Encoder::EncodeFrames(const BYTE *pbFrames, int nFrames)
{
    const DWORD nBytes = m_settings.nBits / 8;
    const bool bStereo = m_settings.nChannels == 2;
    for (int i = 0; i < nFrames; ++i) {
        const BYTE *pFrame = pbFrames + static_cast<size_t>(i) * m_cbFrame;
        m_left[static_cast<size_t>(i)] = FullScaleSample(pFrame, nBytes);
        // The right sample follows the left one directly in the frame. For mono nothing follows,
        // so zeros are stored instead of reading into the next frame.
        m_right[static_cast<size_t>(i)] = bStereo ? FullScaleSample(pFrame + nBytes, nBytes) : 0;
    }
    const int cbEncoded = lame_encode_buffer_int(m_pLame, m_left.data(), m_right.data(), nFrames, m_mp3.data(),
                                                 static_cast<int>(m_mp3.size()));
    // Negative values are LAME's error codes; 0 only means that it is still collecting samples.
    if (cbEncoded < 0) {
        return E_FAIL;
    }
    // Counts the frames handed to LAME, which WriteLast uses both to detect an empty stream and to
    // report the total.
    m_nFramesEncoded += static_cast<ULONGLONG>(nFrames);
    return WriteOut(cbEncoded);
}

HRESULT CMp3Encoder::WriteOut(int cbEncoded)
{
    if (cbEncoded > 0 && !WriteAll(m_fd, m_mp3.data(), static_cast<size_t>(cbEncoded))) {
        return LastErrorResult(errno);
    }
    return S_OK;
}

HRESULT CMp3Encoder::WriteLameTag()
{
    const size_t cbTag = lame_get_lametag_frame(m_pLame, m_mp3.data(), m_mp3.size());
    // With size 0 LAME has no tag to give and the file stands as it is. A size above the buffer's
    // means the frame was not delivered, so nothing may be written from the buffer.
    if (cbTag == 0 || cbTag > m_mp3.size()) {
        return cbTag == 0 ? S_OK : E_FAIL;
    }
    // Addresses the placeholder by its offset, so the file position at the end of the audio does
    // not matter.
    const ssize_t cbDone = pwrite(m_fd, m_mp3.data(), cbTag, m_llAudioOffset);
    return cbDone == static_cast<ssize_t>(cbTag) ? S_OK : LastErrorResult(errno);
}

STDMETHODIMP CMp3Encoder::End(HRESULT hrEnd)
{
    if (m_fd < 0) {
        return E_UNEXPECTED;
    }
    // Without completion the file is left as it is, for the host to remove.
    HRESULT hr = SUCCEEDED(hrEnd) && m_bFlushed ? WriteLameTag() : S_OK;
    // A success code without a completed WriteLast is an error of order. A failure code gives
    // S_OK, as the caller already knows that the conversion failed.
    if (SUCCEEDED(hrEnd) && !m_bFlushed) {
        hr = E_UNEXPECTED;
    }
    // Closes the file whatever happened before. An error from closing counts only when nothing
    // failed earlier, because it can mean that written data was lost.
    if (close(std::exchange(m_fd, -1)) != 0 && SUCCEEDED(hr)) {
        hr = LastErrorResult(errno);
    }
    return hr;
}

// Serves the paths that give the file up, so the result of closing is not looked at. The
// descriptor is reset in the same step, which makes a repeated call harmless.
void CMp3Encoder::CloseFile()
{
    if (m_fd >= 0) {
        close(std::exchange(m_fd, -1));
    }
}
