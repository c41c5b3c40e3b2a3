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

#include "host/cli/number_parse.h"
#include "host/com/hresult_text.h"
#include "host/convert/converter_graph.h"
#include "host/convert/format_options.h"
#include "host/convert/output_format.h"
#include "host/convert/stop_request.h"
#include "host/convert/supported_rates.h"
#include "host/input/open_audio.h"
#include "host/encoders/host_encoders.h"
#include "host/convert/writer_failure.h"
#include "host/source/sound_source_filter.h"
#include "host/tags/conversion_tags.h"
#include "host/tags/picture_room.h"
#include "host/tags/tag_file_writer.h"

namespace {

constexpr LONGLONG kUnitsPerMs = 10000;
constexpr int64_t kMeasureFrames = 8192;

// 1234567 as "1 234 567".
std::string GroupedDigits(uint64_t ullValue)
{
    std::string digits = std::to_string(ullValue);
    for (size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, " ");
    }
    return digits;
}

std::string FolderOf(const std::string &path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

bool SameFile(const std::string &a, const std::string &b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

bool IsEmptyFile(const std::string &path)
{
    std::error_code error;
    return path != "-" && std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0;
}

bool NamesFullDisk(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || hr == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL);
}

bool HasNoRoom(const std::string &folder)
{
    struct statvfs fs {};
    return statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

// The formats whose encoders refuse to finish a stream without a frame: no
// reader opens an MP3, M4A or ADTS file without one.
bool CannotBeEmpty(DWORD dwFormatValue)
{
    return IsMp3Format(dwFormatValue) || (dwFormatValue >> 16) == QCONV_FORMAT_CODE_MP4;
}

std::string FormatName(DWORD dwFormatValue)
{
    const COutputFormat *format = FindFormatByValue(dwFormatValue);
    return format != nullptr ? std::string(format->pszName) : DescribeFormat(dwFormatValue);
}

} // namespace

CConversionJob::CConversionJob(const CPlannedConversion &planned, std::string outputHolder,
                               const CConvertOptions &options, const CConverterFactory &factory,
                               CStatusConsole &console, size_t nJob)
    : m_planned(planned), m_outputHolder(std::move(outputHolder)), m_options(options), m_factory(factory),
      m_console(console), m_nJob(nJob)
{
    m_result.input = planned.input;
    m_result.output = planned.output;
    m_result.dwFormatValue = planned.dwFormatValue;
}

CConversionResult CConversionJob::Run()
{
    m_result.skipReason = m_planned.skipReason;
    if (m_result.skipReason.empty() && !m_planned.error.empty()) {
        m_result.error = m_planned.error;
    }
    if (m_result.skipReason.empty() && m_result.error.empty()) {
        m_console.StartJob(m_nJob, InputName());
        Convert();
        ReportDecoderMessages();
        ReportWarnings();
        ReportClipping();
    }
    if (!m_result.skipReason.empty()) {
        m_console.FinishJob(m_nJob, EJobEnd::Skipped, 0, m_planned.input + ": " + m_result.skipReason);
    } else {
        m_console.FinishJob(m_nJob, m_result.bSucceeded ? EJobEnd::Converted : EJobEnd::Failed,
                            m_result.llDurationMs, m_result.error);
    }
    return m_result;
}

void CConversionJob::Convert()
{
    const bool bChecked = CheckOutput() && m_result.skipReason.empty() && OpenInput() && CheckFixedFormat() &&
                          CheckChannels() && CheckEncoderLimits() && CheckWaveSize();
    if (bChecked && m_options.dryRun) {
        m_result.bDryRun = true;
        m_result.bSucceeded = true;
        m_console.PrintInfo(PlanText());
        return;
    }
    if (bChecked && OpenPipeline() && CreateConverter() && Configure()) {
        if (m_options.verbose) {
            m_console.PrintInfo(SettingsText());
        }
        m_result.bSucceeded = Stream() && EndWriting() && m_bStreamComplete;
    }
}

std::string CConversionJob::PlanText() const
{
    return InputName() + " -> " + OutputName() + "  " + FormatName(m_planned.dwFormatValue) + ", " +
           std::to_string(m_result.nOutputRate) + " Hz, " + std::to_string(m_result.nOutputChannels) + " channels, " +
           std::to_string(m_result.nBits) + " bits";
}

std::string CConversionJob::SettingsText() const
{
    return InputName() + " -> " + OutputName() + ": " + ConverterSettingsText();
}

std::string CConversionJob::ConverterSettingsText() const
{
    const CConvertOptions &o = m_options;
    char value[16];
    std::snprintf(value, sizeof value, "0x%08X", m_planned.dwFormatValue);
    std::string text = std::string("output format value ") + value + ", " +
                       std::to_string(m_result.nInputRate) + " -> " + std::to_string(m_result.nOutputRate) + " Hz, " +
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
    if (const std::optional<DWORD> level = EncoderLevel(o, m_planned.dwFormatValue)) {
        text += ", level " + std::to_string(*level);
    }
    if (o.finishMode) {
        text += ", finish mode " + std::to_string(*o.finishMode);
    }
    return text + (o.fileId ? ", file identifier given" : "");
}

std::string CConversionJob::ProcessingText() const
{
    const CConvertOptions &o = m_options;
    return ConverterSettingsText() + (o.normDb ? ", norm " + std::to_string(*o.normDb) + " dB" : "") +
           (o.mixFirst ? ", first channels" : "") + (o.noDither ? ", no dither" : "");
}

std::string CConversionJob::OutputName() const
{
    return m_planned.output == "-" ? std::string("standard output") : m_planned.output;
}

std::string CConversionJob::InputName() const
{
    return m_planned.input == "-" ? std::string("standard input") : m_planned.input;
}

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
    if (!m_outputHolder.empty()) {
        return Fail(InputName(), "not converted: " + OutputName() + " is already the output of " + m_outputHolder +
                                     "; give the inputs different names");
    }
    const std::string folder = FolderOf(output);
    std::error_code error;
    if (!m_options.outputDir.empty() && !m_options.dryRun) {
        std::filesystem::create_directories(folder, error);
    }
    if (!std::filesystem::is_directory(folder, error) && !(m_options.dryRun && !m_options.outputDir.empty())) {
        const bool bFile = std::filesystem::exists(folder, error);
        return Fail(OutputName(), "the output folder '" + folder + (bFile ? "' is a file" : "' does not exist"));
    }
    if (m_planned.input != "-" && SameFile(m_planned.input, output)) {
        return Fail(OutputName(), "is the input file itself; choose another output name");
    }
    if (std::filesystem::is_directory(output, error)) {
        return Fail(OutputName(), "is a folder; give a file name");
    }
    const bool bExists = output != "-" && std::filesystem::exists(std::filesystem::symlink_status(output, error));
    if (bExists && m_options.skipExisting) {
        m_result.skipReason = "the output " + output + " exists";
        m_result.bKeptExisting = true;
        return true;
    }
    if (bExists && !m_options.overwrite) {
        return Fail(OutputName(), "already exists (use -y to overwrite it, -n to skip it)");
    }
    return true;
}

