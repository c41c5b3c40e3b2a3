#include "host/convert/conversion_job.h"

#include <sys/statvfs.h>

#include <qds/errors.h>
#include <qrt/strings.h>

#include <cstdio>
#include <filesystem>

#include "host/com/hresult_text.h"
#include "host/convert/converter_graph.h"
#include "host/convert/output_format.h"
#include "host/convert/supported_rates.h"
#include "host/source/sound_source_filter.h"
#include "host/tags/container_tags.h"
#include "host/tags/tag_property_ids.h"
#include "host/tags/tag_property_source.h"

namespace {

constexpr LONGLONG kUnitsPerMs = 10000;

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

bool IsDiskFull(const std::string &folder, HRESULT hr)
{
    if (hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || hr == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL)) {
        return true;
    }
    struct statvfs fs {};
    return statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

std::string FormatName(DWORD dwFormatValue)
{
    const COutputFormat *format = FindFormatByValue(dwFormatValue);
    return format != nullptr ? std::string(format->pszName) : DescribeFormat(dwFormatValue);
}

} // namespace

CConversionJob::CConversionJob(const CPlannedConversion &planned, const CConvertOptions &options,
                               const CConverterFactory &factory, CStatusConsole &console, size_t nJob)
    : m_planned(planned), m_options(options), m_factory(factory), m_console(console), m_nJob(nJob)
{
    m_result.input = planned.input;
    m_result.output = planned.output;
    m_result.dwFormatValue = planned.dwFormatValue;
}

CConversionResult CConversionJob::Run()
{
    m_console.SetLabel(m_nJob, InputName());
    const bool bSetUp = CheckOutput() && OpenInput() && CheckFixedFormat() && CheckChannels() &&
                        CreateConverter() && Configure();
    if (bSetUp && Stream() && EndWriting()) {
        m_result.bSucceeded = m_bStreamComplete;
    }
    if (!m_result.bSucceeded) {
        m_console.PrintError(m_result.error);
    }
    m_console.FinishJob(m_nJob, m_result.bSucceeded, m_result.llDurationMs);
    return m_result;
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
    return Fail(m_planned.output, "the converter refuses " + what + " (" + HresultText(hr) + ")");
}

bool CConversionJob::CheckOutput()
{
    const std::string &output = m_planned.output;
    if (!m_planned.duplicateOf.empty()) {
        return Fail(output, "is already the output of " + m_planned.duplicateOf + "; give the inputs different names");
    }
    const std::string folder = FolderOf(output);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return Fail(output, "the output folder '" + folder + "' does not exist");
    }
    if (m_planned.input != "-" && SameFile(m_planned.input, output)) {
        return Fail(output, "is the input file itself; choose another output name");
    }
    if (std::filesystem::is_directory(output, error)) {
        return Fail(output, "is a folder; give a file name");
    }
    if (!m_options.overwrite && std::filesystem::exists(std::filesystem::symlink_status(output, error))) {
        return Fail(output, "already exists (use -y to overwrite it)");
    }
    return true;
}

bool CConversionJob::OpenInput()
{
    std::error_code error;
    if (m_planned.input != "-" && !std::filesystem::exists(m_planned.input, error)) {
        return Fail(m_planned.input, "no such file");
    }
    if (!m_reader.Open(m_planned.input)) {
        return Fail(InputName(), "cannot read it as audio: " + m_reader.Error());
    }
    m_result.nInputRate = static_cast<DWORD>(m_reader.SampleRate());
    m_result.nInputChannels = static_cast<DWORD>(m_reader.Channels());
    if (!IsSupportedRate(m_result.nInputRate)) {
        return Fail(InputName(), "the input rate " + std::to_string(m_result.nInputRate) +
                                     " Hz is not supported; the supported rates are " + SupportedRatesText());
    }
    m_result.nBits = static_cast<DWORD>(m_options.bits.value_or(m_reader.NaturalBits()));
    m_reader.SetOutputBits(static_cast<int>(m_result.nBits));
    const COutputFormat *format = FindFormatByValue(m_planned.dwFormatValue);
    const bool bFixed = format != nullptr && format->nOnlyRate != 0;
    m_result.nOutputRate = m_options.sampleRate.value_or(bFixed ? format->nOnlyRate : m_result.nInputRate);
    m_result.nOutputChannels = m_options.channels.value_or(bFixed ? format->nOnlyChannels : m_result.nInputChannels);
    return true;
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
        return Fail(m_planned.output, only + ": leave out -r or give -r " + std::to_string(format->nOnlyRate));
    }
    if (m_result.nOutputChannels != format->nOnlyChannels) {
        return Fail(m_planned.output, only + ": leave out -c or give -c " + std::to_string(format->nOnlyChannels));
    }
    return true;
}

