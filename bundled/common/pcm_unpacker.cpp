/*
 * Converts fed PCM bytes to float frames. Feed only stores the pointer, so the block must stay
 * valid until its frames are taken and KeepRest has copied the tail. Both public Take methods
 * share the template Take, which first finishes a frame split between blocks and then converts
 * whole frames straight from the input.
 */
#include "bundled/common/pcm_unpacker.h"

#include <cstring>

namespace {

constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;

inline float Sample16(const BYTE *pb)
{
    // The bytes 00 80 form 0x8000, which is -32768 as a signed value and scales to -1.0; FF 7F
    // gives 32767/32768, just below 1.
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(pb[0] | (pb[1] << 8)))) * kScale16;
}

inline float Sample24(const BYTE *pb)
{
    // The sample is placed in the top 24 bits so that the shift back down copies its sign: FF FF
    // FF becomes 0xFFFFFF00 and then -1.
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(pb[0]) << 8 | static_cast<uint32_t>(pb[1]) << 16 |
                                           static_cast<uint32_t>(pb[2]) << 24) >> 8;
    return static_cast<float>(n) * kScale24;
}

} // namespace

void CPcmUnpacker::Feed(const BYTE *pb, size_t cb)
{
    m_pbInput = pb;
    m_cbInput = cb;
}

const BYTE *CPcmUnpacker::CompleteCarry()
{
    // With 24-bit samples a frame has 6 bytes; if 4 were carried, 2 are taken from the new block.
    // A block too short to finish the frame is used up here and null is returned.
    const size_t cbNeeded = FrameBytes() - m_cbCarry;
    const size_t cbTaken = cbNeeded < m_cbInput ? cbNeeded : m_cbInput;
    std::memcpy(m_abCarry + m_cbCarry, m_pbInput, cbTaken);
    m_cbCarry += static_cast<UINT>(cbTaken);
    m_pbInput += cbTaken;
    m_cbInput -= cbTaken;
    if (m_cbCarry < FrameBytes()) {
        return nullptr;
    }
    // Only the count is reset. The bytes stay in m_abCarry, so the returned pointer is good until
    // the next bytes are carried.
    m_cbCarry = 0;
    return m_abCarry;
}

template <class TPut> UINT CPcmUnpacker::Take(UINT nMax, TPut put)
{
    UINT nDone = 0;
    if (m_cbCarry > 0 && nMax > 0) {
        const BYTE *pbFrame = CompleteCarry();
        if (pbFrame == nullptr) {
            return 0;
        }
        put(nDone++, pbFrame);
    }
    const UINT cbFrame = FrameBytes();
    size_t nWhole = m_cbInput / cbFrame;
    if (nWhole > nMax - nDone) {
        nWhole = nMax - nDone;
    }
    const BYTE *pb = m_pbInput;
    for (size_t i = 0; i < nWhole; ++i, pb += cbFrame) {
        put(nDone++, pb);
    }
    m_pbInput = pb;
    m_cbInput -= nWhole * cbFrame;
    return nDone;
}

void CPcmUnpacker::KeepRest()
{
    // Keeping bytes only when they make less than a frame in total bounds the carry, at 5 bytes
    // for 24-bit samples, so it fits m_abCarry.
    if (m_cbInput == 0 || m_cbCarry + m_cbInput >= FrameBytes()) {
        return;
    }
    std::memcpy(m_abCarry + m_cbCarry, m_pbInput, m_cbInput);
    m_cbCarry += static_cast<UINT>(m_cbInput);
    m_pbInput += m_cbInput;
    m_cbInput = 0;
}

UINT CPcmUnpacker::TakePlanar(float *pLeft, float *pRight, UINT nMax)
{
    if (m_cbSample == 3) {
        return Take(nMax, [=](UINT i, const BYTE *pb) {
            pLeft[i] = Sample24(pb);
            pRight[i] = Sample24(pb + 3);
        });
    }
    return Take(nMax, [=](UINT i, const BYTE *pb) {
        pLeft[i] = Sample16(pb);
        pRight[i] = Sample16(pb + 2);
    });
}

UINT CPcmUnpacker::TakeInterleaved(float *pFrames, UINT nMax)
{
    if (m_cbSample == 3) {
        return Take(nMax, [=](UINT i, const BYTE *pb) {
            pFrames[2 * i] = Sample24(pb);
            pFrames[2 * i + 1] = Sample24(pb + 3);
        });
    }
    return Take(nMax, [=](UINT i, const BYTE *pb) {
        pFrames[2 * i] = Sample16(pb);
        pFrames[2 * i + 1] = Sample16(pb + 2);
    });
}
