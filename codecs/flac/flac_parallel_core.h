// CFlacParallelCore: one stream encoded on several threads. The caller's PCM
// is cut into runs of whole blocks (the last run also takes the last, partial
// block); workers encode the runs apart with libFLAC and renumber their
// frames; the caller's thread writes the runs in order as they are done,
// after the header libFLAC would write, and at the end completes STREAMINFO
// and the seek table as a serial encode does. A fixed number of runs is in
// flight, all allocated at the start: memory is bounded whatever the length,
// and Write allocates nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codecs/flac/flac_encode_error.h"
#include "codecs/flac/flac_encoder_config.h"
#include "codecs/flac/flac_encoder_core.h"
#include "codecs/flac/flac_frame_index.h"
#include "codecs/flac/flac_md5.h"
#include "codecs/flac/flac_output.h"
#include "codecs/flac/flac_run.h"
#include "codecs/flac/flac_run_encoder.h"
#include "codecs/flac/flac_stream_header.h"

class CFlacParallelCore final : public CFlacEncoderCore {
public:
    CFlacParallelCore(const FlacEncoderConfig &config, std::unique_ptr<CFlacStreamHeader> pHeader, CFlacOutput &output,
                      CFlacEncodeError &error);
    ~CFlacParallelCore() override;
    CFlacParallelCore(const CFlacParallelCore &) = delete;
    CFlacParallelCore &operator=(const CFlacParallelCore &) = delete;

    // Allocates the runs, starts the workers and writes the header.
    bool Start(const FLAC__StreamMetadata *pSeekTableTemplate);
    bool Write(const uint8_t *pb, size_t cb) override;
    bool Finish() override;

private:
    FlacRun &Run(uint64_t nRun) { return m_runs[nRun % m_runs.size()]; }
    void AllocateRuns();
    bool StartWorkers();
    bool Dispatch();
    bool JoinRuns(bool bAll);
    bool WriteRun(const FlacRun &run);
    bool CompleteHeader();
    void WorkerLoop(CFlacRunEncoder &encoder);
    void StopWorkers();

    const FlacEncoderConfig &m_config;
    std::unique_ptr<CFlacStreamHeader> m_pHeader;
    CFlacOutput &m_output;
    CFlacEncodeError &m_error;
    const uint32_t m_cbFrame;    // bytes of one PCM frame (a sample of every channel)
    const uint32_t m_nBlockSize; // PCM frames per FLAC frame
    uint32_t m_nRunBlocks = 0;   // FLAC frames per full run
    size_t m_cbRun = 0;          // PCM bytes of a full run
    CFlacFrameIndex m_index;
    CFlacMd5 m_md5;

    std::vector<FlacRun> m_runs; // used in turn: run n lives in m_runs[n % size]
    std::vector<std::unique_ptr<CFlacRunEncoder>> m_encoders;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_cvWork; // a run was handed over, or the workers are to stop
    std::condition_variable m_cvDone; // a worker finished a run
    uint64_t m_nDispatched = 0;       // runs handed to the workers; written by the caller under m_mutex
    uint64_t m_nTaken = 0;            // runs a worker has taken (under m_mutex)
    uint64_t m_nJoined = 0;           // runs written to the output (caller only)
    uint64_t m_nNextFrameNumber = 0;
    bool m_bStop = false; // under m_mutex
};