bool CConversionJob::CheckChannels()
{
    const DWORD nIn = m_result.nInputChannels;
    const DWORD nOut = m_result.nOutputChannels;
    const COutputFormat *format = FindFormatByValue(m_planned.dwFormatValue);
    if (format != nullptr && !format->pfnAllowsChannels(nIn)) {
        return Fail(InputName(), "has " + std::to_string(nIn) + " channels; " + format->pszName +
                                     " output allows " + format->pszChannels + " channels");
    }
    if (format != nullptr && !format->pfnAllowsChannels(nOut)) {
        return Fail(m_planned.output, std::string(format->pszName) + " output allows " + format->pszChannels +
                                          " channels, not " + std::to_string(nOut));
    }
    const bool bConvertible = nIn == nOut || (nIn == 1 && nOut == 2) || (nIn >= 2 && nOut == 1);
    if (!bConvertible) {
        return Fail(InputName(), "cannot turn " + std::to_string(nIn) + " channels into " + std::to_string(nOut) +
                                     ": the converter makes stereo from mono, and mono from the first channel");
    }
    return true;
}

bool CConversionJob::CreateConverter()
{
    HRESULT hr = m_factory.CreateConverter(IID_IUnknown, m_pConverter.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = m_pConverter.QueryInto(IID_IQuarnelConv10, m_pControl);
    }
    if (FAILED(hr)) {
        return Fail(m_planned.output, "cannot create the converter (" + HresultText(hr) + ")");
    }
    return true;
}

bool CConversionJob::Configure()
{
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
    if (o.gainDb && FAILED(hr = m_pControl->SetOutputGain(TRUE, *o.gainDb))) {
        return Refused("--gain for " + FormatName(m_planned.dwFormatValue) + " output", hr);
    }
    if (o.bitRate && FAILED(hr = m_pControl->SetBitRate(*o.bitRate))) {
        return Refused("--bitrate " + std::to_string(*o.bitRate), hr);
    }
    if (o.level && FAILED(hr = m_pControl->SetBitRateLevel(*o.level))) {
        return Refused("--level " + std::to_string(*o.level), hr);
    }
    if (o.fileId && FAILED(hr = m_pControl->SetFileId(o.fileId->data()))) {
        return Refused("--file-id", hr);
    }
    if (o.finishMode && FAILED(hr = m_pControl->SetFinishMode(*o.finishMode))) {
        return Refused("--finish-mode " + std::to_string(*o.finishMode), hr);
    }
    return true;
}

bool CConversionJob::HandOverTags()
{
    std::vector<std::pair<std::string, std::string>> tags;
    if (!m_options.noTags) {
        tags = m_reader.Tags();
    }
    for (const CTagArgument &tag : m_options.tags) {
        tags.emplace_back(tag.key, tag.value);
    }
    m_tags = tags;
    if (tags.empty()) {
        return true;
    }
    CComPtr<ITagProperties> pSource = CComPtr<ITagProperties>::Attach(CTagPropertySource::Create());
    if (!pSource) {
        return Fail(m_planned.output, "out of memory");
    }
    auto *pTags = static_cast<CTagPropertySource *>(pSource.Get());
    for (const auto &[key, value] : tags) {
        std::u16string text;
        if (!qrt::Utf8ToUtf16(value, text)) {
            return Fail(InputName(), "the " + key + " tag is not valid UTF-8 text");
        }
        pTags->SetText(*TagPropertyId(key), text);
    }
    const HRESULT hr = m_pControl->SetTagPropertySource(pSource.Get());
    return SUCCEEDED(hr) ? true : Refused("the tags", hr);
}

bool CConversionJob::Stream()
{
    return PrepareOutputFile() && CreateSource() && RunGraph();
}

