// One conversion: checks the output, opens the input, sets the converter up
// through its control interface, streams the input through the graph, ends
// writing and reports. Runs on the calling thread (COM initialised there).
#pragma once

#include <quarnel/quarnelconv.h>

#include <qds/interfaces.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/options/convert_options.h"
#include <qrt/com_ptr.h>
#include "host/com/converter_factory.h"
#include "host/convert/conversion_plan.h"
#include "host/convert/album_loudness.h"
#include "host/convert/album_member.h"
#include "host/convert/conversion_result.h"
#include "host/convert/derived_file_id.h"
#include "host/convert/pending_output.h"
#include "host/encoders/host_encoder_report.h"
#include "host/options/output_formats.h"
#include "host/convert/stream_copy.h"
#include "host/input/input_file.h"
#include "host/io/failure_cause.h"
#include "host/process/pcm_pipeline.h"
#include "host/report/status_console.h"
#include "host/tags/tag_set.h"

class CConverterGraph;
class CSoundSourceFilter;

class CConversionJob {
public:
    // outputHolder: the input of an earlier conversion that wrote the same
    // output, which this one then does not replace; empty when none did.
    // nEncoderThreads: the cores this conversion's encoder may use (those the
    // batch's other conversions do not).
    CConversionJob(const CPlannedConversion &planned, std::string outputHolder, const CConvertOptions &options,
                   const CConverterFactory &factory, CStatusConsole &console, size_t nJob,
                   unsigned nEncoderThreads = 1);

    // --loudness-album: the album's gain, planned before the batch; it outlives the job.
    void UseAlbumGain(const CAlbumGain *pAlbumGain) { m_pAlbumGain = pAlbumGain; }
    // --replaygain album: a converted output is kept back (TakeAlbumMember) instead of moved into place.
    void JoinAlbum() { m_bAlbumMember = true; }

    CConversionResult Run();

    // After Run, for a job that joined an album: its converted file; null when it failed.
    std::unique_ptr<CAlbumMember> TakeAlbumMember();

private:
    void Convert();
    // "in.wav -> out.flac  flac (0x100C001D), 44100 Hz, 2 channels, 16 bits"
    std::string PlanText() const;
    // The settings handed to the converter, for --verbose.
    std::string SettingsText() const;
    std::string ConverterSettingsText() const;
    // The converter's settings and the host's own processing: what, with the input, makes the output.
    std::string ProcessingText() const;
    std::string OutputName() const;
    bool CheckOutput();
    bool OpenInput();
    // The output rate, channel count and layout (output_shape); a fold-down is said once per run.
    void ApplyOutputShape(const CInputFormat &input);
    // Formats that take one rate and channel count only: the user asked for no other.
    bool CheckFixedFormat();
    bool CheckChannels();
    bool CheckEncoderLimits();
    void FitBitRateToRate();
    // An output of known length that would pass the format's size limit (WAVE's 4 GiB), refused before any decoding.
    bool CheckFileSize();
    // The bytes of an output of a format with a size limit whose input declares
    // its length: the audio at the output rate and the largest header the writer
    // writes; 0 otherwise.
    uint64_t ExpectedFileBytes() const;
    // The bytes of the output at the format's largest header; -1 when the input's length is not known.
    int64_t OutputBytes() const;
    // The writer of a wav output, once its shape and length are known (wave_writer_choice).
    void ChooseWriter();
    bool OpenPipeline();
    // --norm: a first pass over the input finds the peak; the gain that puts it at the level asked.
    bool NormalisingGain(const CProcessSettings &settings, double *pdGainDb);
    // --loudness: the gain that brings the file (or its album) to the target.
    bool TargetGain(double *pdGainDb);
    bool MeasuredTargetGain(double *pdGainDb);
    void ReportHeldGain(const std::optional<CTargetGain> &gain);
    // --replaygain, --loudness: the meter takes the PCM the converter gets.
    bool StartMeter();
    // The figures measured, into the result, the progress lines and (--replaygain) the tags.
    void RecordLoudness();
    void ReportClipping();
    // With --verbose: what the decoding libraries said about the input.
    void ReportDecoderMessages();
    void ReportWarnings();
    bool CreateConverter();
    // The tags the output gets; a cover too big for the format's tag is left out, with a warning.
    bool GatherTags();
    bool HandOverEncoderFactory();
    bool Configure();
    bool ConfigureEncoderSettings();
    bool ConfigureFileId();
    bool DeriveInputFileId(CFileId *pFileId);
    bool HandOverTags();
    bool WriteHostTags();
    bool RemovePrivateTags();
    // With --verbose: what of the input's metadata the output does not hold.
    void ReportTagsLeftOut();
    bool Stream();
    bool PrepareOutputFile();
    bool CreateSource();
    bool RunGraph();
    bool ConnectionFailed(HRESULT hr, const CFailureCause &cause);
    bool WaitForStream(CConverterGraph &graph);
    bool PollProgress();
    bool EndWriting();
    void ReadCounters();

