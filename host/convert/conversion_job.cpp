/*
 * Carries one planned conversion from its first checks to a finished output file. Run calls
 * Convert, which settles the output's shape, checks it against the format's limits, opens the PCM
 * pipeline, configures the converter, streams through a filter graph and ends the writing. A step
 * that fails stores its message in m_result and returns false, so the chains of && stop at the
 * first problem. The output stays a pending file until its samples and tags are complete; then it
 * is committed or handed on as an album member. The steps share m_result, m_tags, m_pipeline and
 * m_dGainDb, so their order matters.
 */
#include "host/convert/conversion_job.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <qds/errors.h>
#include <qrt/strings.h>

#include <cmath>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/com/hresult_text.h"
#include "host/convert/converter_graph.h"
#include "host/convert/output_shape.h"
#include "host/convert/stop_request.h"
#include "host/convert/wave_writer_choice.h"
#include "host/convert/writer_failure.h"
#include "host/encoders/encoder_cores.h"
#include "host/encoders/host_encoders.h"
#include "host/encoders/sndfile_tags.h"
#include "host/input/open_audio.h"
#include "host/loudness/file_loudness.h"
#include "host/loudness/replay_gain_tags.h"
#include "host/options/format_options.h"
#include "host/options/number_parse.h"
#include "host/options/supported_rates.h"
#include "host/source/sound_source_filter.h"
#include "host/tags/conversion_tags.h"
#include "host/tags/file_id_removal.h"
#include "host/tags/level_fields.h"
#include "host/tags/picture_room.h"
#include "host/tags/tag_file_writer.h"

namespace {

// Media time counts units of 100 ns: a duration of 25000000 units is 2500 ms.
constexpr LONGLONG kUnitsPerMs = 10000;
// Frames per read when looking for the peak. The scratch buffer is sized from it and Read is asked
// for the same number, so the two uses must stay equal.
constexpr int64_t kMeasureFrames = 8192;

// 1234567 as "1 234 567".
std::string GroupedDigits(uint64_t ullValue)
{
    std::string digits = std::to_string(ullValue);
    // Working from the right keeps i valid, as an insertion moves only the digits behind it. For
    // 1234567 the spaces go in at 4 and then at 1.
    for (size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, " ");
    }
    return digits;
}

