#include "host/encoders/encoder_cores.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "host/encoders/flac_core.h"
#include "host/encoders/mp3_core.h"

namespace {

struct CEncoderCoreRow {
    EHostEncoder eKind;
    const char *pszName;
    CEncoderCore *(*pfnNew)();
};

template <typename TCore> CEncoderCore *NewCore() { return new (std::nothrow) TCore(); }

constexpr CEncoderCoreRow kCores[] = {
    {EHostEncoder::Mp3, "MP3", NewCore<CMp3Core>},
    {EHostEncoder::Flac, "FLAC", NewCore<CFlacCore>},
};

const CEncoderCoreRow *FindRow(EHostEncoder eKind)
{
    const auto it = std::find_if(std::begin(kCores), std::end(kCores),
                                 [eKind](const CEncoderCoreRow &row) { return row.eKind == eKind; });
    return it != std::end(kCores) ? &*it : nullptr;
}

} // namespace

std::unique_ptr<CEncoderCore> NewEncoderCore(EHostEncoder eKind)
{
    const CEncoderCoreRow *row = FindRow(eKind);
    return std::unique_ptr<CEncoderCore>(row != nullptr ? row->pfnNew() : nullptr);
}

const char *EncoderName(EHostEncoder eKind)
{
    const CEncoderCoreRow *row = FindRow(eKind);
    return row != nullptr ? row->pszName : nullptr;
}
