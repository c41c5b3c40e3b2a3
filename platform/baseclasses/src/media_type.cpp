#include <qbase/media_type.h>

#include <qrt/com.h>

// The base is zeroed first because InitMediaType begins by freeing pbFormat and releasing pUnk,
// which must not be garbage.
CMediaType::CMediaType() : AM_MEDIA_TYPE() { InitMediaType(); }

CMediaType::CMediaType(const GUID *ptype) : CMediaType() { majortype = *ptype; }

CMediaType::CMediaType(const AM_MEDIA_TYPE &rt, HRESULT *phr) : CMediaType()
{
    const HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr) && phr != nullptr) {
        *phr = hr;
    }
}

CMediaType::CMediaType(const CMediaType &rt) : CMediaType(static_cast<const AM_MEDIA_TYPE &>(rt)) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType &CMediaType::operator=(const CMediaType &rt)
{
    Set(rt);
    return *this;
}

CMediaType &CMediaType::operator=(const AM_MEDIA_TYPE &rt)
{
    Set(rt);
    return *this;
}

bool CMediaType::operator==(const CMediaType &rt) const
{
    // Sample size, the fixed-size and compression flags and pUnk are not compared, so types that
    // differ only there are equal. The length test keeps memcmp inside both blocks.
    return IsEqualGUID(majortype, rt.majortype) && IsEqualGUID(subtype, rt.subtype) &&
           IsEqualGUID(formattype, rt.formattype) && cbFormat == rt.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType &rt) { return Set(static_cast<const AM_MEDIA_TYPE &>(rt)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE &rt)
{
    // Setting a type to itself must stop here, since the next step frees the block that would be
    // copied.
    if (&rt == this) {
        return S_OK;
    }
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr)) {
        // Goes back to the defaults, so that no GUIDs remain describing a format block that could
        // not be copied.
        InitMediaType();
    }
    return hr;
}

void CMediaType::SetSampleSize(ULONG sz)
{
    if (sz == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

BOOL CMediaType::SetFormat(const BYTE *pformat, ULONG length)
{
    // A null result is a failure only for a nonzero length; length zero simply drops the format.
    if (AllocFormatBuffer(length) == nullptr && length != 0) {
        return FALSE;
    }
    if (length != 0) {
        std::memcpy(pbFormat, pformat, length);
    }
    return TRUE;
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

BYTE *CMediaType::AllocFormatBuffer(ULONG length)
{
    // A block of the same size is reused, but zeroed. Otherwise the old block is freed before the
    // new one is requested, so a failed allocation leaves no format at all.
    if (cbFormat == length && pbFormat != nullptr) {
        std::memset(pbFormat, 0, length);
        return pbFormat;
    }
    ResetFormatBuffer();
    if (length == 0) {
        return nullptr;
    }
    auto *pNew = static_cast<BYTE *>(CoTaskMemAlloc(length));
    if (pNew == nullptr) {
        return nullptr;
    }
    std::memset(pNew, 0, length);
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

BYTE *CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    auto *pNew = static_cast<BYTE *>(CoTaskMemAlloc(length));
    // On failure the existing block and its length stay as they were, unlike in AllocFormatBuffer.
    if (pNew == nullptr) {
        return nullptr;
    }
    // Growing from 40 to 60 bytes copies 40 and leaves the last 20 zero; shrinking to 30 keeps the
    // first 30.
    const ULONG cbKeep = cbFormat < length ? cbFormat : length;
    std::memset(pNew, 0, length);
    if (cbKeep != 0) {
        std::memcpy(pNew, pbFormat, cbKeep);
    }
    CoTaskMemFree(pbFormat);
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::InitMediaType()
{
    FreeMediaType(*this);
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
}

// GUID_NULL in a field of ppartial matches any value there. For the format type it also skips the
// comparison of the format blocks, which otherwise must be equal in length and content.
BOOL CMediaType::MatchesPartial(const CMediaType *ppartial) const
{
    if (!IsEqualGUID(ppartial->majortype, GUID_NULL) && !IsEqualGUID(majortype, ppartial->majortype)) {
        return FALSE;
    }
    if (!IsEqualGUID(ppartial->subtype, GUID_NULL) && !IsEqualGUID(subtype, ppartial->subtype)) {
        return FALSE;
    }
    if (IsEqualGUID(ppartial->formattype, GUID_NULL)) {
        return TRUE;
    }
    if (!IsEqualGUID(formattype, ppartial->formattype) || cbFormat != ppartial->cbFormat) {
        return FALSE;
    }
    return cbFormat == 0 || std::memcmp(pbFormat, ppartial->pbFormat, cbFormat) == 0;
}

BOOL CMediaType::IsPartial() const { return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL); }

void FreeMediaType(AM_MEDIA_TYPE &mt)
{
    CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk != nullptr) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE *pmt)
{
    if (pmt == nullptr) {
        return;
    }
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *pSrc)
{
    auto *pmt = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pmt == nullptr) {
        return nullptr;
    }
    // A failed copy leaves neither a block nor a reference behind, so only the structure itself is
    // freed.
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

// Overwrites the target without releasing what it held, so pass a fresh or already freed
// structure.
HRESULT CopyMediaType(AM_MEDIA_TYPE *pmtTarget, const AM_MEDIA_TYPE *pmtSource)
{
    *pmtTarget = *pmtSource;
    if (pmtSource->cbFormat != 0 && pmtSource->pbFormat != nullptr) {
        pmtTarget->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (pmtTarget->pbFormat == nullptr) {
            pmtTarget->cbFormat = 0;
            // The structure assignment copied this pointer without counting it; left in place, a
            // later FreeMediaType would release a reference that was never taken.
            pmtTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    } else {
        pmtTarget->pbFormat = nullptr;
        pmtTarget->cbFormat = 0;
    }
    if (pmtTarget->pUnk != nullptr) {
        pmtTarget->pUnk->AddRef();
    }
    return S_OK;
}