// A bare file name has an empty parent path. It becomes "." so that the folder checks and statvfs
// get a path they can use; "-" gives "." too.
std::string FolderOf(const std::string &path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Compares the files themselves and not the spelling of their paths, so a link to the input is
// recognised. An output that does not exist yet sets the error code and counts as different.
bool SameFile(const std::string &a, const std::string &b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// If the size cannot be read, file_size returns its largest value, which is not 0, so a failed
// query never reads as an empty file.
bool IsEmptyFile(const std::string &path)
{
    std::error_code error;
    return path != "-" && std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0;
}

// Windows has two error codes for a full disk, and either may arrive here in HRESULT form.
bool NamesFullDisk(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || hr == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL);
}

// f_bavail counts the blocks open to ordinary users, so a disk with only its reserved blocks left
// is full here. When statvfs fails the answer is false: a full disk is not assumed.
bool HasNoRoom(const std::string &folder)
{
    struct statvfs fs {};
    return statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

// " (wav, flac, ogg and opus output can)": the formats that take an input without audio.
std::string EmptyFormatsText()
{
    return " (" + FormatNamesText([](const COutputFormat &format) { return format.bCanBeEmpty; }, false, " and ") +
           " output can)";
}

} // namespace

CConversionJob::CConversionJob(const CPlannedConversion &planned, std::string outputHolder,
                               const CConvertOptions &options, const CConverterFactory &factory,
                               CStatusConsole &console, size_t nJob, unsigned nEncoderThreads)
    : m_planned(planned), m_dwFormatValue(planned.dwFormatValue), m_format(FormatOfValue(planned.dwFormatValue)),
      m_outputHolder(std::move(outputHolder)), m_options(options), m_factory(factory), m_console(console), m_nJob(nJob),
      m_nEncoderThreads(nEncoderThreads)
{
    // Filled in at once so that a job that is skipped, or fails before Convert runs, still says
    // which input, output and format it was about.
    m_result.input = planned.input;
    m_result.output = planned.output;
    m_result.dwFormatValue = planned.dwFormatValue;
}

// A skip reason in the plan wins over an error in the plan, and either one keeps Convert from
// running. FinishJob is called in every case, StartJob only for a job that really starts.
CConversionResult CConversionJob::Run()
{
    m_result.skipReason = m_planned.skipReason;
    if (m_result.skipReason.empty() && !m_planned.error.empty()) {
        m_result.error = m_planned.error;
    }
    if (m_result.skipReason.empty() && m_result.error.empty()) {
        m_console.StartJob(m_nJob, InputName());
        Convert();
        // These three run after a failed conversion too, so each must cope with a job that ended
        // before its reader or pipeline was opened.
        ReportDecoderMessages();
        ReportWarnings();
        ReportClipping();
    }
    // Tested on m_result and not on the plan, because CheckOutput may have added a skip reason
    // during Convert.
    if (!m_result.skipReason.empty()) {
        m_console.FinishJob(m_nJob, EJobEnd::Skipped, 0, m_planned.input + ": " + m_result.skipReason);
    } else {
        m_console.FinishJob(m_nJob, m_result.bSucceeded ? EJobEnd::Converted : EJobEnd::Failed, m_result.llDurationMs,
                            m_result.error);
    }
    return m_result;
}

void CConversionJob::Convert()
{
    // CheckOutput comes first, so an output that cannot be used is found before the input is
    // opened. It returns true for an output kept by -n, hence the separate test of the skip
    // reason. The checks after OpenInput need the rate, channels and format it settles.
    const bool bChecked = CheckOutput() && m_result.skipReason.empty() && OpenInput() && CheckFixedFormat() &&
                          CheckChannels() && CheckEncoderLimits() && CheckFileSize();
    // A dry run ends here as a success, after the same checks as a real run but before a pipeline,
    // a converter or an output file exists.
    if (bChecked && m_options.bDryRun) {
        m_result.bDryRun = true;
        m_result.bSucceeded = true;
        m_console.PrintInfo(PlanText());
        return;
    }
    if (bChecked && OpenPipeline() && CreateConverter() && Configure()) {
        if (m_options.bVerbose) {
            m_console.PrintInfo(SettingsText());
        }
        // Stream also returns true when the stream stopped early, so that EndWriting still closes
        // the writer and picks the message that fits.
        m_result.bSucceeded = Stream() && EndWriting() && m_bStreamComplete;
    }
}

std::string CConversionJob::PlanText() const
{
    return InputName() + " -> " + OutputName() + "  " + FormatName(m_dwFormatValue) + ", " +
           std::to_string(m_result.nOutputRate) + " Hz, " + std::to_string(m_result.nOutputChannels) + " channels, " +
           std::to_string(m_result.nBits) + " bits";
}

std::string CConversionJob::SettingsText() const
{
    return InputName() + " -> " + OutputName() + ": " + ConverterSettingsText();
}

// Besides the verbose line, this text goes through ProcessingText into the derived file
// identifier. A change to its wording or order therefore changes what the identifier is derived
// from. It names no files; SettingsText adds those.
std::string CConversionJob::ConverterSettingsText() const
{
    const CConvertOptions &o = m_options;
    char value[16];
    std::snprintf(value, sizeof value, "0x%08X", m_dwFormatValue);
    std::string text = std::string("output format value ") + value + ", " + std::to_string(m_result.nInputRate) +
                       " -> " + std::to_string(m_result.nOutputRate) + " Hz, " +
                       std::to_string(m_result.nInputChannels) + " -> " + std::to_string(m_result.nOutputChannels) +
                       " channels, " + std::to_string(m_result.nBits) + " bits";
    if (o.gainDb) {
        text += ", gain " + std::to_string(*o.gainDb) + " dB";
    }
    if (m_bitRate) {
        text += ", bit rate " + std::to_string(*m_bitRate);
    }
    if (o.quality) {
        text += ", quality " + std::to_string(*o.quality);
    }
    if (const std::optional<DWORD> level = EncoderLevel(o, m_dwFormatValue)) {
        text += ", level " + std::to_string(*level);
    }
    if (o.finishMode) {
        text += ", finish mode " + std::to_string(*o.finishMode);
    }
    return text + (o.fileId ? ", file identifier given" : "");
}

// Adds the choices that quarnel's own pipeline applies and the converter is not told about, so
// that the identifier is derived from them as well.
std::string CConversionJob::ProcessingText() const
{
    const CConvertOptions &o = m_options;
    return ConverterSettingsText() + (o.normDb ? ", norm " + std::to_string(*o.normDb) + " dB" : "") +
           (o.bMixFirst ? ", first channels" : "") + (o.bNoDither ? ", no dither" : "");
}

std::string CConversionJob::OutputName() const
{
    return m_planned.output == "-" ? std::string("standard output") : m_planned.output;
}

std::string CConversionJob::InputName() const
{
    return m_planned.input == "-" ? std::string("standard input") : m_planned.input;
}

// The first message is kept, since later failures are often only its consequences. The result is
// always false, so that a step can end with "return Fail(...)".
bool CConversionJob::Fail(const std::string &file, const std::string &message)
{
    if (m_result.error.empty()) {
        m_result.error = file + ": " + message;
    }
    return false;
}

bool CConversionJob::Refused(const std::string &what, HRESULT hr)
{
    return Fail(OutputName(), "the converter refuses " + what + " (" + HresultText(hr) + ")");
}

bool CConversionJob::CheckOutput()
{
    const std::string &output = m_planned.output;
    // A non-empty holder names what already has this output path. The job gives up before it
    // touches the folder or the file.
    if (!m_outputHolder.empty()) {
        return Fail(InputName(), "not converted: " + OutputName() + " is already the output of " + m_outputHolder +
                                     "; give the inputs different names (with --name, fields that tell them "
                                     "apart), or --rename-collisions");
    }
    const std::string folder = FolderOf(output);
    std::error_code error;
    // Folders are made only under an output directory that was given, and not in a dry run. The
    // error is ignored here because the is_directory test below reports a folder that is still
    // absent.
    if (!m_options.outputDir.empty() && !m_options.bDryRun) {
        std::filesystem::create_directories(folder, error);
    }
    // A dry run with an output directory accepts a folder that does not exist, because a real run
    // would create it first.
    if (!std::filesystem::is_directory(folder, error) && !(m_options.bDryRun && !m_options.outputDir.empty())) {
        const bool bFile = std::filesystem::exists(folder, error);
        return Fail(OutputName(), "the output folder '" + folder + (bFile ? "' is a file" : "' does not exist"));
    }
    // Stands before the tests of -n and -y, so not even -y lets a conversion write over its own
    // input.
    if (m_planned.input != "-" && SameFile(m_planned.input, output)) {
        return Fail(OutputName(), "is the input file itself; choose another output name");
    }
    if (std::filesystem::is_directory(output, error)) {
        return Fail(OutputName(), "is a folder; give a file name");
    }
    // symlink_status looks at the link and not at its target, so a link that points nowhere still
    // counts as an existing output. Standard output never does.
    const bool bExists = output != "-" && std::filesystem::exists(std::filesystem::symlink_status(output, error));
    // -n is tested before -y: with both set, an existing output is kept. This is a skip and not a
    // failure, so the method returns true and leaves the reason in m_result.
    if (bExists && m_options.bSkipExisting) {
        m_result.skipReason = "the output " + output + " exists";
        m_result.bKeptExisting = true;
        return true;
    }
    if (bExists && !m_options.bOverwrite) {
        return Fail(OutputName(), "already exists (use -y to overwrite it, -n to skip it)");
    }
    return true;
}

bool CConversionJob::OpenInput()
{
    CInputPolicy policy;
    policy.nMaxCopyBytes = m_options.maxInputSize;
    policy.bMayStream = !m_options.normDb && !m_options.loudnessLufs; // a first pass reads the input twice
    if (!m_input.Open(m_planned.input, policy)) {
        return Fail(InputName(), m_input.Error());
    }
    std::string error;
    std::unique_ptr<CAudioReader> pReader = OpenAudioReader(m_input, &error);
    // Asked only after no reader took the input, to replace the reader's message with a plainer
    // one for a file of 0 bytes.
    if (!pReader && IsEmptyFile(m_planned.input)) {
        return Fail(InputName(), "is empty (0 bytes): there is no audio in it");
    }
    if (!pReader) {
        return Fail(InputName(), "cannot read it as audio: " + error);
    }
    const CInputFormat &format = pReader->Format();
    m_result.nInputRate = static_cast<DWORD>(format.nRate);
    m_result.nInputChannels = static_cast<DWORD>(format.nChannels);
    // Without a --bits value the output has 16 or 24 bits: an 8-bit input gives 16, a 32-bit input
    // gives 24.
    m_result.nBits = static_cast<DWORD>(m_options.bits.value_or(format.nBits > 16 ? 24 : 16));
    ApplyOutputShape(format);
    m_pReader = std::move(pReader);
    // OpenPipeline moves m_pReader into the pipeline. This plain pointer still reaches the same
    // reader afterwards, for its length and its decoder messages, but does not own it.
    m_pInputReader = m_pReader.get();
    // Must follow ApplyOutputShape and the line above: the choice depends on the output's rate,
    // channels and mask, and on the size OutputBytes works out through m_pInputReader.
    ChooseWriter();
    return true;
}

void CConversionJob::ApplyOutputShape(const CInputFormat &input)
{
    const COutputShape shape = ChooseOutputShape(m_format, m_options, input);
    m_result.nOutputRate = shape.nRate;
    m_result.nOutputChannels = shape.nChannels;
    m_dwOutputMask = shape.dwChannelMask;
    if (!shape.foldReason.empty()) {
        // Said once per run: a library of surround files would say it for each.
        const std::string note = std::to_string(m_result.nInputChannels) + " channels folded down to " +
                                 (shape.nChannels == 1 ? "mono: " : "stereo: ") + shape.foldReason;
        // The note goes into the warnings of each folded file's result, even when the console has
        // already said it for another file.
        m_notes.push_back(note);
        // The key starts at the colon and so leaves out the channel count: files of 6 and of 8
        // channels folded for the same reason share one warning.
        m_console.PrintWarningOnce(note.substr(note.find(':')),
                                   InputName() + ": " + note + " (said once; other such files are folded too)");
    }
}

bool CConversionJob::CheckFixedFormat()
{
    const DWORD nOnlyRate = m_format.rates.Only();
    const DWORD nOnlyChannels = m_format.channels.Only();
    // A zero from Only is taken as "not tied to one value". This check is for formats fixed in
    // both rate and channels; CheckChannels and CheckEncoderLimits deal with the others.
    if (nOnlyRate == 0 || nOnlyChannels == 0) {
        return true;
    }
    const std::string only = FormatName(m_format.dwValue) + " output is " + std::to_string(nOnlyRate) + " Hz " +
                             (nOnlyChannels == 2 ? "stereo" : "mono") + " only";
    if (m_result.nOutputRate != nOnlyRate) {
        return Fail(OutputName(), only + ": leave out -r or give -r " + std::to_string(nOnlyRate));
    }
    if (m_result.nOutputChannels != nOnlyChannels) {
        return Fail(OutputName(), only + ": leave out -c or give -c " + std::to_string(nOnlyChannels));
    }
    return true;
}

bool CConversionJob::CheckChannels()
{
    const DWORD nIn = m_result.nInputChannels;
    const DWORD nOut = m_result.nOutputChannels;
    const CChannelCounts &counts = m_format.channels;
    if (counts.IsAny()) {
        return true;
    }
    // With no channel count asked for and none changed, the cause is the input, so the message
    // names it. The test below covers a count that was asked for or chosen, and names the output.
    if (!m_options.channels && nOut == nIn && !counts.Allows(nIn)) {
        return Fail(InputName(), "has " + std::to_string(nIn) + " channels; " + FormatName(m_format.dwValue) +
                                     " output allows " + counts.Text() + " channels");
    }
    if (!counts.Allows(nOut)) {
        return Fail(OutputName(), FormatName(m_format.dwValue) + " output allows " + counts.Text() + " channels, not " +
                                      std::to_string(nOut));
    }
    return true;
}

bool CConversionJob::OpenPipeline()
{
    CProcessSettings settings;
    // The converter takes 13 rates: another input rate is converted here, to the rate asked for.
    const bool bHostRate = !IsSupportedRate(m_result.nInputRate);
    // With a rate the converter does not take, the pipeline delivers the output rate and the
    // converter has nothing left to resample. Otherwise the input rate passes through and the
    // converter does the resampling.
    settings.nRate = static_cast<int>(bHostRate ? m_result.nOutputRate : m_result.nInputRate);
    settings.nChannels = static_cast<int>(m_result.nOutputChannels);
    settings.nBits = static_cast<int>(m_result.nBits);
    settings.mix = m_options.bMixFirst ? EChannelMix::First : EChannelMix::Average;
    settings.bDither = !m_options.bNoDither;
    settings.bSalvage = m_options.bSalvage;
    settings.dGainDb = m_options.gainDb.value_or(0.0);
    // The settings above must be complete by now, because the peak pass copies them. The gain
    // found replaces the one from --gain and is not added to it; the same holds for the loudness
    // target below.
    if (m_options.normDb && !NormalisingGain(settings, &settings.dGainDb)) {
        return false;
    }
    if (m_options.loudnessLufs && !TargetGain(&settings.dGainDb)) {
        return false;
    }
    // Kept for later steps: GatherTags adjusts the level fields by it, and RecordLoudness reports
    // it.
    m_dGainDb = settings.dGainDb;
    if (!m_pipeline.Initialize(std::move(m_pReader), settings)) {
        return Fail(InputName(), m_pipeline.Error());
    }
    // Comes after Initialize because the meter is set up from the rate, channels and sample width
    // the pipeline really delivers.
    return StartMeter();
}

// Without an album gain the job measures its own input. With one, an error from any file of the
// album stops this job too, so no part of the album is converted with a different gain. An album
// without loudness gets 0 dB.
bool CConversionJob::TargetGain(double *pdGainDb)
{
    if (m_pAlbumGain == nullptr) {
        return MeasuredTargetGain(pdGainDb);
    }
    if (!m_pAlbumGain->error.empty()) {
        return Fail(InputName(), "not converted: " + m_pAlbumGain->error);
    }
    ReportHeldGain(m_pAlbumGain->gain);
    *pdGainDb = m_pAlbumGain->gain ? m_pAlbumGain->gain->dGainDb : 0.0;
    return true;
}

// Reads the whole input once before the conversion proper, which is why OpenInput does not let the
// input stream when a loudness target is set. Silence gives no gain, and 0 dB is used.
bool CConversionJob::MeasuredTargetGain(double *pdGainDb)
{
    CLoudnessMeter meter;
    std::string error;
    if (!MeasureInputLoudness(m_input, meter, error)) {
        return Fail(InputName(), "measuring its loudness failed: " + error);
    }
    const std::optional<CTargetGain> gain =
        PlanTargetGain(meter.Result(), *m_options.loudnessLufs, m_options.truePeakDbtp);
    ReportHeldGain(gain);
    *pdGainDb = gain ? gain->dGainDb : 0.0;
    return true;
}

// A gain that reaches its target is not mentioned. One held back by the true-peak ceiling is
// information, while silence is a warning because no target could be applied.
void CConversionJob::ReportHeldGain(const std::optional<CTargetGain> &gain)
{
    if (!gain) {
        m_console.PrintWarning(InputName() + ": has no loudness to measure (silence); converted without gain");
    } else if (gain->Held()) {
        m_console.PrintInfo("quarnel: " + OutputName() + ": " + HeldText(*gain, m_options.truePeakDbtp));
    }
}

// The PCM delivered is what the converter writes at the output's width and
// channels; at the output rate too unless the converter resamples it, which
// leaves the loudness as it is.
bool CConversionJob::StartMeter()
{
    // The meter is needed for the ReplayGain fields and to report the level reached with a
    // loudness target. Without one Stream may choose a plain copy.
    if (!m_options.replayGain && !m_options.loudnessLufs) {
        return true;
    }
    const CInputFormat &input = m_pipeline.Reader().Format();
    // The input's channel positions fit only while the channel count is unchanged. After mixing,
    // the usual WAVE order for the new count is used.
    const std::vector<EChannelPosition> positions =
        input.nChannels == m_pipeline.Channels() ? input.positions : WaveChannelOrder(m_pipeline.Channels());
    m_pMeter = std::make_unique<CLoudnessMeter>();
    const EMeterSamples samples = m_pipeline.Bits() == 16 ? EMeterSamples::Int16 : EMeterSamples::Int24;
    if (!m_pMeter->Start(m_pipeline.Rate(), positions, samples)) {
        return Fail(InputName(), "cannot measure its loudness: " + m_pMeter->Error());
    }
    // Attached only once Start has succeeded, so that the pipeline never feeds a meter that is not
    // ready.
    m_pipeline.MeasureInto(m_pMeter.get());
    return true;
}

void CConversionJob::RecordLoudness()
{
    if (!m_pMeter) {
        return;
    }
    // Detached first, because for an album file EndWriting soon moves the meter out of this job
    // and the pipeline must not keep its address.
    m_pipeline.MeasureInto(nullptr);
    const CLoudness measured = m_pMeter->Result();
    m_result.gainAppliedDb = m_dGainDb;
    char text[160];
    // For silence the loudness and true peak in the result stay unset, so that no made-up number
    // is reported.
    if (measured.HasLoudness()) {
        m_result.loudnessLufs = measured.dIntegratedLufs;
        m_result.truePeakDbtp = measured.TruePeakDbtp();
        std::snprintf(text, sizeof text, ": %.1f LUFS, true peak %.1f dBTP, gain %.1f dB", measured.dIntegratedLufs,
                      measured.TruePeakDbtp(), m_dGainDb);
    } else {
        std::snprintf(text, sizeof text, ": no loudness (silence), gain %.1f dB", m_dGainDb);
    }
    m_console.PrintInfo("quarnel: " + OutputName() + text);
    // The fields go into m_tags, so this method has to run before WriteHostTags writes them to the
    // file.
    if (m_options.replayGain) {
        SetTrackGainFields(m_tags, measured);
    }
}

// Call it after Run. The result is copied here and not in EndWriting because success, warnings and
// clipping are recorded only after EndWriting returns. It gives null for a job that failed or is
// not part of an album, and ownership passes to the caller.
std::unique_ptr<CAlbumMember> CConversionJob::TakeAlbumMember()
{
    if (m_pAlbumMember) {
        m_pAlbumMember->result = m_result;
    }
    return std::move(m_pAlbumMember);
}

bool CConversionJob::NormalisingGain(const CProcessSettings &settings, double *pdGainDb)
{
    std::string error;
    std::unique_ptr<CAudioReader> pReader = OpenAudioReader(m_input, &error);
    if (!pReader) {
        return Fail(InputName(), "cannot read it again to find its peak: " + error);
    }
    // The pass uses the rate, channel and mixing settings of the real one with the gain at 0 dB,
    // so that the peak belongs to the signal that will be amplified.
    CProcessSettings measure = settings;
    measure.dGainDb = 0.0;
    measure.bMeasureOnly = true;
    CPcmPipeline pass;
    if (!pass.Initialize(std::move(pReader), measure)) {
        return Fail(InputName(), pass.Error());
    }
    std::vector<uint8_t> scratch(static_cast<size_t>(kMeasureFrames * pass.BytesPerFrame()));
    int64_t nGot = 0;
    // The body is empty on purpose: the samples are thrown away, and only the peak the pipeline
    // tracks while reading matters. The loop ends on 0 at the end of the input or on a negative
    // value for an error.
    while ((nGot = pass.Read(scratch.data(), kMeasureFrames)) > 0) {
    }
    if (nGot < 0) {
        return Fail(InputName(), "reading the input to find its peak failed: " + pass.Error());
    }
    // For --norm -1 and a peak of 0.5, which is -6.02 dB, the gain is -1 + 6.02 = 5.02 dB. Silence
    // has a peak of 0, which has no logarithm, and gets 0 dB.
    const double dPeak = pass.Peak();
    *pdGainDb = dPeak > 0.0 ? *m_options.normDb - 20.0 * std::log10(dPeak) : 0.0;
    return true;
}

void CConversionJob::ReportClipping()
{
    const uint64_t ullClipped = m_pipeline.ClippedSamples();
    m_result.ullClippedSamples = ullClipped;
    if (ullClipped == 0) {
        return;
    }
    // A peak of 1.25 is 1.94 dB above full scale. With --gain 3 that leaves 1.06, and rounding
    // down suggests --gain 1; rounding up could clip again.
    const double dOverDb = 20.0 * std::log10(static_cast<double>(m_pipeline.Peak()));
    const double dSuggested = std::floor(m_options.gainDb.value_or(0.0) - dOverDb);
    char szGain[32];
    std::snprintf(szGain, sizeof szGain, "%.0f", dSuggested);
    m_console.PrintError(OutputName() + ": " + GroupedDigits(ullClipped) + " samples clipped; try --gain " + szGain +
                         (m_options.normDb ? "" : " or --norm"));
}

void CConversionJob::ReportWarnings()
{
    // The assignment replaces the whole list, so the notes are added after it. They are not
    // printed here because ApplyOutputShape has already passed them to the console.
    m_result.warnings = m_pipeline.Warnings();
    for (const std::string &warning : m_result.warnings) {
        m_console.PrintWarning(InputName() + ": " + warning);
    }
    m_result.warnings.insert(m_result.warnings.end(), m_notes.begin(), m_notes.end());
}

void CConversionJob::ReportDecoderMessages()
{
    // The reader pointer is null when the job ended before OpenInput succeeded.
    if (!m_options.bVerbose || m_pInputReader == nullptr) {
        return;
    }
    for (const std::string &message : m_pInputReader->DecoderMessages()) {
        m_console.PrintInfo("quarnel: " + InputName() + ": " + message);
    }
}

bool CConversionJob::CheckEncoderLimits()
{
    // The job works on its own copy of the bit rate, which FitBitRateToRate may change. From here
    // on the steps use m_bitRate and not the option.
    m_bitRate = m_options.bitRate;
    // Only output into a directory gets its bit rate fitted to the file. For a single named
    // output, a bit rate that does not suit the rate is left for the check below to report.
    if (!m_options.outputDir.empty() && m_bitRate.value_or(0) != 0) {
        FitBitRateToRate();
    }
    const std::string problem = FormatSettingsProblem(m_format, m_result.nOutputRate, m_bitRate);
    return problem.empty() ? true : Fail(OutputName(), problem);
}

// One --bitrate for files of several rates: as MP3 encoders do, a file whose
// rate has no such bit rate gets the nearest it has.
void CConversionJob::FitBitRateToRate()
{
    const DWORD nFitting = FittingBitRate(m_format, m_result.nOutputRate, *m_bitRate);
    if (nFitting != *m_bitRate) {
        m_console.PrintWarning(OutputName() + ": " + m_format.pszKind + " at " + std::to_string(m_result.nOutputRate) +
                               " Hz has no bit rate " + KiloText(*m_bitRate) + "; writing it at " + KiloText(nFitting));
        m_bitRate = nFitting;
    }
}

bool CConversionJob::CheckFileSize()
{
    const uint64_t nBytes = ExpectedFileBytes();
    // An expected size of 0 stands for a format without a limit or an input of unknown length, and
    // so always passes.
    if (nBytes <= m_format.nMaxFileBytes) {
        return true;
    }
    return Fail(OutputName(), DescribeFileTooLarge(m_format, nBytes));
}

// Gives 0 when there is nothing to check against. PrepareOutputFile passes the same number to
// Reserve, so in those cases no size is asked for there either.
uint64_t CConversionJob::ExpectedFileBytes() const
{
    const int64_t llBytes = OutputBytes();
    return m_format.nMaxFileBytes == 0 || llBytes < 0 ? 0 : static_cast<uint64_t>(llBytes);
}

// An example: 441000 frames at 44100 Hz become 480000 at 48000 Hz; in stereo with 24 bits that is
// 480000 * 2 * 3 = 2880000 bytes, plus the header. The result is -1 when the reader does not know
// its length. The product is taken in double so that long inputs do not overflow it.
int64_t CConversionJob::OutputBytes() const
{
    const int64_t nFrames = m_pInputReader->Format().nFrames;
    if (nFrames < 0 || m_result.nInputRate == 0) {
        return -1;
    }
    // The audio at the output rate, and the largest header the writer writes.
    const double dFrames = static_cast<double>(nFrames) * m_result.nOutputRate / m_result.nInputRate;
    return static_cast<int64_t>(dFrames * m_result.nOutputChannels * (m_result.nBits / 8) +
                                static_cast<double>(m_format.nMaxHeaderBytes));
}

void CConversionJob::ChooseWriter()
{
    const CWaveOutput output{m_result.nOutputChannels, m_dwOutputMask, OutputBytes()};
    const CWaveWriterChoice choice =
        ChooseWaveWriter(m_dwFormatValue, m_options.rf64.value_or(ERf64Mode::Auto), output);
    // The mask is taken over even when the format stays the same.
    m_dwOutputMask = choice.dwChannelMask;
    // The format is held in three places, and all of them must change together. After this
    // m_planned still has the value first planned, so later steps have to use m_dwFormatValue and
    // m_format.
    if (choice.dwFormatValue != m_dwFormatValue) {
        m_dwFormatValue = choice.dwFormatValue;
        m_format = FormatOfValue(m_dwFormatValue);
        m_result.dwFormatValue = m_dwFormatValue;
    }
}

// m_pConverter holds the object and m_pControl its settings interface. The file sink, filter and
// seeking interfaces are asked of the same object later, so all settings reach the converter that
// does the writing.
bool CConversionJob::CreateConverter()
{
    HRESULT hr = m_factory.CreateConverter(IID_IUnknown, m_pConverter.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = m_pConverter.QueryInto(IID_IQuarnelConv10, m_pControl);
    }
    if (FAILED(hr)) {
        return Fail(OutputName(), "cannot create the converter (" + HresultText(hr) + ")");
    }
    return true;
}

namespace {

// The identifier a host encoder stores: 40 upper-case hexadecimal digits, or
// none for none given or 20 zero bytes (the converter's writers store none then).
std::string FileIdText(const std::optional<CFileId> &fileId)
{
    if (!fileId || std::all_of(fileId->begin(), fileId->end(), [](BYTE b) { return b == 0; })) {
        return {};
    }
    std::string text;
    for (const BYTE b : *fileId) {
        char digits[3];
        // Two digits per byte keep the leading zero: 0x0A gives "0A", and 20 bytes give 40 digits.
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(b));
        text += digits;
    }
    return text;
}

} // namespace