bool CConversionJob::OpenInput()
{
    CInputPolicy policy;
    policy.nMaxCopyBytes = m_options.maxInputSize;
    policy.bMayStream = !m_options.normDb; // --norm reads the input twice
    if (!m_input.Open(m_planned.input, policy)) {
        return Fail(InputName(), m_input.Error());
    }
    std::string error;
    std::unique_ptr<CAudioReader> pReader = OpenAudioReader(m_input, &error);
    if (!pReader && IsEmptyFile(m_planned.input)) {
        return Fail(InputName(), "is empty (0 bytes): there is no audio in it");
    }
    if (!pReader) {
        return Fail(InputName(), "cannot read it as audio: " + error);
    }
    const CInputFormat &format = pReader->Format();
    m_result.nInputRate = static_cast<DWORD>(format.nRate);
    m_result.nInputChannels = static_cast<DWORD>(format.nChannels);
    m_result.nBits = static_cast<DWORD>(m_options.bits.value_or(format.nBits > 16 ? 24 : 16));
    ChooseOutputShape();
    m_pReader = std::move(pReader);
    m_pInputReader = m_pReader.get();
    return true;
}

void CConversionJob::ChooseOutputShape()
{
    // Without -r and -c: the one rate and channel count of a format that takes
    // only those, else the input's (its rate raised to the next the converter
    // takes, and lowered to what a host encoder takes).
    const COutputFormat *pFormat = FindFormatByValue(m_planned.dwFormatValue);
    const bool bFixed = pFormat != nullptr && pFormat->nOnlyRate != 0;
    const DWORD nInputShapeRate =
        HostEncoderDefaultRate(m_planned.dwFormatValue, SupportedRateAtOrAbove(m_result.nInputRate));
    m_result.nOutputRate = m_options.sampleRate.value_or(bFixed ? pFormat->nOnlyRate : nInputShapeRate);
    m_result.nOutputChannels = m_options.channels.value_or(bFixed ? pFormat->nOnlyChannels : m_result.nInputChannels);
}

