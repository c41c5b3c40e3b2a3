#include "host/encoders/host_encoders.h"

#include <utility>

#include "host/encoders/mp3_encoder_factory.h"
#include "host/options/output_formats.h"

HRESULT CreateHostEncoderFactory(DWORD dwFormatValue, const CMp3Settings &settings,
                                 std::shared_ptr<CEncodedFrames> pFrames, IUnknown **ppFactory)
{
    *ppFactory = nullptr;
    if (FormatOfValue(dwFormatValue).eEncoder != EHostEncoder::Mp3) {
        return S_FALSE;
    }
    CMp3EncoderFactory *pFactory = CMp3EncoderFactory::Create(settings, std::move(pFrames));
    if (pFactory == nullptr) {
        return E_OUTOFMEMORY;
    }
    *ppFactory = static_cast<IEncoderFactory *>(pFactory);
    return S_OK;
}