bool CConversionJob::HandOverEncoderFactory()
{
    CHostEncoderJob job;
    job.shape = {m_result.nOutputRate, m_result.nOutputChannels, m_result.nBits};
    job.dwChannelMask = m_dwOutputMask;
    // Options that were not given fall back to the format's own defaults, so the encoder always
    // receives a definite value.
    job.settings.nQuality = m_options.quality.value_or(m_format.quality.nDefault);
    job.settings.nCompression = m_options.compression.value_or(m_format.compression.nDefault);
    job.settings.nThreads = m_nEncoderThreads;
    job.settings.nSourceRate = m_result.nInputRate;
    job.settings.fileIdText = FileIdText(m_options.fileId);
    job.settings.eOpusRateControl = m_options.opusRateControl.value_or(EOpusRateControl::Vbr);
    // Such an encoder stores the tags when it starts, so they travel with the job. This is why
    // GatherTags has to run before this method.
    if (m_format.bEncoderTags) {
        job.settings.tags = SndfileTagsOf(m_format, m_tags, m_tagsLeftOut);
    }
    CComPtr<IUnknown> pFactory;
    auto pReport = std::make_shared<CHostEncoderReport>();
    HRESULT hr = CreateHostEncoderFactory(m_dwFormatValue, job, pReport, pFactory.Put());
    // Only S_OK brings a factory. With another success code the converter is left to its own
    // writer and m_pEncoderReport stays null, which ReadCounters takes to mean that no host
    // encoder counts the frames.
    if (hr == S_OK) {
        hr = m_pControl->SetHostEncoderFactory(pFactory.Get());
        m_pEncoderReport = std::move(pReport);
    }
    return SUCCEEDED(hr) ? true : Refused("the host's encoder factory", hr);
}

