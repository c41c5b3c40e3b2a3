#include "writers/writer_factory.h"

#include <quarnel/quarnelconv.h>

#include <new>

#include "writers/format_flac.h"
#include "writers/format_mp4.h"
#include "writers/format_tamo.h"
#include "writers/format_vexa.h"
#include "writers/format_wav.h"
#include "writers/format_xxx.h"
#include "writers/output_formats.h"

namespace {

// The host-supplied encoder writer, or null when the host's factory gives no encoder.
CEncoderBase *CreateHostEncoderWriter(const CWriterContext &context)
{
    const DWORD dwFormat = MakeOutputFormatValue(context.m_wFormatCode, context.m_wCodecCode);
    HRESULT hr = S_OK;
    auto *pWriter = new (std::nothrow) CFormatXXX(context.m_pEncoderFactory, dwFormat, context.m_nBitRate, &hr);
    if (pWriter != nullptr && FAILED(hr)) {
        delete pWriter;
        return nullptr;
    }
    return pWriter;
}

} // namespace

CEncoderBase *CreateWriterForFormat(const CWriterContext &context)
{
    switch (context.m_wFormatCode) {
    case QCONV_FORMAT_CODE_WAVE:
        return new (std::nothrow) CFormatWAV();
    case QCONV_FORMAT_CODE_FLAC:
        return new (std::nothrow) CFormatFLAC();
    case QCONV_FORMAT_CODE_VEXA:
        return new (std::nothrow) CFormatVexa();
    case QCONV_FORMAT_CODE_TAMO:
    case QCONV_FORMAT_CODE_TAMO_MODE:
    case QCONV_FORMAT_CODE_TAMO_MODE2:
        return new (std::nothrow) CFormatTamo();
    case QCONV_FORMAT_CODE_MP4:
        return new (std::nothrow) CFormatMp4();
    default:
        return CreateHostEncoderWriter(context);
    }
}
