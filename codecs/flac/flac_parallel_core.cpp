#include "codecs/flac/flac_parallel_core.h"

#include <algorithm>
#include <system_error>

#include "codecs/flac/flac_frame_renumber.h"

namespace {

// PCM per run: large enough that starting a libFLAC stream per run costs
// little, small enough that the runs in flight stay a few MiB each.
constexpr size_t kTargetRunBytes = 512 * 1024;
// Runs in flight beyond one per worker: the one being filled and one done
// but waiting for an earlier run to be written.
constexpr size_t kSpareRuns = 2;

// The largest frame libFLAC can write for a block: a verbatim subframe per
// channel, each a bit wider than the samples (a side channel is), with its
// header, and the frame header and CRC-16; renumbering may add a few bytes.
size_t MaxFrameBytes(const FlacEncoderConfig &config, uint32_t nBlockSize)
{
    const size_t nBits = static_cast<size_t>(nBlockSize) * config.nChannels * (config.nBitsPerSample + 1);
    return nBits / 8 + 2 * config.nChannels + 32 + kMaxFrameGrowth;
}

} // namespace

CFlacParallelCore::CFlacParallelCore(const FlacEncoderConfig &config, std::unique_ptr<CFlacStreamHeader> pHeader,
                                     CFlacOutput &output, CFlacEncodeError &error)
    : m_config(config), m_pHeader(std::move(pHeader)), m_output(output), m_error(error),
      m_cbFrame(config.nChannels * (config.nBitsPerSample / 8)), m_nBlockSize(m_pHeader->BlockSize())
{}

CFlacParallelCore::~CFlacParallelCore() { StopWorkers(); }

bool CFlacParallelCore::Start(const FLAC__StreamMetadata *pSeekTableTemplate)
{
    if (!m_index.Start(pSeekTableTemplate)) {
        m_error.Set(EFlacEncodeError::OutOfMemory, "out of memory for the seek table");
        return false;
    }
    AllocateRuns();
    if (!StartWorkers()) {
        return false;
    }
    const std::vector<uint8_t> &header = m_pHeader->Bytes();
    const int nErrno = m_output.Append(header.data(), header.size());
    if (nErrno != 0) {
        m_error.SetWriteFailure(nErrno);
        return false;
    }
    return true;
}

void CFlacParallelCore::AllocateRuns()
{
    const size_t cbBlock = static_cast<size_t>(m_nBlockSize) * m_cbFrame;
    m_nRunBlocks = static_cast<uint32_t>(std::max<size_t>(1, kTargetRunBytes / cbBlock));
    m_cbRun = m_nRunBlocks * cbBlock;
    const size_t cbMaxFrames = m_nRunBlocks * MaxFrameBytes(m_config, m_nBlockSize);
    m_runs.resize(m_config.nThreads + kSpareRuns);
    for (FlacRun &run : m_runs) {
        run.pcm.reserve(m_cbRun);
        run.frames.reserve(cbMaxFrames);
        run.frameSizes.reserve(m_nRunBlocks);
    }
    for (uint32_t i = 0; i < m_config.nThreads; ++i) {
        m_encoders.push_back(std::make_unique<CFlacRunEncoder>(m_config, m_nBlockSize, m_nRunBlocks, cbMaxFrames));
    }
}

bool CFlacParallelCore::StartWorkers()
{
    try {
        for (const std::unique_ptr<CFlacRunEncoder> &pEncoder : m_encoders) {
            CFlacRunEncoder *pWorkerEncoder = pEncoder.get();
            m_workers.emplace_back([this, pWorkerEncoder] { WorkerLoop(*pWorkerEncoder); });
        }
    } catch (const std::system_error &failure) {
        m_error.Set(EFlacEncodeError::OutOfMemory, std::string("cannot start the encoding threads: ") + failure.what());
        return false;
    }
    return true;
}