bool CConversionJob::Configure()
{
    // The tags come first, because the encoder job may carry them.
    if (!GatherTags() || !HandOverEncoderFactory()) {
        return false;
    }
    HRESULT hr = m_pControl->SetOutputFormatValue(m_dwFormatValue);
    if (FAILED(hr)) {
        return Refused("the output format " + DescribeFormat(m_dwFormatValue), hr);
    }
    if (FAILED(hr = m_pControl->SetOutputChannels(m_result.nOutputChannels))) {
        return Refused(std::to_string(m_result.nOutputChannels) + " output channels for " +
                           FormatName(m_dwFormatValue) + " output",
                       hr);
    }
    if (FAILED(hr = m_pControl->SetOutputSampleRate(m_result.nOutputRate))) {
        return Refused("the output rate " + std::to_string(m_result.nOutputRate) + " Hz", hr);
    }
    return ConfigureEncoderSettings() && HandOverTags();
}

bool CConversionJob::ConfigureEncoderSettings()
{
    const CConvertOptions &o = m_options;
    HRESULT hr = S_OK;
    // Settings that were not given are not sent, so the converter's own defaults stay in force.
    // The bit rate sent is the one already fitted to the file.
    if (m_bitRate && FAILED(hr = m_pControl->SetBitRate(*m_bitRate))) {
        return Refused("--bitrate " + std::to_string(*m_bitRate), hr);
    }
    const std::optional<DWORD> level = EncoderLevel(o, m_dwFormatValue);
    if (level && FAILED(hr = m_pControl->SetBitRateLevel(*level))) {
        return Refused("the bit-rate level " + std::to_string(*level), hr);
    }
    if (!ConfigureFileId()) {
        return false;
    }
    if (o.finishMode && FAILED(hr = m_pControl->SetFinishMode(*o.finishMode))) {
        return Refused("--finish-mode " + std::to_string(*o.finishMode), hr);
    }
    return true;
}

