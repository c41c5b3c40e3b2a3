#include "host/encoders/host_encoders.h"

#include <utility>

#include "host/encoders/mp3_encoder_factory.h"

HRESULT CreateHostEncoderFactory(DWORD dwFormatValue, const CMp3Settings &settings,
                                 std::shared_ptr<CEncodedFrames> pFrames, IUnknown **ppFactory)
{
    *ppFactory = nullptr;
    if (!IsMp3Format(dwFormatValue)) {
        return S_FALSE;
    }
    CMp3EncoderFactory *pFactory = CMp3EncoderFactory::Create(settings, std::move(pFrames));
    if (pFactory == nullptr) {
        return E_OUTOFMEMORY;
    }
    *ppFactory = static_cast<IEncoderFactory *>(pFactory);
    return S_OK;
}

std::string HostEncoderProblem(DWORD dwFormatValue, DWORD nRate, std::optional<DWORD> bitRate)
{
    return IsMp3Format(dwFormatValue) ? Mp3SettingsProblem(dwFormatValue, nRate, bitRate) : std::string();
}

DWORD HostEncoderNearestBitRate(DWORD dwFormatValue, DWORD nRate, DWORD nBitRate)
{
    const bool bCbr = IsMp3Format(dwFormatValue) && (dwFormatValue & 0xFFFF) == kMp3CodecCbr;
    return bCbr ? Mp3NearestBitRate(nBitRate, nRate) : nBitRate;
}

DWORD HostEncoderDefaultRate(DWORD dwFormatValue, DWORD nRate)
{
    constexpr DWORD kMp3MaxRate = 48000;
    if (!IsMp3Format(dwFormatValue) || nRate <= kMp3MaxRate) {
        return nRate;
    }
    return nRate % 44100 == 0 ? 44100 : kMp3MaxRate;
}