bool CConversionJob::PrepareOutputFile()
{
    m_pOutput = std::make_unique<CPendingOutput>(m_planned.output);
    if (!m_pOutput->Create()) {
        return Fail(m_planned.output, "cannot create a file in '" + FolderOf(m_planned.output) +
                                          "': " + m_pOutput->Error());
    }
    std::u16string path;
    if (!qrt::Utf8ToUtf16(m_pOutput->TempPath(), path)) {
        return Fail(m_planned.output, "the output path is not valid UTF-8");
    }
    CComPtr<IFileSinkFilter> pSink;
    HRESULT hr = m_pConverter.QueryInto(IID_IFileSinkFilter, pSink);
    if (SUCCEEDED(hr)) {
        hr = pSink->SetFileName(path.c_str(), nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = m_pControl->SetOutputPath(path.c_str());
    }
    return SUCCEEDED(hr) ? true : Fail(m_planned.output, "cannot create the output file (" + HresultText(hr) + ")");
}

bool CConversionJob::CreateSource()
{
    HRESULT hr = S_OK;
    m_pSource = CSoundSourceFilter::Create(&m_reader, &hr);
    if (m_pSource == nullptr) {
        return Fail(m_planned.output, "cannot create the source filter (" + HresultText(hr) + ")");
    }
    m_pSourceFilter = CComPtr<IBaseFilter>::Attach(m_pSource);
    return true;
}

bool CConversionJob::RunGraph()
{
    CComPtr<IBaseFilter> pConverterFilter;
    HRESULT hr = m_pConverter.QueryInto(IID_IBaseFilter, pConverterFilter);
    if (FAILED(hr)) {
        return Fail(m_planned.output, "the converter is no filter (" + HresultText(hr) + ")");
    }
    m_pConverter.QueryInto(IID_IMediaSeeking, m_pSeeking);
    CConverterGraph graph;
    bool bConnecting = false;
    hr = graph.Build(m_pSourceFilter.Get(), m_pSource->SourcePin(), pConverterFilter.Get(), &bConnecting);
    if (FAILED(hr) && bConnecting) {
        return Fail(m_planned.output, "the converter cannot write " + FormatName(m_planned.dwFormatValue) +
                                          " output from this input (" + HresultText(hr) + ")");
    }
    if (FAILED(hr)) {
        return Fail(m_planned.output, "cannot build the filter graph (" + HresultText(hr) + ")");
    }
    return WaitForStream(graph);
}

bool CConversionJob::WaitForStream(CConverterGraph &graph)
{
    HRESULT hr = graph.Run();
    if (FAILED(hr)) {
        return Fail(m_planned.output, "cannot run the filter graph (" + HresultText(hr) + ")");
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
    return dwStatus == QCONV_STATUS_OK;
}

bool CConversionJob::EndWriting()
{
    const HRESULT hrEnd = m_pControl->EndWriting();
    m_pControl->GetWriterStatus(&m_result.dwWriterStatus);
    ReadCounters();
    if (FAILED(hrEnd) || m_result.dwWriterStatus != QCONV_STATUS_OK) {
        return WriterFailed(hrEnd);
    }
    if (!m_tags.empty() && TakesContainerTags(m_planned.dwFormatValue)) {
        const std::string error = WriteContainerTags(m_pOutput->TempPath(), m_planned.dwFormatValue, m_tags);
        if (!error.empty()) {
            return Fail(m_planned.output, error);
        }
    }
    if (!m_pOutput->Commit(m_options.overwrite)) {
        return Fail(m_planned.output, "cannot move the finished file into place: " + m_pOutput->Error());
    }
    if (!m_bStreamComplete) {
        const std::string cause = m_hrStream == HRESULT_FROM_WIN32(ERROR_READ_FAULT)
                                      ? "reading the input failed: " + m_reader.Error()
                                      : "the stream stopped early (" + HresultText(m_hrStream) + ")";
        return Fail(InputName(), cause + "; the output holds what was converted before");
    }
    return true;
}

bool CConversionJob::WriterFailed(HRESULT hr)
{
    const std::string status = "writer status " + std::to_string(m_result.dwWriterStatus);
    if (IsDiskFull(FolderOf(m_planned.output), hr)) {
        return Fail(m_planned.output, "the disk is full (" + status + ")");
    }
    return Fail(m_planned.output, "the converter failed to write the file (" + status +
                                      (FAILED(hr) ? ", " + HresultText(hr) : std::string()) + ")");
}

void CConversionJob::ReadCounters()
{
    m_pControl->GetSamplesWritten64(&m_result.ullSamplesWritten);
    m_pControl->GetDurationMs(&m_result.llDurationMs);
}