// A format that stores a file identifier gets the one --file-id gives. Without
// one quarnel asks for none (20 zero bytes) instead of letting the component
// make a random one. The MPEG-4 writer takes zeros for "make one", so .m4a and
// .aac get one derived from the input and the settings. Either way the same
// conversion of the same input gives the same file.
bool CConversionJob::ConfigureFileId()
{
    if (m_format.eFileId == EFileId::None || m_format.eEncoder != EHostEncoder::None) {
        return true; // the host's encoder has it from the job
    }
    CFileId fileId = m_options.fileId.value_or(CFileId{});
    const bool bNone = std::all_of(fileId.begin(), fileId.end(), [](BYTE b) { return b == 0; });
    // bNone is true both without --file-id and for an identifier of 20 zero bytes, so either case
    // gets a derived one in a format that needs it.
    if (bNone && m_format.eFileId == EFileId::Derived && !DeriveInputFileId(&fileId)) {
        return false;
    }
    const HRESULT hr = m_pControl->SetFileId(fileId.data());
    return SUCCEEDED(hr) ? true : Refused(m_options.fileId ? "--file-id" : "the file identifier", hr);
}

bool CConversionJob::DeriveInputFileId(CFileId *pFileId)
{
    // A pipe read as it comes cannot be read twice: its identifier comes from the settings alone.
    if (m_input.IsStreamed()) {
        *pFileId = *DeriveFileId(ProcessingText(), -1);
        return true;
    }
    // A separate descriptor is opened for this reading and belongs to this method, which closes it
    // on success and on failure.
    const int fd = m_input.NewDescriptor();
    if (fd < 0) {
        return Fail(InputName(), "cannot read it again for the file identifier: " + m_input.Error());
    }
    const std::optional<CFileId> derived = DeriveFileId(ProcessingText(), fd);
    // Saved before close, which may overwrite errno and so change the reason given in the message.
    const int nError = errno;
    close(fd);
    if (!derived) {
        return Fail(InputName(), std::string("reading it for the file identifier failed: ") + std::strerror(nError));
    }
    *pFileId = *derived;
    return true;
}