bool CFlacParallelCore::Write(const uint8_t *pb, size_t cb)
{
    while (cb > 0) {
        FlacRun &run = Run(m_nDispatched);
        const size_t cbTake = std::min(cb, m_cbRun - run.pcm.size());
        run.pcm.insert(run.pcm.end(), pb, pb + cbTake);
        pb += cbTake;
        cb -= cbTake;
        if (run.pcm.size() == m_cbRun && !Dispatch()) {
            return false;
        }
    }
    return true;
}

// A trailing part of a frame is not audio: it is dropped, as libFLAC takes whole frames only.
bool CFlacParallelCore::Finish()
{
    FlacRun &run = Run(m_nDispatched);
    run.pcm.resize(run.pcm.size() / m_cbFrame * m_cbFrame);
    if (!run.pcm.empty() && !Dispatch()) {
        return false;
    }
    if (!JoinRuns(true)) {
        return false;
    }
    StopWorkers();
    return CompleteHeader();
}

// Hands the run being filled to the workers, takes its MD5 while they encode
// it, writes the runs that are done, and makes sure the next run is free.
bool CFlacParallelCore::Dispatch()
{
    FlacRun &run = Run(m_nDispatched);
    const size_t nFrames = run.pcm.size() / m_cbFrame;
    run.nFirstFrameNumber = m_nNextFrameNumber;
    m_nNextFrameNumber += (nFrames + m_nBlockSize - 1) / m_nBlockSize;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nDispatched;
    }
    m_cvWork.notify_one();
    m_md5.Add(run.pcm.data(), run.pcm.size());
    return JoinRuns(false);
}

// Writes the finished runs in order. With bAll it waits for every run handed
// over; otherwise only while no run is free to be filled.
bool CFlacParallelCore::JoinRuns(bool bAll)
{
    while (m_nJoined < m_nDispatched) {
        FlacRun &run = Run(m_nJoined);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!run.bDone) {
                if (!bAll && m_nDispatched - m_nJoined < m_runs.size()) {
                    return true;
                }
                m_cvDone.wait(lock, [&run] { return run.bDone; });
            }
        }
        if (!WriteRun(run)) {
            return false;
        }
        run.Clear();
        ++m_nJoined;
    }
    return true;
}

bool CFlacParallelCore::WriteRun(const FlacRun &run)
{
    if (!run.failure.empty()) {
        m_error.Set(EFlacEncodeError::Encoder, run.failure);
        return false;
    }
    const int nErrno = m_output.Append(run.frames.data(), run.frames.size());
    if (nErrno != 0) {
        m_error.SetWriteFailure(nErrno);
        return false;
    }
    size_t nFramesLeft = run.pcm.size() / m_cbFrame;
    for (const uint32_t cbFrame : run.frameSizes) {
        const auto nSamples = static_cast<uint32_t>(std::min<size_t>(m_nBlockSize, nFramesLeft));
        m_index.Add(nSamples, cbFrame);
        nFramesLeft -= nSamples;
    }
    return true;
}

// What libFLAC writes back at the end of a serial encode, where it can seek.
bool CFlacParallelCore::CompleteHeader()
{
    FlacStreamTotals totals;
    totals.cbMinFrame = m_index.MinFrameSize();
    totals.cbMaxFrame = m_index.MaxFrameSize();
    totals.nSamples = m_index.Samples();
    m_md5.Final(totals.md5);
    m_pHeader->Complete(totals, m_index.SeekTable());
    if (!m_output.CanOverwrite()) {
        return true;
    }
    const int nErrno = m_pHeader->Rewrite(m_output);
    if (nErrno != 0) {
        m_error.SetWriteFailure(nErrno);
        return false;
    }
    return true;
}

void CFlacParallelCore::WorkerLoop(CFlacRunEncoder &encoder)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bStop || m_nTaken < m_nDispatched; });
        if (m_bStop) {
            return;
        }
        FlacRun &run = Run(m_nTaken++);
        lock.unlock();
        encoder.Encode(run);
        lock.lock();
        run.bDone = true;
        m_cvDone.notify_one();
    }
}

void CFlacParallelCore::StopWorkers()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_all();
    for (std::thread &worker : m_workers) {
        worker.join();
    }
    m_workers.clear();
}
