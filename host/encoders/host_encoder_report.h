// What a host's encoder tells the conversion once the converter is done with
// it: the frames it put into the file (the converter does not count the last
// partial block it hands an encoder, so this is what the file holds), the
// threads it encoded on, and why it failed. Written on the converter's threads,
// read by the job after writing has ended.
#pragma once

#include <qrt/wintypes.h>

#include <mutex>

#include "host/encoders/encoder_core.h"

class CHostEncoderReport {
public:
    void AddFrames(ULONGLONG nFrames)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nFrames += nFrames;
    }
    ULONGLONG Frames() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_nFrames;
    }
    void SetThreads(unsigned nThreads)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nThreads = nThreads;
    }
    unsigned Threads() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_nThreads;
    }
    // Keeps the first failure.
    void SetFailure(const CEncoderFailure &failure)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_failure.Failed()) {
            m_failure = failure;
        }
    }
    CEncoderFailure Failure() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_failure;
    }

private:
    mutable std::mutex m_lock;
    ULONGLONG m_nFrames = 0;
    unsigned m_nThreads = 0;
    CEncoderFailure m_failure;
};
