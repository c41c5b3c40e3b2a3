// CWriterContext: what a writer knows of the conversion it writes. It holds
// the output settings, the description of the connected input and the writer
// inputs that the host hands over, and it keeps the progress that the writer
// reports: the writer status and the written-sample counters.
//
// The input pin derives from it, so the pin stays the home of every setting
// and the control interface reaches them through the pin; a writer sees the
// pin only as this context, handed to StartWriting. Each group below says who
// writes it, who reads it, on which thread and under which lock. The progress
// is polled by the host from its own thread while the streaming thread
// advances it, so it is private and reached only through relaxed atomic
// accesses (writers/polled_value.h); only the pin zeroes the counters.
#pragma once

#include <quarnel/components.h>
#include <quarnel/quarnelconv.h>

#include <atomic>

class CWriterContext {
public:
    CWriterContext();
    // Releases the host objects held and frees the output path.
    ~CWriterContext();

    CWriterContext(const CWriterContext &) = delete;
    CWriterContext &operator=(const CWriterContext &) = delete;

    // Output format: written by the control interface on the host's thread
    // without a lock, and only before writing starts; read at connection
    // under the filter lock and by the writers. m_cbCodecBlock is the block
    // size the codec code selects: a writer's block buffer starts with it.
    WORD m_wFormatCode;
    WORD m_wCodecCode;
    UINT m_nCodecIndex;
    UINT m_cbCodecBlock;

    // Output rate and channels: written by the control interface without a
    // lock; read at connection, on the streaming thread and by the writers.
    UINT m_nOutSampleRate;
    UINT m_nOutChannels;

    // Input description: written by the pin's SetMediaType under the filter
    // lock; read on the streaming thread, by the writers and by the control
    // interface.
    WORD m_wInChannels;
    WORD m_wBitsPerSample;
    UINT m_nInSampleRate;
    UINT m_nBytesPerSample;
    BOOL m_bMonoInput;

    // Writer inputs: written by the control interface without a lock before
    // writing starts; read by the writers when they start (the finish mode
    // when they finish). The file identifier text is written back by the
    // component writers when a component generated it.
    BSTR m_bstrFileName;
    char m_szFileId[2 * QCOMP_FILE_ID_BYTES + 1];
    BOOL m_bFileIdGiven;
    LONG m_lTagValue;
    ITagProperties *m_pTagProperties;
    IEncoderFactory *m_pEncoderFactory;
    ITamoEncoder *m_pHostTamoEncoder;
    IVexaWriterEx *m_pHostVexaWriter;
    UINT m_nBitRate;
    UINT m_nBitRateLevel;
    LONG m_lCodecVariant;
    UINT m_nFinishMode;
    DWORD m_dwStreamParam;

    UINT GetFinishMode() const;

    // Bit-rate level (0 to 7) used when the host never set one and the input
    // is not mono: the middle of the range. A mono connection uses level 2.
    static constexpr UINT kDefaultBitRateLevel = QCONV_DEFAULT_BIT_RATE_LEVEL;
    static constexpr UINT kDefaultOutRate = 44100;
    static constexpr UINT kDefaultOutChannels = 2;
    // The tag value and the codec variant when the host gives none.
    static constexpr LONG kDefaultTagValue = -1;
    static constexpr LONG kDefaultCodecVariant = -1;
    // The flag word of the component encoders' last call.
    static constexpr UINT kDefaultFinishMode = 2;

    // Progress, any thread. The writer status: QCONV_STATUS_OK until a writer
    // records a failure; the pin drops every sample while it is not OK.
    BYTE WriterStatus() const;
    void SetWriterStatus(BYTE bStatus);
    // Samples of all channels written, in 32 and 64 bits.
    UINT SamplesWritten() const;
    ULONGLONG SamplesWritten64() const;
    // Counts the whole samples that cbWritten more bytes complete: a sample
    // split between two blocks (24-bit samples in 4096-byte blocks) is counted
    // once its last byte is written. Streaming thread, or the one that ends writing.
    void AddBytesWritten(UINT cbWritten);
    // Sets both counters to nSamples (the 32-bit one to its low 32 bits), for
    // a writer whose encoder reports its own progress.
    void SetSamplesWritten(ULONGLONG nSamples);

protected:
    // Zeroes both counters: the pin, when a writer has started.
    void ResetSamplesWritten();

private:
    alignas(std::atomic_ref<BYTE>::required_alignment) BYTE m_bWriterStatus;
    alignas(std::atomic_ref<UINT>::required_alignment) UINT m_nSamplesWritten;
    alignas(std::atomic_ref<ULONGLONG>::required_alignment) ULONGLONG m_llSamplesWritten;
    // Bytes of a sample whose rest is not written yet; only the writing thread touches it.
    UINT m_cbPartialSample;
};
