/*
 * Walks a fed block frame by frame, converting the samples and placing the channels in the codec's
 * order. SetFormat comes first; then each block needs Feed, Take calls until no whole frame is
 * left, and KeepRest. Both public Take templates pick the sample width and go through
 * TakeConverted to Take, which finishes a split frame from m_abCarry before it reads the block
 * itself.
 */
#include "codecs/common/pcm_unpacker.h"

#include <cstring>
#include <type_traits>

namespace {

constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;

inline int32_t Raw16(const uint8_t *pb) { return static_cast<int16_t>(static_cast<uint16_t>(pb[0] | (pb[1] << 8))); }

inline int32_t Raw24(const uint8_t *pb)
{
    // Building the sample in the top 3 bytes puts its sign in bit 31, and the shift back copies it
    // down: FF FF FF becomes 0xFFFFFF00, then -1.
    return static_cast<int32_t>(static_cast<uint32_t>(pb[0]) << 8 | static_cast<uint32_t>(pb[1]) << 16 |
                                static_cast<uint32_t>(pb[2]) << 24) >>
           8;
}

// One sample of kBytes bytes as T.
template <class T, uint32_t kBytes>
inline T Convert(const uint8_t *pb)
{
    const int32_t nRaw = kBytes == 3 ? Raw24(pb) : Raw16(pb);
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(nRaw) * (kBytes == 3 ? kScale24 : kScale16);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        // The shift is done unsigned so that negative samples are well defined; a 16-bit 1 becomes
        // 0x00010000, a 24-bit 1 becomes 0x00000100.
        return static_cast<int32_t>(static_cast<uint32_t>(nRaw) << (kBytes == 3 ? 8 : 16));
    } else {
        return static_cast<int16_t>(nRaw);
    }
}

} // namespace

// nChannels must be 1 to 8: m_acbOffsets has 8 entries, and the frame size is used as a divisor.
void CPcmUnpacker::SetFormat(uint32_t nBits, uint32_t nChannels, const uint8_t *pOrder)
{
    m_cbSample = nBits / 8;
    m_nChannels = nChannels;
    for (uint32_t c = 0; c < nChannels; ++c) {
        // Byte offsets within an input frame: at 24 bits the order {0, 2, 1} gives 0, 6, 3.
        m_acbOffsets[c] = (pOrder != nullptr ? pOrder[c] : c) * m_cbSample;
    }
    m_cbCarry = 0;
    m_nFramesTaken = 0;
}

void CPcmUnpacker::Feed(const uint8_t *pb, size_t cb)
{
    m_pbInput = pb;
    m_cbInput = cb;
}

// Stereo at 24 bits has frames of 6 bytes: with 4 kept, 2 more are taken from the block. A block
// too short for that is used up whole, and null tells Take to wait for the next one.
const uint8_t *CPcmUnpacker::CompleteCarry()
{
    const size_t cbNeeded = FrameBytes() - m_cbCarry;
    const size_t cbTaken = cbNeeded < m_cbInput ? cbNeeded : m_cbInput;
    std::memcpy(m_abCarry + m_cbCarry, m_pbInput, cbTaken);
    m_cbCarry += static_cast<uint32_t>(cbTaken);
    m_pbInput += cbTaken;
    m_cbInput -= cbTaken;
    if (m_cbCarry < FrameBytes()) {
        return nullptr;
    }
    // Only the count is reset; the returned bytes stay valid until something is next copied into
    // m_abCarry.
    m_cbCarry = 0;
    return m_abCarry;
}

template <class TPut>
uint32_t CPcmUnpacker::Take(uint32_t nMax, TPut put)
{
    uint32_t nDone = 0;
    if (m_cbCarry > 0 && nMax > 0) {
        const uint8_t *pbFrame = CompleteCarry();
        if (pbFrame == nullptr) {
            return 0;
        }
        put(nDone++, pbFrame);
    }
    const uint32_t cbFrame = FrameBytes();
    size_t nWhole = m_cbInput / cbFrame;
    // A frame completed from the carry already counts towards nMax.
    if (nWhole > nMax - nDone) {
        nWhole = nMax - nDone;
    }
    const uint8_t *pb = m_pbInput;
    for (size_t i = 0; i < nWhole; ++i, pb += cbFrame) {
        put(nDone++, pb);
    }
    m_pbInput = pb;
    m_cbInput -= nWhole * cbFrame;
    m_nFramesTaken += nDone;
    return nDone;
}

template <class T, uint32_t kBytes, class TStore>
uint32_t CPcmUnpacker::TakeConverted(uint32_t nMax, TStore store)
{
    const uint32_t nChannels = m_nChannels;
    const uint32_t *pOffsets = m_acbOffsets;
    return Take(nMax, [=](uint32_t i, const uint8_t *pb) {
        for (uint32_t c = 0; c < nChannels; ++c) {
            store(i, c, Convert<T, kBytes>(pb + pOffsets[c]));
        }
    });
}

void CPcmUnpacker::KeepRest()
{
    // Nothing is kept while a whole frame is still waiting, since m_abCarry has room for just one
    // frame of the largest size, 24 bytes.
    if (m_cbInput == 0 || m_cbCarry + m_cbInput >= FrameBytes()) {
        return;
    }
    std::memcpy(m_abCarry + m_cbCarry, m_pbInput, m_cbInput);
    m_cbCarry += static_cast<uint32_t>(m_cbInput);
    m_pbInput += m_cbInput;
    m_cbInput = 0;
}

template <class T>
uint32_t CPcmUnpacker::TakeInterleaved(T *pFrames, uint32_t nMax)
{
    const uint32_t nChannels = m_nChannels;
    const auto store = [=](uint32_t i, uint32_t c, T value) { pFrames[i * nChannels + c] = value; };
    return m_cbSample == 3 ? TakeConverted<T, 3>(nMax, store) : TakeConverted<T, 2>(nMax, store);
}

template <class T>
uint32_t CPcmUnpacker::TakePlanar(T *const *ppPlanes, uint32_t nMax)
{
    const auto store = [=](uint32_t i, uint32_t c, T value) { ppPlanes[c][i] = value; };
    return m_cbSample == 3 ? TakeConverted<T, 3>(nMax, store) : TakeConverted<T, 2>(nMax, store);
}

// The templates are defined in this source file, so other files can link only to the
// instantiations listed here; a new sample type needs its own line.
template uint32_t CPcmUnpacker::TakeInterleaved<float>(float *, uint32_t);
template uint32_t CPcmUnpacker::TakeInterleaved<int32_t>(int32_t *, uint32_t);
template uint32_t CPcmUnpacker::TakePlanar<float>(float *const *, uint32_t);
template uint32_t CPcmUnpacker::TakePlanar<int32_t>(int32_t *const *, uint32_t);
template uint32_t CPcmUnpacker::TakePlanar<int16_t>(int16_t *const *, uint32_t);
