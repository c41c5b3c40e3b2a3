/*
 * Encodes interleaved little-endian PCM to MP3 with LAME and writes it behind whatever the file
 * already holds. Write cuts the bytes into whole frames, EncodeFrames splits them into two channel
 * buffers for LAME, and WriteOut appends what LAME returns. The calls must come as Open, Write,
 * WriteLast, Complete, since the tag frame is only final after the flush. The first failure is
 * kept in m_failure and makes the later calls fail too.
 */
#include "host/encoders/mp3_core.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "host/io/file_io.h"
#include "host/options/mp3_bit_rates.h"

namespace {

// PCM frames per LAME call; the buffers are sized for it once.
constexpr int kChunkFrames = 4608;
// LAME's worst case for n frames: 1.25 n + 7200 bytes.
constexpr size_t kMp3BufferBytes = kChunkFrames + kChunkFrames / 4 + 7200;

// A little-endian sample of nBytes (2 or 3) at the full scale of a 32-bit int.
int FullScaleSample(const uint8_t *p, DWORD nBytes)
{
    // The sample fills the top bytes, so its sign bit lands in bit 31: the 16-bit bytes 34 12
    // become 0x12340000, the 24-bit bytes 56 34 12 become 0x12345600. The shifts are done unsigned
    // and the sign appears with the cast.
    const uint32_t value = nBytes == 2 ? (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 24)
                                       : (uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24);
    return static_cast<int>(value);
}

std::string WriteFailureText(int nErrno)
{
    return std::string("cannot write the MP3 stream: ") + std::strerror(nErrno);
}

} // namespace

CMp3Core::~CMp3Core()
{
    CloseFile();
    if (m_pLame != nullptr) {
        lame_close(m_pLame);
    }
}

bool CMp3Core::Fail(const std::string &text, int nErrno)
{
    // Only the first failure is stored, so a later "not open" cannot hide the cause. The result is
    // false so that callers can return the call directly.
    if (!m_failure.Failed()) {
        m_failure = {text, nErrno};
    }
    return false;
}

bool CMp3Core::Open(const std::string &path, const CEncoderSetup &setup)
{
    // The LAME handle lives until the destructor, so one core serves one file, even after Abandon.
    if (m_pLame != nullptr || m_failure.Failed()) {
        return Fail("the MP3 encoder was already opened");
    }
    m_shape = setup.shape;
    m_cbFrame = m_shape.BytesPerFrame();
    m_pLame = lame_init();
    if (m_pLame == nullptr) {
        return Fail("out of memory for LAME");
    }
    // LAME is configured first, so refused settings leave no new file behind.
    return ConfigureLame(setup) && OpenFile(path);
}

bool CMp3Core::ConfigureLame(const CEncoderSetup &setup)
{
    const int nRate = static_cast<int>(m_shape.nRate);
    lame_set_num_channels(m_pLame, static_cast<int>(m_shape.nChannels));
    lame_set_in_samplerate(m_pLame, nRate);
    // Equal rates in and out keep LAME from choosing a lower output rate and resampling.
    lame_set_out_samplerate(m_pLame, nRate);
    lame_set_mode(m_pLame, m_shape.nChannels == 1 ? MONO : JOINT_STEREO);
    lame_set_bWriteVbrTag(m_pLame, 1);
    // The converter's tag step writes the ID3v2 tag; LAME adds none of its own.
    lame_set_write_id3tag_automatic(m_pLame, 0);
    if (setup.pFormat->bitRates.eRule == EBitRates::Mp3Table) {
        lame_set_VBR(m_pLame, vbr_off);
        lame_set_brate(m_pLame, Mp3CbrKbps(setup.settings.nBitRate, m_shape.nRate));
    } else {
        lame_set_VBR(m_pLame, vbr_default);
        // LAME's VBR scale runs from 0, the best, to 9; a setting of 12 is taken as 9.
        lame_set_VBR_quality(m_pLame, static_cast<float>(std::clamp(setup.settings.nQuality, 0, 9)));
    }
    // The settings above take effect only with this call, so it has to follow all of them.
    if (lame_init_params(m_pLame) < 0) {
        return Fail("LAME refused the MP3 settings");
    }
    try {
        m_carry.resize(m_cbFrame);
        m_left.resize(kChunkFrames);
        m_right.resize(kChunkFrames);
        // 4608 + 1152 + 7200 = 12,960 bytes, enough for the worst case of one full chunk. The same
        // buffer later serves the flush and the tag frame.
        m_mp3.resize(kMp3BufferBytes);
    } catch (const std::bad_alloc &) {
        return Fail("out of memory for the MP3 encoder");
    }
    return true;
}

bool CMp3Core::OpenFile(const std::string &path)
{
    // The tags were written before this call: the audio goes after them.
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return Fail(std::string("cannot open the output: ") + std::strerror(errno), errno);
    }
    // The file was opened without truncation, and its present size becomes the start of the audio:
    // behind a 2,048-byte tag the offset is 2048.
    m_llAudioOffset = lseek(m_fd, 0, SEEK_END);
    if (m_llAudioOffset < 0) {
        // Saved first because closing the file may change errno.
        const int nErrno = errno;
        CloseFile();
        return Fail(WriteFailureText(nErrno), nErrno);
    }
    return true;
}

