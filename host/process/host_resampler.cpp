/*
 * Runs one libsoxr stream across a whole input, block by block. Initialize must succeed before
 * Process, since it creates the stream and sizes the output buffer. Blocks then go in one after
 * the other, and at the end Process is called with null input until it returns 0. Each call writes
 * from the start of the same buffer, so the caller must use up Output() first.
 */
#include "host/process/host_resampler.h"

CHostResampler::~CHostResampler()
{
    // The handle stays null when Initialize was never called, as in a pipeline that keeps the
    // input's rate.
    if (m_pSoxr != nullptr) {
        soxr_delete(m_pSoxr);
    }
}

bool CHostResampler::Initialize(int nInRate, int nOutRate, int nChannels, int64_t nMaxInputFrames)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    m_pSoxr = soxr_create(nInRate, nOutRate, static_cast<unsigned>(nChannels), &error, &io, &quality, nullptr);
    if (m_pSoxr == nullptr || error != nullptr) {
        m_error = std::string("the resampler refuses ") + std::to_string(nInRate) + " to " + std::to_string(nOutRate) +
                  " Hz" + (error != nullptr ? std::string(": ") + error : std::string());
        return false;
    }
    m_nChannels = nChannels;
    // Room for one input block's output and what libsoxr may hold back and release at once.
    const double dRatio = static_cast<double>(nOutRate) / nInRate;
    // With 4096 input frames from 22050 to 44100 Hz the ratio is 2, which gives 8192 * 2 + 16384 =
    // 32768 frames.
    m_nCapacityFrames = static_cast<size_t>(static_cast<double>(nMaxInputFrames) * dRatio) * 2 + 16384;
    m_output.resize(m_nCapacityFrames * static_cast<size_t>(nChannels));
    return true;
}

int64_t CHostResampler::Process(const float *pInput, int64_t nFrames)
{
    const auto nChannels = static_cast<size_t>(m_nChannels);
    const auto nWanted = static_cast<size_t>(nFrames);
    size_t nTotalIn = 0;
    size_t nTotalOut = 0;
    // One soxr_process call may take only part of the input, so the loop moves both positions on
    // by what was really done.
    for (;;) {
        const float *pIn = pInput != nullptr ? pInput + nTotalIn * nChannels : nullptr;
        size_t nInDone = 0;
        size_t nOutDone = 0;
        const soxr_error_t error =
            soxr_process(m_pSoxr, pIn, nWanted - nTotalIn, &nInDone, m_output.data() + nTotalOut * nChannels,
                         m_nCapacityFrames - nTotalOut, &nOutDone);
        if (error != nullptr) {
            m_error = std::string("resampling failed: ") + error;
            return -1;
        }
        nTotalIn += nInDone;
        nTotalOut += nOutDone;
        // A call that neither takes nor gives a frame ends the loop, which would otherwise spin
        // forever.
        const bool bInputLeft = pInput != nullptr && nTotalIn < nWanted && (nInDone > 0 || nOutDone > 0);
        const bool bTailLeft = pInput == nullptr && nOutDone > 0;
        if ((!bInputLeft && !bTailLeft) || nTotalOut >= m_nCapacityFrames) {
            return static_cast<int64_t>(nTotalOut);
        }
    }
}