bool CConversionJob::CheckFixedFormat()
{
    const COutputFormat *format = FindFormatByValue(m_planned.dwFormatValue);
    if (format == nullptr || format->nOnlyRate == 0) {
        return true;
    }
    const std::string only = std::string(format->pszName) + " output is " + std::to_string(format->nOnlyRate) +
                             " Hz " + (format->nOnlyChannels == 2 ? "stereo" : "mono") + " only";
    if (m_result.nOutputRate != format->nOnlyRate) {
        return Fail(OutputName(), only + ": leave out -r or give -r " + std::to_string(format->nOnlyRate));
    }
    if (m_result.nOutputChannels != format->nOnlyChannels) {
        return Fail(OutputName(), only + ": leave out -c or give -c " + std::to_string(format->nOnlyChannels));
    }
    return true;
}

bool CConversionJob::CheckChannels()
{
    const DWORD nIn = m_result.nInputChannels;
    const DWORD nOut = m_result.nOutputChannels;
    const COutputFormat *format = FindFormatByValue(m_planned.dwFormatValue);
    if (format != nullptr && !m_options.channels && !format->pfnAllowsChannels(nIn)) {
        return Fail(InputName(), "has " + std::to_string(nIn) + " channels; " + format->pszName +
                                     " output allows " + format->pszChannels + " channels (-c 2 mixes them to stereo)");
    }
    if (format != nullptr && !format->pfnAllowsChannels(nOut)) {
        return Fail(OutputName(), std::string(format->pszName) + " output allows " + format->pszChannels +
                                          " channels, not " + std::to_string(nOut));
    }
    return true;
}

bool CConversionJob::OpenPipeline()
{
    CProcessSettings settings;
    // The converter takes 13 rates: another input rate is converted here, to the rate asked for.
    const bool bHostRate = !IsSupportedRate(m_result.nInputRate);
    settings.nRate = static_cast<int>(bHostRate ? m_result.nOutputRate : m_result.nInputRate);
    settings.nChannels = static_cast<int>(m_result.nOutputChannels);
    settings.nBits = static_cast<int>(m_result.nBits);
    settings.mix = m_options.mixFirst ? EChannelMix::First : EChannelMix::Average;
    settings.bDither = !m_options.noDither;
    settings.bSalvage = m_options.salvage;
    settings.dGainDb = m_options.gainDb.value_or(0.0);
    if (m_options.normDb && !NormalisingGain(settings, &settings.dGainDb)) {
        return false;
    }
    if (!m_pipeline.Initialize(std::move(m_pReader), settings)) {
        return Fail(InputName(), m_pipeline.Error());
    }
    return true;
}

bool CConversionJob::NormalisingGain(const CProcessSettings &settings, double *pdGainDb)
{
    std::string error;
    std::unique_ptr<CAudioReader> pReader = OpenAudioReader(m_input, &error);
    if (!pReader) {
        return Fail(InputName(), "cannot read it again to find its peak: " + error);
    }
    CProcessSettings measure = settings;
    measure.dGainDb = 0.0;
    measure.bMeasureOnly = true;
    CPcmPipeline pass;
    if (!pass.Initialize(std::move(pReader), measure)) {
        return Fail(InputName(), pass.Error());
    }
    std::vector<uint8_t> scratch(static_cast<size_t>(kMeasureFrames * pass.BytesPerFrame()));
    int64_t nGot = 0;
    while ((nGot = pass.Read(scratch.data(), kMeasureFrames)) > 0) {
    }
    if (nGot < 0) {
        return Fail(InputName(), "reading the input to find its peak failed: " + pass.Error());
    }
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
    const double dOverDb = 20.0 * std::log10(static_cast<double>(m_pipeline.Peak()));
    const double dSuggested = std::floor(m_options.gainDb.value_or(0.0) - dOverDb);
    char szGain[32];
    std::snprintf(szGain, sizeof szGain, "%.0f", dSuggested);
    m_console.PrintError(OutputName() + ": " + GroupedDigits(ullClipped) + " samples clipped; try --gain " +
                         szGain + (m_options.normDb ? "" : " or --norm"));
}

