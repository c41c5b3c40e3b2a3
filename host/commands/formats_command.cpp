#include <quarnel/quarnelconv.h>

#include <cstdio>

#include "host/com/com_ptr.h"
#include "host/com/converter_factory.h"
#include "host/commands/commands.h"
#include "host/convert/output_format.h"

namespace {

// Whether a fresh converter accepts the output format value.
bool ConverterAccepts(const CConverterFactory &factory, DWORD dwValue)
{
    CComPtr<IQuarnelConv10> pControl;
    return SUCCEEDED(factory.CreateConverter(IID_IQuarnelConv10, pControl.PutVoid())) &&
           SUCCEEDED(pControl->SetOutputFormatValue(dwValue));
}

} // namespace

int RunFormatsCommand()
{
    CConverterFactory factory;
    if (!factory.Resolve()) {
        std::fprintf(stderr, "quarnel: %s\n", factory.Error().c_str());
        return 1;
    }
    std::printf("%-6s %-12s %-10s %s\n", "NAME", "VALUE", "EXTENSION", "CHANNELS");
    for (const COutputFormat &format : KnownOutputFormats()) {
        if (ConverterAccepts(factory, format.dwValue)) {
            std::printf("%-6s 0x%08X   %-10s %s\n", format.pszName, format.dwValue, format.pszExtension,
                        format.pszChannels);
        }
    }
    return 0;
}
