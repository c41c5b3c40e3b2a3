/*
 * Lists the output formats that this installation's converter takes, as a table or as one JSON
 * object per line. RunFormatsCommand resolves the converter once, tries each known format on a
 * fresh converter and collects pointers to the accepted ones, from which either form is printed.
 * Those pointers are used after the loop, so the list behind KnownOutputFormats has to outlive it.
 */
#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <qrt/com_ptr.h>
#include "host/com/converter_factory.h"
#include "host/commands/commands.h"
#include "host/encoders/host_encoders.h"
#include "host/options/format_help.h"
#include "host/options/output_formats.h"
#include "host/report/json_object.h"

namespace {

// Whether a fresh converter accepts the output format value, with the host's
// encoder factory handed over for the formats the host encodes itself.
bool ConverterAccepts(const CConverterFactory &factory, DWORD dwValue)
{
    CComPtr<IQuarnelConv10> pControl;
    if (FAILED(factory.CreateConverter(IID_IQuarnelConv10, pControl.PutVoid()))) {
        return false;
    }
    CComPtr<IUnknown> pEncoderFactory;
    const HRESULT hr = CreateHostEncoderFactory(dwValue, CHostEncoderJob(), nullptr, pEncoderFactory.Put());
    // The encoder factory is handed over only on exactly S_OK; another success code goes straight
    // to the format test. The handover comes first so that the converter judges the format with
    // the factory in place.
    if (FAILED(hr) || (hr == S_OK && FAILED(pControl->SetHostEncoderFactory(pEncoderFactory.Get())))) {
        return false;
    }
    return SUCCEEDED(pControl->SetOutputFormatValue(dwValue));
}

std::vector<uint64_t> Rates(const COutputFormat &format)
{
    std::vector<uint64_t> rates;
    for (const DWORD nRate : QCONV_SAMPLE_RATES) {
        if (format.rates.Allows(nRate)) {
            rates.push_back(nRate);
        }
    }
    return rates;
}

// One line of formats --json.
std::string FormatJson(const COutputFormat &format)
{
    CJsonObject json;
    json.Add("name", format.pszName);
    json.Add("format_value", static_cast<uint32_t>(format.dwValue));
    json.Add("extension", format.Extension());
    json.Add("rates", Rates(format));
    json.Add("channels", format.channels.Text());
    json.Add("settings", SettingsText(format));
    json.Add("written_by", WrittenByText(format, 0));
    return json.Text();
}

// The table of `quarnel formats`, each column as wide as its widest cell.
void PrintFormatTable(const std::vector<const COutputFormat *> &formats)
{
    // The headings set the least widths, 5 and 8, which also hold when no format was accepted.
    size_t cchRates = std::strlen("RATES");
    size_t cchChannels = std::strlen("CHANNELS");
    for (const COutputFormat *format : formats) {
        cchRates = std::max(cchRates, RatesText(*format).size());
        cchChannels = std::max(cchChannels, format->channels.Text().size());
    }
    // The * width of printf takes an int, so a size_t must not be passed for it.
    const auto nRates = static_cast<int>(cchRates);
    const auto nChannels = static_cast<int>(cchChannels);
    std::printf("%-6s %-12s %-9s %-*s %-*s %s\n", "NAME", "VALUE", "EXTENSION", nRates, "RATES", nChannels, "CHANNELS",
                "SETTINGS");
    for (const COutputFormat *format : formats) {
        // The hexadecimal value takes 10 characters; with the three spaces it fills the 13 that
        // "%-12s " takes in the heading.
        std::printf("%-6s 0x%08X   %-9s %-*s %-*s %s\n", format->pszName, format->dwValue, format->Extension(), nRates,
                    RatesText(*format).c_str(), nChannels, format->channels.Text().c_str(),
                    SettingsText(*format).c_str());
    }
}

} // namespace

int RunFormatsCommand(bool bJson)
{
    CConverterFactory factory;
    // An unresolved converter gives exit code 1, while an empty list of formats still gives 0.
    if (!factory.Resolve()) {
        std::fprintf(stderr, "quarnel: %s\n", factory.Error().c_str());
        return 1;
    }
    std::vector<const COutputFormat *> accepted;
    for (const COutputFormat &format : KnownOutputFormats()) {
        if (ConverterAccepts(factory, format.dwValue)) {
            accepted.push_back(&format);
        }
    }
    if (!bJson) {
        PrintFormatTable(accepted);
        return 0;
    }
    for (const COutputFormat *format : accepted) {
        std::printf("%s\n", FormatJson(*format).c_str());
    }
    return 0;
}
