#include "writers/writer_factory.h"

#include <new>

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
    const OutputFormatEntry &format = FindOutputFormat(context.m_wFormatCode);
    return format.pfnNewWriter != nullptr ? format.pfnNewWriter() : CreateHostEncoderWriter(context);
}