bool CMp3Core::Write(const uint8_t *pb, size_t cb)
{
    if (m_fd < 0 || m_failure.Failed()) {
        return Fail("the MP3 encoder is not open");
    }
    // Completes the frame split by the previous call. With 6-byte frames, calls of 10 and 8 bytes
    // encode one frame and carry 4 bytes, then take 2 bytes to finish the second frame and encode
    // the last 6 as the third.
    if (m_cbCarry > 0) {
        const size_t cbTake = std::min(m_cbFrame - m_cbCarry, cb);
        std::memcpy(m_carry.data() + m_cbCarry, pb, cbTake);
        m_cbCarry += cbTake;
        pb += cbTake;
        cb -= cbTake;
        if (m_cbCarry < m_cbFrame) {
            return true;
        }
        m_cbCarry = 0;
        if (!EncodeFrames(m_carry.data(), 1)) {
            return false;
        }
    }
    const size_t nFrames = cb / m_cbFrame;
    for (size_t nDone = 0; nDone < nFrames;) {
        // Keeps each call within the channel buffers: 10,000 frames go as 4608, 4608 and 784.
        const int nChunk = static_cast<int>(std::min<size_t>(nFrames - nDone, kChunkFrames));
        if (!EncodeFrames(pb + nDone * m_cbFrame, nChunk)) {
            return false;
        }
        nDone += static_cast<size_t>(nChunk);
    }
    // The rest is always shorter than one frame, so it fits m_carry.
    m_cbCarry = cb - nFrames * m_cbFrame;
    std::memcpy(m_carry.data(), pb + nFrames * m_cbFrame, m_cbCarry);
    return true;
}

bool CMp3Core::EncodeFrames(const uint8_t *pbFrames, int nFrames)
{
    const DWORD nBytes = m_shape.nBits / 8;
    const bool bStereo = m_shape.nChannels == 2;
    for (int i = 0; i < nFrames; ++i) {
        const uint8_t *pFrame = pbFrames + static_cast<size_t>(i) * m_cbFrame;
        m_left[static_cast<size_t>(i)] = FullScaleSample(pFrame, nBytes);
        // A mono frame has no second sample to read, so the right buffer is filled with zeros.
        m_right[static_cast<size_t>(i)] = bStereo ? FullScaleSample(pFrame + nBytes, nBytes) : 0;
    }
    const int cbEncoded = lame_encode_buffer_int(m_pLame, m_left.data(), m_right.data(), nFrames, m_mp3.data(),
                                                 static_cast<int>(m_mp3.size()));
    // Only a negative result is an error. LAME holds samples back, so 0 bytes is normal and
    // WriteOut accepts it.
    if (cbEncoded < 0) {
        return Fail("LAME failed to encode");
    }
    m_nFramesEncoded += static_cast<uint64_t>(nFrames);
    return WriteOut(cbEncoded);
}

bool CMp3Core::WriteOut(int cbEncoded)
{
    if (cbEncoded > 0 && !WriteAll(m_fd, m_mp3.data(), static_cast<size_t>(cbEncoded))) {
        return Fail(WriteFailureText(errno), errno);
    }
    return true;
}

bool CMp3Core::WriteLast()
{
    if (m_fd < 0 || m_failure.Failed()) {
        return Fail("the MP3 encoder is not open");
    }
    // Only whole frames are counted, so a stream of less than one frame counts as empty.
    if (m_nFramesEncoded == 0) {
        return Fail("an MP3 stream cannot be empty");
    }
    // Brings out the samples LAME still holds. The tag describes the whole stream, so this has to
    // come before it is fetched.
    const int cbEncoded = lame_encode_flush(m_pLame, m_mp3.data(), static_cast<int>(m_mp3.size()));
    return cbEncoded < 0 ? Fail("LAME failed to end the stream") : WriteOut(cbEncoded);
}

bool CMp3Core::WriteLameTag()
{
    const size_t cbTag = lame_get_lametag_frame(m_pLame, m_mp3.data(), m_mp3.size());
    // A size of 0 means LAME has no tag for this stream, which is no failure. A size above the
    // buffer's is the space LAME would need, with nothing usable written.
    if (cbTag == 0) {
        return true;
    }
    if (cbTag > m_mp3.size()) {
        return Fail("the LAME tag does not fit its buffer");
    }
    // Writes at the recorded offset, over the placeholder frame, and leaves any tag in front of it
    // untouched.
    const ssize_t cbDone = pwrite(m_fd, m_mp3.data(), cbTag, m_llAudioOffset);
    return cbDone == static_cast<ssize_t>(cbTag) ? true : Fail(WriteFailureText(errno), errno);
}

bool CMp3Core::Complete()
{
    // Whether WriteLast has run is not checked here; CHostEncoder ensures it by its Written state.
    if (m_fd < 0 || m_failure.Failed()) {
        return Fail("the MP3 encoder is not open");
    }
    const bool bTagged = WriteLameTag();
    // The file is closed even when the tag failed, but then the tag's failure is the one kept. The
    // descriptor becomes -1 first, so the destructor cannot close it again.
    if (close(std::exchange(m_fd, -1)) != 0 && bTagged) {
        return Fail(WriteFailureText(errno), errno);
    }
    return bTagged;
}

void CMp3Core::Abandon() { CloseFile(); }

void CMp3Core::CloseFile()
{
    if (m_fd >= 0) {
        close(std::exchange(m_fd, -1));
    }
}