void CConversionJob::ReportWarnings()
{
    m_result.warnings = m_pipeline.Warnings();
    for (const std::string &warning : m_result.warnings) {
        m_console.PrintWarning(InputName() + ": " + warning);
    }
}

void CConversionJob::ReportDecoderMessages()
{
    if (!m_options.verbose || m_pInputReader == nullptr) {
        return;
    }
    for (const std::string &message : m_pInputReader->DecoderMessages()) {
        m_console.PrintInfo("quarnel: " + InputName() + ": " + message);
    }
}

bool CConversionJob::CheckEncoderLimits()
{
    m_bitRate = m_options.bitRate;
    if (!m_options.outputDir.empty() && m_bitRate.value_or(0) != 0) {
        FitBitRateToRate();
    }
    const std::string problem = HostEncoderProblem(m_planned.dwFormatValue, m_result.nOutputRate, m_bitRate);
    return problem.empty() ? true : Fail(OutputName(), problem);
}

// One --bitrate for files of several rates: as MP3 encoders do, a file whose
// rate has no such bit rate gets the nearest it has.
void CConversionJob::FitBitRateToRate()
{
    const DWORD nFitting = HostEncoderNearestBitRate(m_planned.dwFormatValue, m_result.nOutputRate, *m_bitRate);
    if (nFitting != *m_bitRate) {
        m_console.PrintWarning(OutputName() + ": MP3 at " + std::to_string(m_result.nOutputRate) +
                               " Hz has no bit rate " + KiloText(*m_bitRate) + "; writing it at " +
                               KiloText(nFitting));
        m_bitRate = nFitting;
    }
}

bool CConversionJob::CheckWaveSize()
{
    const uint64_t nBytes = ExpectedWaveBytes();
    if (nBytes <= kMaxWaveFileBytes) {
        return true;
    }
    return Fail(OutputName(), DescribeWaveTooLarge(nBytes));
}

uint64_t CConversionJob::ExpectedWaveBytes() const
{
    const int64_t nFrames = m_pInputReader->Format().nFrames;
    if ((m_planned.dwFormatValue >> 16) != QCONV_FORMAT_CODE_WAVE || nFrames < 0 || m_result.nInputRate == 0) {
        return 0;
    }
    const double dFrames = static_cast<double>(nFrames) * m_result.nOutputRate / m_result.nInputRate;
    return static_cast<uint64_t>(dFrames * m_result.nOutputChannels * (m_result.nBits / 8) + 68.0);
}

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

bool CConversionJob::HandOverEncoderFactory()
{
    const CMp3Settings settings{m_result.nOutputRate, m_result.nOutputChannels, m_result.nBits,
                                m_options.quality.value_or(kMp3DefaultQuality)};
    CComPtr<IUnknown> pFactory;
    auto pFrames = std::make_shared<CEncodedFrames>(0);
    HRESULT hr = CreateHostEncoderFactory(m_planned.dwFormatValue, settings, pFrames, pFactory.Put());
    if (hr == S_OK) {
        hr = m_pControl->SetHostEncoderFactory(pFactory.Get());
        m_pHostEncodedFrames = std::move(pFrames);
    }
    return SUCCEEDED(hr) ? true : Refused("the host's encoder factory", hr);
}

