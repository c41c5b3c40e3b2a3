// CMediaType: an AM_MEDIA_TYPE that owns its format block (task memory) and
// its pUnk reference; plus the free helpers for plain AM_MEDIA_TYPE records.
#pragma once

#include <qds/interfaces.h>

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID *majortype);
    // phr receives E_OUTOFMEMORY when the format block cannot be copied.
    CMediaType(const AM_MEDIA_TYPE &rt, HRESULT *phr = nullptr);
    CMediaType(const CMediaType &rt);
    ~CMediaType();

    CMediaType &operator=(const CMediaType &rt);
    CMediaType &operator=(const AM_MEDIA_TYPE &rt);
    bool operator==(const CMediaType &rt) const;
    bool operator!=(const CMediaType &rt) const { return !(*this == rt); }

    HRESULT Set(const CMediaType &rt);
    HRESULT Set(const AM_MEDIA_TYPE &rt);
    BOOL IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

    const GUID *Type() const { return &majortype; }
    void SetType(const GUID *ptype) { majortype = *ptype; }
    const GUID *Subtype() const { return &subtype; }
    void SetSubtype(const GUID *ptype) { subtype = *ptype; }
    const GUID *FormatType() const { return &formattype; }
    void SetFormatType(const GUID *pformattype) { formattype = *pformattype; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG sz);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

    BYTE *Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block by a copy of cb bytes; FALSE when out of memory.
    BOOL SetFormat(const BYTE *pformat, ULONG length);
    void ResetFormatBuffer();
    // A zeroed format block of length bytes (NULL when out of memory).
    BYTE *AllocFormatBuffer(ULONG length);
    BYTE *ReallocFormatBuffer(ULONG length);

    void InitMediaType();
    BOOL MatchesPartial(const CMediaType *ppartial) const;
    // TRUE when the major type or the format type is left open (GUID_NULL).
    BOOL IsPartial() const;
};

// Frees the format block and the pUnk reference; the record itself stays.
void FreeMediaType(AM_MEDIA_TYPE &mt);
// Frees a record allocated with CreateMediaType (task memory) and its contents.
void DeleteMediaType(AM_MEDIA_TYPE *pmt);
// A task-memory copy of *pSrc; NULL when out of memory.
AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *pSrc);
// Deep copy into *pmtTarget (whose old contents are not freed).
HRESULT CopyMediaType(AM_MEDIA_TYPE *pmtTarget, const AM_MEDIA_TYPE *pmtSource);
