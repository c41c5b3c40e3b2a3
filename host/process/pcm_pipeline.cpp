/*
 * Pulls frames from the reader and delivers them as packed PCM, along one of two paths that
 * Initialize picks once. The moving path copies or shifts integers. The processing path mixes a
 * block to float, resamples it if needed, and keeps the result pending while Quantise takes as
 * much as each Read asks for. Both paths read through ReadFromReader, which counts frames, handles
 * read errors and checks the end of the input. Initialize must return true before Read is called.
 */
#include "host/process/pcm_pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the delivered PCM is the machine's own byte order");

namespace {

constexpr int64_t kBlockFrames = 8192;

// Full-scale factor of the reader's integer kinds, so that mixing works at full scale 1.0.
float KindScale(ESampleKind kind)
{
    switch (kind) {
    case ESampleKind::Int16: return 1.0f / 32768.0f;
    case ESampleKind::Int32: return 1.0f / 2147483648.0f;
    case ESampleKind::Float: return 1.0f;
    }
    return 1.0f;
}

template <typename TSample>
void MixFrames(const TSample *pIn, int64_t nFrames, const CChannelMatrix &matrix, float *pOut)
{
    const auto nIn = static_cast<size_t>(matrix.nIn);
    const auto nOut = static_cast<size_t>(matrix.nOut);
    const float *pCoefficients = matrix.coefficients.data();
    for (size_t f = 0; f < static_cast<size_t>(nFrames); ++f) {
        const TSample *pFrame = pIn + f * nIn;
        for (size_t o = 0; o < nOut; ++o) {
            float fSum = 0.0f;
            for (size_t i = 0; i < nIn; ++i) {
                fSum += pCoefficients[o * nIn + i] * static_cast<float>(pFrame[i]);
            }
            pOut[f * nOut + o] = fSum;
        }
    }
}

// A 24-bit sample takes three bytes, lowest first, with no padding: -2 is stored as FE FF FF. The
// 16-bit case uses memcpy because pDest need not be aligned. The value must already fit the width,
// as higher bits are dropped.
void Store(uint8_t *pDest, size_t nIndex, int32_t nValue, int nBytes)
{
    if (nBytes == 2) {
        const auto w = static_cast<int16_t>(nValue);
        std::memcpy(pDest + 2 * nIndex, &w, 2);
        return;
    }
    uint8_t *p = pDest + 3 * nIndex;
    p[0] = static_cast<uint8_t>(nValue);
    p[1] = static_cast<uint8_t>(nValue >> 8);
    p[2] = static_cast<uint8_t>(nValue >> 16);
}

} // namespace