bool CConversionJob::GatherTags()
{
    // Needs an open pipeline, because the tags come partly from its reader.
    m_tags = ConversionTags(m_input, m_planned.input, m_pipeline.Reader().Tags(), m_options);
    // Checked before the tags go to an encoder or a tag writer, so text that is not UTF-8 stops
    // the job before an output file is created.
    if (const std::string name = FieldNotUtf8(m_tags); !name.empty()) {
        return Fail(InputName(), "the " + name + " tag is not valid UTF-8 text");
    }
    // Starts the list of what is left out. Later steps only add to it, and ReportTagsLeftOut
    // prints it at the end.
    m_tagsLeftOut = m_tags.notCarried;
    // Uses the gain settled in OpenPipeline, because the level fields describe the audio before
    // that gain was applied.
    AdjustLevelFields(m_tags, m_dGainDb, m_tagsLeftOut);
    // Pictures that are too big are reported and dropped; the conversion goes on without them.
    for (const std::string &problem : LeaveOutPicturesTooBig(m_dwFormatValue, m_tags)) {
        m_console.PrintError(OutputName() + ": " + problem);
    }
    return true;
}

// The converter's tag step, or quarnel's after it, writes them from the property source.
bool CConversionJob::HandOverTags()
{
    // Without tags the converter gets no property source at all.
    if (m_tags.Empty()) {
        return true;
    }
    CComPtr<ITagProperties> pSource;
    HRESULT hr = CreateTagPropertySource(m_tags, pSource.Put());
    if (FAILED(hr)) {
        return Fail(OutputName(), "cannot hand the tags to the converter (" + HresultText(hr) + ")");
    }
    hr = m_pControl->SetTagPropertySource(pSource.Get());
    return SUCCEEDED(hr) ? true : Refused("the tags", hr);
}

// The converter's tag step wrote what the tag components take (WAVE's RIFF
// INFO, MP3's first ID3v2 tag); the host writes every field and picture. An
// encoder that stores the tags itself (RF64, W64, CAF) was handed them at the
// start: what was measured since comes too late for it.
bool CConversionJob::WriteHostTags()
{
    if (m_format.bEncoderTags && m_options.replayGain) {
        m_tagsLeftOut.push_back("the ReplayGain fields (" + FormatName(m_dwFormatValue) +
                                " output stores its tags before the audio is measured)");
    }
    if (m_tags.Empty() || m_format.bEncoderTags) {
        return true;
    }
    std::string error;
    // EndWriting builds the same pair of options for an album member, whose tags are written again
    // later. A change here is needed there as well.
    const CTagWriteOptions options{m_options.id3v2Version.value_or(4), m_format.eEncoder == EHostEncoder::Sndfile};
    // Works on the pending file, so a failure leaves the final output path as it was.
    const ETagWrite written = WriteFileTags(m_pOutput->ConverterPath(), m_tags, options, error, m_tagsLeftOut);
    if (written == ETagWrite::Failed) {
        return Fail(OutputName(), "cannot write the tags into the file: " + error + "; nothing was written");
    }
    // A container that cannot hold tags is no failure: the audio is good, and the loss is only
    // noted for the verbose report.
    if (written == ETagWrite::NotThisContainer) {
        m_tagsLeftOut.push_back("every field and picture (" + FormatName(m_dwFormatValue) + " output holds no tags)");
    }
    return true;
}

// Without --file-id the MPEG-4 writer still stores an identifier (one derived
// from the conversion); --no-tags takes it out again.
bool CConversionJob::RemovePrivateTags()
{
    // The upper 16 bits of a format value hold its format code, so the test covers every MP4 value
    // whatever its lower half says.
    const bool bStoresOwnId = (m_dwFormatValue >> 16) == QCONV_FORMAT_CODE_MP4;
    if (!m_options.bNoTags || m_options.fileId || !bStoresOwnId) {
        return true;
    }
    std::string error;
    if (!RemoveStoredFileId(m_pOutput->ConverterPath(), error)) {
        return Fail(OutputName(),
                    "cannot take the file identifier out of the file: " + error + "; nothing was written");
    }
    return true;
}

void CConversionJob::ReportTagsLeftOut()
{
    if (!m_options.bVerbose || m_tagsLeftOut.empty()) {
        return;
    }
    std::string text;
    for (const std::string &what : m_tagsLeftOut) {
        text += (text.empty() ? "" : "; ") + what;
    }
    m_console.PrintInfo("quarnel: " + OutputName() + ": not carried into it: " + text);
}

bool CConversionJob::Stream()
{
    // A measured output needs its samples to pass the meter: it is never a plain copy.
    if (!m_pMeter) {
        m_pStreamCopy =
            CStreamCopy::For(m_input, m_planned.input != "-", m_options.bSalvage, m_pipeline,
                             {m_dwFormatValue, static_cast<int>(m_result.nOutputRate),
                              static_cast<int>(m_result.nOutputChannels), static_cast<int>(m_result.nBits)});
    }
    // A null m_pStreamCopy means that the samples have to go through the converter.
    if (m_pStreamCopy && m_options.bVerbose) {
        m_console.PrintInfo(InputName() + " -> " + OutputName() +
                            ": no sample changes; the audio is copied behind the converter's header");
    }
    // The converter must know its output path before RunGraph connects it, because its writer
    // starts at the connection.
    return PrepareOutputFile() && CreateSource() && RunGraph();
}