    // Records the message (prefixed with the file it concerns) and returns false.
    bool Fail(const std::string &file, const std::string &message);
    // A control-interface call that failed: names the option and the result code.
    bool Refused(const std::string &what, HRESULT hr);
    bool WriterFailed(HRESULT hr);
    // "the FLAC encoder: ..." when the host's encoder said why it failed, else empty.
    std::string EncoderFailureText() const;
    // With --verbose: who wrote the file.
    void ReportWriter();
    // The samples of a conversion that changes none, copied behind the header the converter made.
    bool CopySamples();
    std::string InputName() const;

    const CPlannedConversion &m_planned;
    DWORD m_dwFormatValue;  // the planned format value, or the one ChooseWriter put in its place
    COutputFormat m_format; // the description of m_dwFormatValue
    const std::string m_outputHolder;
    const CConvertOptions &m_options;
    const CConverterFactory &m_factory;
    CStatusConsole &m_console;
    size_t m_nJob;
    unsigned m_nEncoderThreads;

    CConversionResult m_result;
    CInputFile m_input;
    std::unique_ptr<CAudioReader> m_pReader;      // until the pipeline takes it
    const CAudioReader *m_pInputReader = nullptr; // the same reader, wherever it is
    CPcmPipeline m_pipeline;
    CTagSet m_tags;
    std::vector<std::string> m_tagsLeftOut; // named once with --verbose
    double m_dGainDb = 0.0;                 // applied to the audio (--gain, --norm)
    std::unique_ptr<CPendingOutput> m_pOutput;
    std::unique_ptr<CStreamCopy> m_pStreamCopy; // set when the samples go unchanged into the output
    CComPtr<IUnknown> m_pConverter;
    CComPtr<IQuarnelConv10> m_pControl;
    CComPtr<IMediaSeeking> m_pSeeking;
    CComPtr<IBaseFilter> m_pSourceFilter;    // after m_pipeline: released before it
    CSoundSourceFilter *m_pSource = nullptr; // the same object
    std::optional<DWORD> m_bitRate;          // --bitrate, or with -o DIR the nearest this file's rate takes
    HRESULT m_hrStream = S_OK;
    CFailureCause m_endCause; // what the thread's file calls left when writing ended
    bool m_bStreamComplete = false;
    std::unique_ptr<CLoudnessMeter> m_pMeter; // of what the output gets, when measured
    const CAlbumGain *m_pAlbumGain = nullptr;
    bool m_bAlbumMember = false;
    std::unique_ptr<CAlbumMember> m_pAlbumMember; // the converted file, held for its album
    DWORD m_dwOutputMask = 0;                     // the output's WAVE channel mask; 0 for the format's default
    std::vector<std::string> m_notes; // what the user should know of this file beside the pipeline's warnings
    std::shared_ptr<CHostEncoderReport> m_pEncoderReport; // set when the host's encoder writes the file
};