bool CPcmPipeline::Initialize(std::unique_ptr<CAudioReader> pReader, const CProcessSettings &settings)
{
    m_pReader = std::move(pReader);
    m_settings = settings;
    const CInputFormat &format = m_pReader->Format();
    std::optional<CChannelMatrix> matrix = MakeChannelMatrix(format.positions, settings.nChannels, settings.mix);
    if (!matrix) {
        m_error = "cannot turn " + std::to_string(format.nChannels) + " channels into " +
                  std::to_string(settings.nChannels) +
                  ": quarnel makes stereo from mono, and stereo or mono from up to 8 channels";
        return false;
    }
    m_matrix = std::move(*matrix);
    m_bResample = settings.nRate != format.nRate;
    // Float input never counts as a widening, so it is always rounded. 16 bits into 24 is one; 24
    // into 16 is not.
    const bool bWidening = !format.bFloat && format.nBits <= settings.nBits;
    const bool bGain = settings.dGainDb != 0.0;
    m_bRound = !bWidening || !m_matrix.bSelection || bGain || m_bResample;
    // Processing does not imply rounding. Mono doubled to stereo at 16 bits goes through float
    // because the channel count changes, but its values come back exactly, so m_bRound stays false
    // and Quantise adds no dither.
    m_bProcess = m_bRound || m_matrix.nIn != m_matrix.nOut || settings.bMeasureOnly;
    // Sized before the early return, because the moving path also needs this buffer when it
    // widens.
    m_raw.resize(static_cast<size_t>(kBlockFrames) * m_pReader->BytesPerFrame());
    if (!m_bProcess) {
        return true;
    }
    // The integer scale and the gain are folded into the matrix, so one multiplication per
    // coefficient converts, amplifies and mixes. For 16-bit stereo to mono at 0 dB each
    // coefficient is 0.5 / 32768, and two samples of 16384 give 0.5.
    const float fScale = KindScale(m_pReader->Kind()) * static_cast<float>(std::pow(10.0, settings.dGainDb / 20.0));
    for (float &fCoefficient : m_matrix.coefficients) {
        fCoefficient *= fScale;
    }
    m_mixed.resize(static_cast<size_t>(kBlockFrames * settings.nChannels));
    // Upsampling reads fewer frames per block, so that one block's output stays near
    // kBlockFrames whatever the ratio (a file may declare 1 Hz).
    m_nInputBlockFrames =
        m_bResample ? std::clamp<int64_t>(kBlockFrames * format.nRate / settings.nRate, 1, kBlockFrames) : kBlockFrames;
    // The resampler's buffer is sized from this block length, so RefillFloat must not pass it
    // longer blocks. From 8000 to 48000 Hz a block is 8192 * 8000 / 48000 = 1365 frames, which
    // become about 8190.
    if (m_bResample && !m_resampler.Initialize(format.nRate, settings.nRate, settings.nChannels, m_nInputBlockFrames)) {
        m_error = m_resampler.Error();
        return false;
    }
    return true;
}

int64_t CPcmPipeline::ExpectedFrames() const
{
    const int64_t nFrames = m_pReader->Format().nFrames;
    // A negative count means an unknown length and is passed on unchanged.
    if (nFrames < 0 || !m_bResample) {
        return nFrames;
    }
    // The product of frames and rate could overflow 64-bit integers, hence the floating-point
    // type. 1000 frames from 44100 to 48000 Hz give 1088.4, rounded to 1088.
    const long double ldFrames =
        static_cast<long double>(nFrames) * m_settings.nRate / static_cast<long double>(m_pReader->Format().nRate);
    // The cap lies just under INT64_MAX, because llroundl has no defined result for a value that
    // does not fit.
    return ldFrames >= 9.2e18L ? INT64_MAX : static_cast<int64_t>(std::llroundl(ldFrames));
}

int64_t CPcmPipeline::Read(uint8_t *pDest, int64_t nFrames)
{
    const int64_t nGot = m_bProcess ? ReadProcessed(pDest, nFrames) : ReadMoved(pDest, nFrames);
    // The meter gets the bytes as delivered, after rounding and clipping, on either path.
    if (m_pMeter != nullptr && nGot > 0) {
        m_pMeter->Add(pDest, static_cast<size_t>(nGot));
    }
    return nGot;
}

int64_t CPcmPipeline::ReadInput(int64_t nFrames)
{
    // m_raw holds one block, so a widening Read of 10000 frames returns 8192. A short count is
    // therefore not the end of the stream; only 0 is.
    return ReadFromReader(m_raw.data(), std::min(nFrames, kBlockFrames));
}

int64_t CPcmPipeline::ReadFromReader(void *pDest, int64_t nFrames)
{
    // After a salvaged error the reader is not called again, and every later read reports the end.
    int64_t nGot = m_salvagedError.empty() ? m_pReader->Read(pDest, nFrames) : 0;
    if (nGot < 0 && !m_settings.bSalvage) {
        m_error = m_pReader->Error();
        return -1;
    }
    if (nGot < 0) {
        m_salvagedError = m_pReader->Error();
        nGot = 0;
    }
    m_nFramesRead += nGot;
    // The end can still turn into a failure here, when the input gave no audio at all.
    if (nGot == 0 && !EndOfInput()) {
        return -1;
    }
    return nGot;
}

