// CFormatFLAC: encodes the converted PCM stream to a FLAC file with the libFLAC
// stream encoder. Each whole block of 4096 frames is widened to 32-bit samples
// and handed to the encoder; libFLAC writes the file through the stdio FILE the
// writer opens, and its progress reports become the written-sample counters.
#pragma once

#include <FLAC/stream_encoder.h>

#include <cstdio>
#include <vector>

#include "writers/encoder_base.h"

class CFormatFLAC : public CEncoderBase {
public:
    CFormatFLAC();
    ~CFormatFLAC() override;

    HRESULT StartWriting(CWriterContext *pContext) override;
    HRESULT FinishWriting(BOOL bComplete) override;
    HRESULT WriteBlock() override;

    static constexpr UINT kFramesPerBlock = 4096;
    static constexpr unsigned kCompressionLevel = 5;
    static constexpr unsigned kPaddingLength = 16384;

    // Set while the encoder is initialised; the encoder owns it then.
    FILE *m_pFile;
    FLAC__StreamEncoder *m_pEncoder;
    std::vector<FLAC__int32> m_Samples;
    UINT m_nFrames;

private:
    BOOL IsSupportedOutput() const;
    HRESULT CreateEncoder();
    HRESULT ConfigureEncoder();
    HRESULT SetBlockSize();
    HRESULT OpenOutputFile();
    void DropFailedInit();
    HRESULT ConvertBlock(UINT cbData);
    HRESULT EncodeSamples();
    HRESULT CompleteStream();
    void DeleteEncoder();
    static void ProgressCallback(const FLAC__StreamEncoder *pEncoder, FLAC__uint64 cbWritten,
                                 FLAC__uint64 nSamplesWritten, uint32_t nFramesWritten, uint32_t nTotalFramesEstimate,
                                 void *pClientData);

    // The one metadata block; libFLAC refers to it until the encoder is deleted.
    FLAC__StreamMetadata m_padding;
    // The channel count the encoder was set up with. Blocks are cut into frames
    // of this many samples even if the host changes the output count meanwhile,
    // so that libFLAC never reads past the widened samples.
    UINT m_nChannels;
};
