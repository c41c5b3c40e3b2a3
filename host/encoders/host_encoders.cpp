/*
 * Finds the encoder factory for a format value by way of its table row, and words who writes a
 * format for display.
 */
#include "host/encoders/host_encoders.h"

#include <utility>

#include "host/encoders/encoder_cores.h"

HRESULT CreateHostEncoderFactory(DWORD dwFormatValue, const CHostEncoderJob &job,
                                 std::shared_ptr<CHostEncoderReport> pReport, IUnknown **ppFactory)
{
    *ppFactory = nullptr;
    const EHostEncoder eKind = FormatOfValue(dwFormatValue).eEncoder;
    if (eKind == EHostEncoder::None) {
        return S_FALSE;
    }
    // The reference Create returns passes to the caller unchanged. The cast through
    // IEncoderFactory picks one of the factory's two IUnknown bases.
    CHostEncoderFactory *pFactory = CHostEncoderFactory::Create(eKind, job, std::move(pReport));
    if (pFactory == nullptr) {
        return E_OUTOFMEMORY;
    }
    *ppFactory = static_cast<IEncoderFactory *>(pFactory);
    return S_OK;
}

std::string WrittenByText(const COutputFormat &format, unsigned nThreads)
{
    if (const char *pszEncoder = EncoderName(format.eEncoder)) {
        // No count is shown for 0 threads; 1 gives ", 1 thread" and 6 gives ", 6 threads".
        const std::string threads =
            nThreads == 0 ? "" : ", " + std::to_string(nThreads) + (nThreads == 1 ? " thread" : " threads");
        return std::string("host encoder (") + pszEncoder + threads + ")";
    }
    return IsComponentValue(format.dwValue) ? "bundled component" : "converter writer";
}