bool CConversionJob::Configure()
{
    if (!HandOverEncoderFactory()) {
        return false;
    }
    HRESULT hr = m_pControl->SetOutputFormatValue(m_planned.dwFormatValue);
    if (FAILED(hr)) {
        return Refused("the output format " + DescribeFormat(m_planned.dwFormatValue), hr);
    }
    if (FAILED(hr = m_pControl->SetOutputChannels(m_result.nOutputChannels))) {
        return Refused(std::to_string(m_result.nOutputChannels) + " output channels for " +
                           FormatName(m_planned.dwFormatValue) + " output",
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
    if (m_bitRate && FAILED(hr = m_pControl->SetBitRate(*m_bitRate))) {
        return Refused("--bitrate " + std::to_string(*m_bitRate), hr);
    }
    const std::optional<DWORD> level = EncoderLevel(o, m_planned.dwFormatValue);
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
    if (!FormatStoresFileId(m_planned.dwFormatValue)) {
        return true;
    }
    CFileId fileId = m_options.fileId.value_or(CFileId{});
    const bool bNone = std::all_of(fileId.begin(), fileId.end(), [](BYTE b) { return b == 0; });
    if (bNone && (m_planned.dwFormatValue >> 16) == QCONV_FORMAT_CODE_MP4 && !DeriveInputFileId(&fileId)) {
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
    const int fd = m_input.NewDescriptor();
    if (fd < 0) {
        return Fail(InputName(), "cannot read it again for the file identifier: " + m_input.Error());
    }
    const std::optional<CFileId> derived = DeriveFileId(ProcessingText(), fd);
    const int nError = errno;
    close(fd);
    if (!derived) {
        return Fail(InputName(), std::string("reading it for the file identifier failed: ") + std::strerror(nError));
    }
    *pFileId = *derived;
    return true;
}

bool CConversionJob::HandOverTags()
{
    m_tags = ConversionTags(m_input, m_planned.input, m_pipeline.Reader().Tags(), m_options);
    if (const std::string problem = PictureTooBig(m_planned.dwFormatValue, m_tags); !problem.empty()) {
        m_console.PrintError(OutputName() + ": " + problem + "; the output gets no cover");
        m_tags.picture.reset();
    }
    if (m_tags.Empty()) {
        return true;
    }
    CComPtr<ITagProperties> pSource;
    std::string badKey;
    HRESULT hr = CreateTagPropertySource(m_tags, pSource.Put(), badKey);
    if (hr == E_INVALIDARG) {
        return Fail(InputName(), "the " + badKey + " tag is not valid UTF-8 text");
    }
    if (FAILED(hr)) {
        return Fail(OutputName(), "out of memory");
    }
    hr = m_pControl->SetTagPropertySource(pSource.Get());
    return SUCCEEDED(hr) ? true : Refused("the tags", hr);
}

bool CConversionJob::WriteHostTags()
{
    if (m_tags.Empty() || ConverterWritesTags(m_planned.dwFormatValue)) {
        return true;
    }
    std::string error;
    if (WriteFileTags(m_pOutput->ConverterPath(), m_tags, error) == ETagWrite::Failed) {
        return Fail(OutputName(), "cannot write the tags into the file: " + error + "; nothing was written");
    }
    return true;
}

bool CConversionJob::Stream()
{
    m_pStreamCopy = CStreamCopy::For(m_input, m_planned.input != "-", m_options.salvage, m_pipeline,
                                     {m_planned.dwFormatValue, static_cast<int>(m_result.nOutputRate),
                                      static_cast<int>(m_result.nOutputChannels), static_cast<int>(m_result.nBits)});
    if (m_pStreamCopy && m_options.verbose) {
        m_console.PrintInfo(InputName() + " -> " + OutputName() +
                            ": no sample changes; the audio is copied behind the converter's header");
    }
    return PrepareOutputFile() && CreateSource() && RunGraph();
}

bool CConversionJob::PrepareOutputFile()
{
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
    if (SUCCEEDED(hr)) {
        hr = pSink->SetFileName(path.c_str(), nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = m_pControl->SetOutputPath(path.c_str());
    }
    if (FAILED(hr)) {
        return Fail(OutputName(), "cannot create the output file (" + HresultText(hr) + ")");
    }
    m_pOutput->Reserve(ExpectedWaveBytes());
    return true;
}

bool CConversionJob::CreateSource()
{
    HRESULT hr = S_OK;
    m_pSource = CSoundSourceFilter::Create(&m_pipeline, &hr);
    if (m_pSource == nullptr) {
        return Fail(OutputName(), "cannot create the source filter (" + HresultText(hr) + ")");
    }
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
    m_pConverter.QueryInto(IID_IMediaSeeking, m_pSeeking);
    CConverterGraph graph;
    bool bConnecting = false;
    CFailureCause::ResetThisThread();
    hr = graph.Build(m_pSourceFilter.Get(), m_pSource->SourcePin(), pConverterFilter.Get(), &bConnecting);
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
    if (cause.IsDiskFull() || HasNoRoom(FolderOf(m_planned.output))) {
        CWriterFailure failure;
        failure.bDiskFull = true;
        return Fail(OutputName(), DescribeWriterFailure(failure));
    }
    return Fail(OutputName(), "the converter cannot write " + FormatName(m_planned.dwFormatValue) +
                                  " output from this input (" + HresultText(hr) + ")");
}

bool CConversionJob::WaitForStream(CConverterGraph &graph)
{
    HRESULT hr = graph.Run();
    if (FAILED(hr)) {
        return Fail(OutputName(), "cannot run the filter graph (" + HresultText(hr) + ")");
    }
    PollProgress();
    const LONG evCode = graph.WaitForEnd([this] { return PollProgress(); });
    graph.Stop();
    PollProgress();
    m_hrStream = m_pSource->SourcePin()->StreamError();
    m_bStreamComplete = evCode == EC_COMPLETE && m_hrStream == S_OK;
    return true;
}

bool CConversionJob::PollProgress()
{
    LONGLONG llDoneMs = 0;
    m_pControl->GetDurationMs(&llDoneMs);
    LONGLONG llTotal = -1;
    if (!m_pSeeking || FAILED(m_pSeeking->GetDuration(&llTotal))) {
        llTotal = -1;
    }
    m_console.UpdateJob(m_nJob, llDoneMs, llTotal < 0 ? -1 : llTotal / kUnitsPerMs);
    DWORD dwStatus = 0;
    m_pControl->GetWriterStatus(&dwStatus);
    return dwStatus == QCONV_STATUS_OK && StopSignal() == 0;
}

bool CConversionJob::EndWriting()
{
    CFailureCause::ResetThisThread();
    const HRESULT hrEnd = m_pControl->EndWriting();
    m_endCause = CFailureCause::OfThisThread();
    m_pControl->GetWriterStatus(&m_result.dwWriterStatus);
    ReadCounters();
    if (StopSignal() != 0) {
        m_result.bStopped = true;
        return Fail(OutputName(), std::string("stopped by ") + StopSignalName(StopSignal()) +
                                          "; the partial output was removed");
    }
    const bool bWriterFailed = FAILED(hrEnd) || m_result.dwWriterStatus != QCONV_STATUS_OK;
    const bool bEmptyRefused = bWriterFailed && m_result.ullFrames == 0 && CannotBeEmpty(m_planned.dwFormatValue);
    if (bWriterFailed && !bEmptyRefused) {
        return WriterFailed(hrEnd);
    }
    const bool bReadFailed = m_hrStream == HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    if (!m_bStreamComplete && bWriterFailed && !bReadFailed) {
        return WriterFailed(hrEnd);
    }
    if (!m_bStreamComplete) {
                const std::string cause = bReadFailed ? "reading the input failed: " + m_pipeline.Error()
                                             : "the stream stopped early (" + HresultText(m_hrStream) + ")";
        const char *pszSalvage = bReadFailed && !m_options.salvage ? " (--salvage converts what decodes)" : "";
        return Fail(InputName(), cause + "; nothing was written to " + OutputName() + pszSalvage);
    }
    if (bEmptyRefused) {
        return Fail(InputName(), "holds no audio, and " + FormatName(m_planned.dwFormatValue) +
                                     " output cannot be empty (wav, flac, ogg and opus output can); "
                                     "nothing was written to " +
                                     OutputName());
    }
    if ((m_pStreamCopy && !CopySamples()) || !WriteHostTags()) {
        return false;
    }
    if (!m_pOutput->Commit(m_options.overwrite, m_options.fsync)) {
        return Fail(OutputName(), m_pOutput->Error());
    }
    return true;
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
    failure.bWave = (m_planned.dwFormatValue >> 16) == (QCONV_FORMAT_WAVE >> 16);
    return Fail(OutputName(), DescribeWriterFailure(failure));
}

bool CConversionJob::CopySamples()
{
    if (!m_pStreamCopy->AppendTo(m_pOutput->ConverterPath())) {
        const int nError = errno;
        if (!m_pStreamCopy->InputProblem().empty()) {
            return Fail(InputName(), "the input is damaged: " + m_pStreamCopy->InputProblem() +
                                         "; nothing was written to " + OutputName() +
                                         " (--salvage converts what decodes)");
        }
        if (nError != ENOSPC && nError != EFBIG) {
            return Fail(OutputName(), std::string("cannot copy the samples into the file: ") + std::strerror(nError));
        }
        CWriterFailure failure;
        failure.bDiskFull = nError == ENOSPC;
        failure.nBytesWritten = m_pOutput->TemporaryBytes();
        failure.nFileSizeLimit = FileSizeLimit();
        return Fail(OutputName(), DescribeWriterFailure(failure));
    }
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
    const ULONGLONG nOutChannels = std::max<DWORD>(1, m_result.nOutputChannels);
    if (m_pHostEncodedFrames) {
        m_result.ullFrames = *m_pHostEncodedFrames;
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
    m_result.ullFrames = ullCounted / nOutChannels;
    m_result.ullSamplesWritten = m_result.ullFrames * nOutChannels;
    m_pControl->GetDurationMs(&m_result.llDurationMs);
}