bool CPcmPipeline::EndOfInput()
{
    // Reads past the end come here again; the flag keeps the warning from being added twice.
    if (m_bEndChecked) {
        return true;
    }
    m_bEndChecked = true;
    const int64_t nClaimed = m_pReader->Format().nFrames;
    // An input that claims 0 frames, or no known count, may end empty without an error. One that
    // claims frames, or whose first read failed under salvage, may not.
    if (m_nFramesRead == 0 && (nClaimed > 0 || !m_salvagedError.empty())) {
        m_error = "the file claims " + std::to_string(nClaimed) + " frames but no audio could be read" +
                  (m_salvagedError.empty() ? std::string() : " (" + m_salvagedError + ")");
        return false;
    }
    WarnOfShortInput();
    return true;
}

void CPcmPipeline::WarnOfShortInput()
{
    const CInputFormat &format = m_pReader->Format();
    if (!EndsEarly(format, m_nFramesRead) && m_salvagedError.empty()) {
        return;
    }
    std::string warning = InputEndText(format, m_nFramesRead);
    if (!m_salvagedError.empty()) {
        warning += ", where decoding failed (" + m_salvagedError + "); --salvage kept what decodes before it";
    }
    m_warnings.push_back(warning);
}

int64_t CPcmPipeline::ReadMoved(uint8_t *pDest, int64_t nFrames)
{
    const ESampleKind kind = m_pReader->Kind();
    // The samples already have the delivered form, so they skip m_raw and its one-block limit.
    if (kind == ESampleKind::Int16 && m_settings.nBits == 16) {
        return ReadFromReader(pDest, nFrames);
    }
    const int64_t nGot = ReadInput(nFrames);
    if (nGot <= 0) {
        return nGot;
    }
    // A lossless widening: 16 to 24 bits, or 24-bit data held at 32-bit scale.
    const size_t nSamples = static_cast<size_t>(nGot) * static_cast<size_t>(m_settings.nChannels);
    if (kind == ESampleKind::Int16) {
        const auto *pIn = reinterpret_cast<const int16_t *>(m_raw.data());
        for (size_t i = 0; i < nSamples; ++i) {
            // The 16 bits move into the upper two of the three bytes: 1 becomes 256, stored as 00
            // 01 00.
            Store(pDest, i, static_cast<int32_t>(pIn[i]) * 256, 3);
        }
    } else {
        const auto *pIn = reinterpret_cast<const int32_t *>(m_raw.data());
        // Samples sit at the top of the 32 bits, so 24-bit delivery shifts by 8. Only unused low
        // bits are lost, because this path takes no input wider than the delivered width.
        const int nShift = 32 - m_settings.nBits;
        for (size_t i = 0; i < nSamples; ++i) {
            Store(pDest, i, pIn[i] >> nShift, m_settings.nBits / 8);
        }
    }
    return nGot;
}

int64_t CPcmPipeline::ReadProcessed(uint8_t *pDest, int64_t nFrames)
{
    int64_t nDone = 0;
    const auto nChannels = static_cast<size_t>(m_settings.nChannels);
    const size_t cbFrame = static_cast<size_t>(BytesPerFrame());
    while (nDone < nFrames) {
        if (m_nPendingFrames == 0 && !RefillFloat()) {
            return -1;
        }
        if (m_nPendingFrames == 0) {
            break;
        }
        // Blocks and requests need not match: with 8192 frames pending and 5000 wanted, 3192 stay
        // for the next call.
        const int64_t nTake = std::min(m_nPendingFrames, nFrames - nDone);
        Quantise(m_pPending, static_cast<size_t>(nTake) * nChannels, pDest + static_cast<size_t>(nDone) * cbFrame);
        m_pPending += static_cast<size_t>(nTake) * nChannels;
        m_nPendingFrames -= nTake;
        nDone += nTake;
    }
    return nDone;
}

