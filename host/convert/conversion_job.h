// One conversion: checks the output, opens the input, sets the converter up
// through its control interface, streams the input through the graph, ends
// writing and reports. Runs on the calling thread (COM initialised there).
#pragma once

#include <quarnel/quarnelconv.h>

#include <qds/interfaces.h>

#include <memory>
#include <string>

#include "host/cli/convert_options.h"
#include "host/com/com_ptr.h"
#include "host/com/converter_factory.h"
#include "host/convert/conversion_plan.h"
#include "host/convert/conversion_result.h"
#include "host/convert/pending_output.h"
#include "host/input/sound_file_reader.h"
#include "host/report/status_console.h"
#include "host/tags/container_tags.h"

class CConverterGraph;
class CSoundSourceFilter;

class CConversionJob {
public:
    CConversionJob(const CPlannedConversion &planned, const CConvertOptions &options,
                   const CConverterFactory &factory, CStatusConsole &console, size_t nJob);

    CConversionResult Run();

private:
    bool CheckOutput();
    bool OpenInput();
    // Formats that take one rate and channel count only: the user asked for no other.
    bool CheckFixedFormat();
    bool CheckChannels();
    bool CreateConverter();
    bool Configure();
    bool ConfigureEncoderSettings();
    bool HandOverTags();
    bool Stream();
    bool PrepareOutputFile();
    bool CreateSource();
    bool RunGraph();
    bool WaitForStream(CConverterGraph &graph);
    bool PollProgress();
    bool EndWriting();
    void ReadCounters();

    // Records the message (prefixed with the file it concerns) and returns false.
    bool Fail(const std::string &file, const std::string &message);
    // A control-interface call that failed: names the option and the result code.
    bool Refused(const std::string &what, HRESULT hr);
    bool WriterFailed(HRESULT hr);
    std::string InputName() const;

    const CPlannedConversion &m_planned;
    const CConvertOptions &m_options;
    const CConverterFactory &m_factory;
    CStatusConsole &m_console;
    size_t m_nJob;

    CConversionResult m_result;
    CSoundFileReader m_reader;
    std::unique_ptr<CPendingOutput> m_pOutput;
    // The tags handed to the converter, written afterwards into formats it carries none into.
    CTagList m_tags;
    CComPtr<IUnknown> m_pConverter;
    CComPtr<IQuarnelConv10> m_pControl;
    CComPtr<IMediaSeeking> m_pSeeking;
    CComPtr<IBaseFilter> m_pSourceFilter;     // after m_reader: released before it
    CSoundSourceFilter *m_pSource = nullptr;  // the same object
    HRESULT m_hrStream = S_OK;
    bool m_bStreamComplete = false;
};