bool CConversionJob::PrepareOutputFile()
{
    // The converter is given the path of the pending output and not the planned one. The planned
    // name is filled only by Commit.
    m_pOutput = std::make_unique<CPendingOutput>(m_planned.output);
    if (!m_pOutput->Create()) {
        return Fail(OutputName(), m_pOutput->Error());
    }
    std::u16string path;
    if (!qrt::Utf8ToUtf16(m_pOutput->ConverterPath(), path)) {
        return Fail(OutputName(), "the output path is not valid UTF-8");
    }
    CComPtr<IFileSinkFilter> pSink;
    HRESULT hr = m_pConverter.QueryInto(IID_IFileSinkFilter, pSink);
    // The path is set through both the standard sink interface and the converter's own, and a
    // failure of either one ends the job.
    if (SUCCEEDED(hr)) {
        hr = pSink->SetFileName(path.c_str(), nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = m_pControl->SetOutputPath(path.c_str());
    }
    if (FAILED(hr)) {
        return Fail(OutputName(), "cannot create the output file (" + HresultText(hr) + ")");
    }
    // Made from the estimate, which is 0 when the length is unknown. The call has no result that
    // is looked at, so it cannot fail the job here.
    m_pOutput->Reserve(ExpectedFileBytes());
    return true;
}

bool CConversionJob::CreateSource()
{
    HRESULT hr = S_OK;
    m_pSource = CSoundSourceFilter::Create(&m_pipeline, &hr);
    if (m_pSource == nullptr) {
        return Fail(OutputName(), "cannot create the source filter (" + HresultText(hr) + ")");
    }
    // m_pSourceFilter keeps the filter alive. m_pSource is a plain pointer to the same object,
    // used to reach its output pin, and must not be used once m_pSourceFilter lets go.
    m_pSourceFilter = CComPtr<IBaseFilter>::Attach(m_pSource);
    return true;
}

bool CConversionJob::RunGraph()
{
    CComPtr<IBaseFilter> pConverterFilter;
    HRESULT hr = m_pConverter.QueryInto(IID_IBaseFilter, pConverterFilter);
    if (FAILED(hr)) {
        return Fail(OutputName(), "the converter is no filter (" + HresultText(hr) + ")");
    }
    // The result is ignored because seeking only serves the progress display; PollProgress copes
    // with a null pointer.
    m_pConverter.QueryInto(IID_IMediaSeeking, m_pSeeking);
    CConverterGraph graph;
    bool bConnecting = false;
    // The cause is kept per thread, and an earlier job may have left one on this thread. Clearing
    // it makes sure that what is read after Build belongs to this connection.
    CFailureCause::ResetThisThread();
    hr = graph.Build(m_pSourceFilter.Get(), m_pSource->SourcePin(), pConverterFilter.Get(), &bConnecting);
    // bConnecting tells a refused connection, where the writer may have failed already, from a
    // graph that could not be set up at all.
    if (FAILED(hr) && bConnecting) {
        return ConnectionFailed(hr, CFailureCause::OfThisThread());
    }
    if (FAILED(hr)) {
        return Fail(OutputName(), "cannot build the filter graph (" + HresultText(hr) + ")");
    }
    if (m_pStreamCopy) {
        // Connected, the converter has written its header; no audio goes through it.
        m_bStreamComplete = true;
        return true;
    }
    return WaitForStream(graph);
}

// The writer starts at the connection: it may have found the disk full
// before writing any audio (its header, the encoder's first pages).
bool CConversionJob::ConnectionFailed(HRESULT hr, const CFailureCause &cause)
{
    // A full disk is looked for in three places, as the room left now may differ from what it was
    // at the failure. Only then is the encoder's own error considered, and last a general refusal.
    const bool bEncoderFull = m_pEncoderReport && m_pEncoderReport->Failure().IsDiskFull();
    if (cause.IsDiskFull() || bEncoderFull || HasNoRoom(FolderOf(m_planned.output))) {
        CWriterFailure failure;
        failure.bDiskFull = true;
        return Fail(OutputName(), DescribeWriterFailure(failure));
    }
    // WriterFailed needs the pending output and the source filter, and both exist by now. The
    // writer status in m_result has not been read yet at this point, so the encoder's text carries
    // the reason.
    if (!EncoderFailureText().empty()) {
        return WriterFailed(hr);
    }
    return Fail(OutputName(), "the converter cannot write " + FormatName(m_dwFormatValue) +
                                  " output from this input (" + HresultText(hr) + ")");
}

bool CConversionJob::WaitForStream(CConverterGraph &graph)
{
    HRESULT hr = graph.Run();
    if (FAILED(hr)) {
        return Fail(OutputName(), "cannot run the filter graph (" + HresultText(hr) + ")");
    }
    PollProgress();
    // PollProgress is called during the wait both to update the console and to say whether to go
    // on.
    const LONG evCode = graph.WaitForEnd([this] { return PollProgress(); });
    graph.Stop();
    // Once more after the graph has stopped, so that the console gets the final position.
    PollProgress();
    m_hrStream = m_pSource->SourcePin()->StreamError();
    // Both conditions are needed: the end event alone does not show that the source read its input
    // without an error.
    m_bStreamComplete = evCode == EC_COMPLETE && m_hrStream == S_OK;
    return true;
}

bool CConversionJob::PollProgress()
{
    LONGLONG llDoneMs = 0;
    m_pControl->GetDurationMs(&llDoneMs);
    // -1 stands for an unknown total and is passed to the console as it is, undivided.
    LONGLONG llTotal = -1;
    if (!m_pSeeking || FAILED(m_pSeeking->GetDuration(&llTotal))) {
        llTotal = -1;
    }
    m_console.UpdateJob(m_nJob, llDoneMs, llTotal < 0 ? -1 : llTotal / kUnitsPerMs);
    DWORD dwStatus = 0;
    m_pControl->GetWriterStatus(&dwStatus);
    // False asks for the wait to end, either because the writer reported a problem or because a
    // stop signal arrived. EndWriting finds out later which it was.
    return dwStatus == QCONV_STATUS_OK && StopSignal() == 0;
}

// Ends the converter's writing and then decides what happened, in a fixed order: stopped by a
// signal, writer failed, input broke off, nothing to write. Only when none of these holds is the
// file completed and either committed or kept for its album.
bool CConversionJob::EndWriting()
{
    // Cleared so that m_endCause describes only the file calls EndWriting makes on this thread.
    CFailureCause::ResetThisThread();
    const HRESULT hrEnd = m_pControl->EndWriting();
    m_endCause = CFailureCause::OfThisThread();
    m_pControl->GetWriterStatus(&m_result.dwWriterStatus);
    // Has to come before the tests below, since bEmptyRefused depends on the frame count.
    ReadCounters();
    // Tested first because a stop also leaves the stream incomplete and may make the writer fail;
    // those would otherwise be reported as errors.
    if (StopSignal() != 0) {
        m_result.bStopped = true;
        return Fail(OutputName(),
                    std::string("stopped by ") + StopSignalName(StopSignal()) + "; the partial output was removed");
    }
    const bool bWriterFailed = FAILED(hrEnd) || m_result.dwWriterStatus != QCONV_STATUS_OK;
    // Some formats cannot be written without audio. Their writer's failure after 0 frames is put
    // down to the empty input, unless the stream was also cut short.
    const bool bEmptyRefused = bWriterFailed && m_result.ullFrames == 0 && !m_format.bCanBeEmpty;
    if (bWriterFailed && !bEmptyRefused) {
        return WriterFailed(hrEnd);
    }
    const bool bReadFailed = m_hrStream == HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    // An example: the first read fails and the format cannot be empty. The writer then fails with
    // 0 frames, but the read error is the real cause, so this test lets it through to the message
    // about the input. Any other cut-off stream with a failed writer is the writer's failure.
    if (!m_bStreamComplete && bWriterFailed && !bReadFailed) {
        return WriterFailed(hrEnd);
    }
    if (!m_bStreamComplete) {
        const std::string cause = bReadFailed ? "reading the input failed: " + m_pipeline.Error()
                                              : "the stream stopped early (" + HresultText(m_hrStream) + ")";
        const char *pszSalvage = bReadFailed && !m_options.bSalvage ? " (--salvage converts what decodes)" : "";
        return Fail(InputName(), cause + "; nothing was written to " + OutputName() + pszSalvage);
    }
    if (bEmptyRefused) {
        return Fail(InputName(), "holds no audio, and " + FormatName(m_dwFormatValue) + " output cannot be empty" +
                                     EmptyFormatsText() + "; nothing was written to " + OutputName());
    }
    RecordLoudness();
    // The order matters. RecordLoudness has just put the ReplayGain fields into the tags; the
    // copied samples must be in the file before the tags are written; and the identifier is taken
    // out last, from the finished file.
    if ((m_pStreamCopy && !CopySamples()) || !WriteHostTags() || !RemovePrivateTags()) {
        return false;
    }
    ReportTagsLeftOut();
    // An album file is not committed here. The pending output and the meter move into
    // m_pAlbumMember, so m_pOutput and m_pMeter are null afterwards; the tags are copied.
    if (m_bAlbumMember) {
        m_pAlbumMember = std::make_unique<CAlbumMember>(
            CAlbumMember{std::move(m_pOutput),
                         std::move(m_pMeter),
                         m_tags,
                         {m_options.id3v2Version.value_or(4), m_format.eEncoder == EHostEncoder::Sndfile},
                         !m_format.bEncoderTags,
                         m_options.bOverwrite,
                         m_options.bFsync,
                         {}});
        return true;
    }
    // The last step that can fail: until it succeeds, nothing of this conversion stands under the
    // planned name.
    if (!m_pOutput->Commit(m_options.bOverwrite, m_options.bFsync)) {
        return Fail(OutputName(), m_pOutput->Error());
    }
    ReportWriter();
    return true;
}

void CConversionJob::ReportWriter()
{
    if (m_options.bVerbose) {
        // 0 threads when no host encoder took part.
        const unsigned nThreads = m_pEncoderReport ? m_pEncoderReport->Threads() : 0;
        m_console.PrintInfo(InputName() + " -> " + OutputName() + ": written by the " +
                            WrittenByText(m_format, nThreads));
    }
}

// Empty text means that no host encoder failed or none was used. ConnectionFailed relies on this
// to choose its message.
std::string CConversionJob::EncoderFailureText() const
{
    if (!m_pEncoderReport) {
        return {};
    }
    const CEncoderFailure failure = m_pEncoderReport->Failure();
    if (!failure.Failed()) {
        return {};
    }
    return std::string("the ") + EncoderName(m_format.eEncoder) + " encoder failed: " + failure.text;
}

bool CConversionJob::WriterFailed(HRESULT hr)
{
    CWriterFailure failure;
    failure.dwStatus = m_result.dwWriterStatus;
    failure.hrEnd = hr;
    failure.nBytesWritten = m_pOutput->TemporaryBytes();
    failure.nFileSizeLimit = FileSizeLimit();
    failure.hrStream = m_hrStream;
    // A full disk shows in the results, or in what the writing threads' file
    // calls left behind; the room left now may already have been freed by
    // another job that failed on the same disk.
    failure.bDiskFull = NamesFullDisk(hr) || NamesFullDisk(m_hrStream) || m_endCause.IsDiskFull() ||
                        m_pSource->SourcePin()->DeliveryFailureCause().IsDiskFull() ||
                        HasNoRoom(FolderOf(m_planned.output));
    failure.pFormat = &m_format;
    failure.encoderText = EncoderFailureText();
    // A host encoder may have met the full disk itself, so its report counts as well as the
    // converter's results.
    failure.bDiskFull = failure.bDiskFull || (m_pEncoderReport && m_pEncoderReport->Failure().IsDiskFull());
    return Fail(OutputName(), DescribeWriterFailure(failure));
}

bool CConversionJob::CopySamples()
{
    if (!m_pStreamCopy->AppendTo(m_pOutput->ConverterPath())) {
        // Saved at once, because the calls below may change errno.
        const int nError = errno;
        // Damage in the input is told apart first, since errno says nothing about it.
        if (!m_pStreamCopy->InputProblem().empty()) {
            return Fail(InputName(), "the input is damaged: " + m_pStreamCopy->InputProblem() +
                                         "; nothing was written to " + OutputName() +
                                         " (--salvage converts what decodes)");
        }
        // Only a full disk and a file size limit get the writer's description with the bytes
        // written; other errors are given in the system's words.
        if (nError != ENOSPC && nError != EFBIG) {
            return Fail(OutputName(), std::string("cannot copy the samples into the file: ") + std::strerror(nError));
        }
        CWriterFailure failure;
        failure.bDiskFull = nError == ENOSPC;
        failure.nBytesWritten = m_pOutput->TemporaryBytes();
        failure.nFileSizeLimit = FileSizeLimit();
        return Fail(OutputName(), DescribeWriterFailure(failure));
    }
    // No audio went through the converter, so the counts ReadCounters took from it are replaced by
    // those of the copy. 441000 frames at 44100 Hz give 10000 ms.
    const uint64_t ullFrames = m_pStreamCopy->Frames();
    m_result.ullFrames = ullFrames;
    m_result.ullSamplesWritten = ullFrames * m_result.nOutputChannels;
    m_result.llDurationMs = static_cast<LONGLONG>(static_cast<double>(ullFrames) / m_result.nOutputRate * 1000.0);
    return true;
}

// The converter counts samples of all output channels and reports half of that
// for a mono input; the frames are worked back from that count. A host encoder
// counts the frames of its file itself: the converter leaves out the last
// partial block it hands one.
void CConversionJob::ReadCounters()
{
    // The lower bound of 1 keeps the division below from dividing by zero.
    const ULONGLONG nOutChannels = std::max<DWORD>(1, m_result.nOutputChannels);
    if (m_pEncoderReport) {
        m_result.ullFrames = m_pEncoderReport->Frames();
        m_result.ullSamplesWritten = m_result.ullFrames * nOutChannels;
        m_result.llDurationMs =
            static_cast<LONGLONG>(m_result.ullFrames * 1000 / std::max<DWORD>(1, m_result.nOutputRate));
        return;
    }
    ULONGLONG ullReported = 0;
    m_pControl->GetSamplesWritten64(&ullReported);
    // The converter counts half the samples when it is fed mono; quarnel always
    // delivers the output channel count.
    const ULONGLONG ullCounted = m_result.nOutputChannels == 1 ? 2 * ullReported : ullReported;
    // One second at 48000 Hz: a mono output reports 24000, doubled to 48000 samples and so 48000
    // frames; stereo reports 96000 samples, again 48000 frames.
    m_result.ullFrames = ullCounted / nOutChannels;
    m_result.ullSamplesWritten = m_result.ullFrames * nOutChannels;
    m_pControl->GetDurationMs(&m_result.llDurationMs);
}