// Brings the next float frames: one block mixed, then resampled when the rate changes.
// Leaves m_nPendingFrames at 0 only at the very end.
bool CPcmPipeline::RefillFloat()
{
    // The resampler may take in a block and give nothing back yet, so one pass is not always
    // enough. A new block is read only when nothing is pending, since it overwrites the buffer
    // m_pPending points into.
    while (m_nPendingFrames == 0 && !m_bDrained) {
        int64_t nGot = 0;
        if (!m_bInputEnded) {
            nGot = ReadInput(m_nInputBlockFrames);
            if (nGot < 0) {
                return false;
            }
            m_bInputEnded = nGot == 0;
        }
        if (nGot > 0) {
            MixBlock(nGot);
        }
        if (!m_bResample) {
            m_pPending = m_mixed.data();
            m_nPendingFrames = nGot;
            m_bDrained = m_bInputEnded;
            continue;
        }
        // Once the input has ended nGot is 0, and the null pointer asks for the tail that libsoxr
        // still holds.
        const int64_t nOut = m_resampler.Process(nGot > 0 ? m_mixed.data() : nullptr, nGot);
        if (nOut < 0) {
            m_error = m_resampler.Error();
            return false;
        }
        m_pPending = m_resampler.Output();
        m_nPendingFrames = nOut;
        // The end of the input is not the end of the output: draining goes on until a call gives
        // no frames.
        m_bDrained = m_bInputEnded && nOut == 0;
    }
    return true;
}

void CPcmPipeline::MixBlock(int64_t nFrames)
{
    switch (m_pReader->Kind()) {
    case ESampleKind::Int16:
        MixFrames(reinterpret_cast<const int16_t *>(m_raw.data()), nFrames, m_matrix, m_mixed.data());
        break;
    case ESampleKind::Int32:
        MixFrames(reinterpret_cast<const int32_t *>(m_raw.data()), nFrames, m_matrix, m_mixed.data());
        break;
    case ESampleKind::Float:
        MixFrames(reinterpret_cast<const float *>(m_raw.data()), nFrames, m_matrix, m_mixed.data());
        break;
    }
}

// The one rounding: full scale 1.0 to the delivered width, dithered or to nearest,
// clipped to the width's range. A sample counts as clipped when its rounded value
// does not fit.
void CPcmPipeline::Quantise(const float *pIn, size_t nSamples, uint8_t *pDest)
{
    const int nBytes = m_settings.nBits / 8;
    const float fScale = nBytes == 2 ? 32768.0f : 8388608.0f;
    const float fMax = fScale - 1.0f;
    const float fMin = -fScale;
    const bool bDither = m_bRound && m_settings.bDither;
    float fPeak = m_fPeak;
    uint64_t ullClipped = 0;
    for (size_t i = 0; i < nSamples; ++i) {
        const float x = pIn[i];
        // The peak is taken before dither and clipping, so it can exceed 1.0. A NaN leaves it
        // unchanged, because std::max keeps its first argument when the comparison is false.
        fPeak = std::max(fPeak, std::fabs(x));
        const float v = x * fScale;
        // The limits follow rounding to nearest, ties to even. At 16 bits 32767.4 still fits,
        // 32767.5 rounds to 32768 and counts, and -32768.5 rounds to -32768 and does not. The test
        // uses the value before dither, so noise alone never counts as clipping.
        ullClipped += (v >= fMax + 0.5f || v < fMin - 0.5f) ? 1u : 0u;
        const float d = bDither ? v + m_dither.Next() : v;
        // NaN falls to 0; everything else is clamped into range before the conversion.
        const float c = d > fMax ? fMax : (d >= fMin ? d : (d < fMin ? fMin : 0.0f));
        Store(pDest, i, static_cast<int32_t>(std::lrintf(c)), nBytes);
    }
    m_fPeak = fPeak;
    m_ullClipped += ullClipped;
}
