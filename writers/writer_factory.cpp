#include "writers/writer_factory.h"

#include <new>

#include "pin/dump_input_pin.h"
#include "pin/output_formats.h"
#include "writers/format_flac.h"
#include "writers/format_mp4.h"
#include "writers/format_tamo.h"
#include "writers/format_vexa.h"
#include "writers/format_wav.h"
#include "writers/format_xxx.h"

namespace {

// The host-supplied encoder writer, or null when the host's factory gives no encoder.
CEncoderBase *CreateHostEncoderWriter(CDumpInputPin *pPin)
{
    const DWORD dwFormat = MakeOutputFormatValue(pPin->m_wFormatCode, pPin->m_wCodecCode);
    HRESULT hr = S_OK;
    auto *pWriter = new (std::nothrow) CFormatXXX(pPin->m_pEncoderFactory, dwFormat, pPin->m_nBitRate, &hr);
    if (pWriter != nullptr && FAILED(hr)) {
        delete pWriter;
        return nullptr;
    }
    return pWriter;
}

} // namespace

CEncoderBase *CreateWriterForFormat(CDumpInputPin *pPin)
{
    switch (pPin->m_wFormatCode) {
    case 0x1002:
        return new (std::nothrow) CFormatWAV();
    case 0x100C:
        return new (std::nothrow) CFormatFLAC();
    case 1:
        return new (std::nothrow) CFormatVexa();
    case 4:
    case 6:
    case 9:
        return new (std::nothrow) CFormatTamo();
    case 0x1004:
        return new (std::nothrow) CFormatMp4();
    default:
        return CreateHostEncoderWriter(pPin);
    }
}
