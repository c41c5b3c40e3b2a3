/*
 * Stands in for the tag component and for the host's property source. A registration hands COM a
 * class factory, and the doubles it creates log their calls into one shared TagScript, under its
 * lock, for the test to read. Closing a double can also write the script's skeleton to the path
 * given to Open. CPropertySource works the other way and serves fixed entries by index, while
 * BuildWaveSkeleton produces bytes fit for such a skeleton.
 */
#include "tests/support/tag_doubles.h"

#include <qrt/strings.h>

#include <cstring>

#include "tests/support/pcm_data.h"
#include "tests/support/tag_file_reserved.h"

namespace {

// The tag component: ITagFile and its metadata store ITagProperties.
class CTagWriterDouble
    : public TComObject<TIid<CTagFileReserved, IID_ITagFile>, TIid<ITagProperties, IID_ITagProperties>> {
public:
    explicit CTagWriterDouble(std::shared_ptr<TagScript> pScript) : m_pScript(std::move(pScript)) {}

    STDMETHODIMP ApplyTagValue(LONG lValue) override
    {
        std::lock_guard<std::mutex> guard(m_pScript->lock);
        m_pScript->tagValues.push_back(lValue);
        return S_OK;
    }

    STDMETHODIMP Open(BSTR bstrPath, DWORD dwMode) override
    {
        std::lock_guard<std::mutex> guard(m_pScript->lock);
        // Kept for Close, which writes the skeleton there; a null path becomes an empty string.
        m_path = bstrPath != nullptr ? std::u16string(bstrPath) : std::u16string();
        m_pScript->openedPaths.push_back(m_path);
        m_pScript->openModes.push_back(dwMode);
        return S_OK;
    }
    STDMETHODIMP Close() override
    {
        std::lock_guard<std::mutex> guard(m_pScript->lock);
        ++m_pScript->cCloses;
        if (!m_pScript->skeleton.empty()) {
            std::string path;
            qrt::Utf16ToUtf8(m_path, path);
            WriteFileBytes(path, m_pScript->skeleton);
        }
        return S_OK;
    }
    STDMETHODIMP GetProperty(DWORD, DWORD *pcValues, VARIANT **ppValues) override
    {
        *pcValues = 0;
        *ppValues = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetProperty(DWORD dwId, DWORD, VARIANT *) override
    {
        std::lock_guard<std::mutex> guard(m_pScript->lock);
        // Only the id is logged; the count and the values are ignored.
        m_pScript->propertyIds.push_back(dwId);
        return S_OK;
    }
    // The store presents itself as empty, and GetAt accordingly refuses every index.
    STDMETHODIMP GetCount(LONG *plCount) override
    {
        *plCount = 0;
        return S_OK;
    }
    STDMETHODIMP GetAt(LONG, DWORD *, DWORD *, VARIANT **) override { return E_INVALIDARG; }

private:
    std::shared_ptr<TagScript> m_pScript;
    std::u16string m_path;
};

class CTagWriterFactory : public TComObject<TIid<IClassFactory, IID_IClassFactory>> {
public:
    explicit CTagWriterFactory(std::shared_ptr<TagScript> pScript) : m_pScript(std::move(pScript)) {}

    STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (pUnkOuter != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto *pObject = new CTagWriterDouble(m_pScript);
        const HRESULT hr = static_cast<ITagFile *>(pObject)->QueryInterface(riid, ppv);
        // Drops the creation reference. After a successful query the caller's reference keeps the
        // object alive; after a failed one the object is destroyed here.
        static_cast<ITagFile *>(pObject)->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    std::shared_ptr<TagScript> m_pScript;
};

// Appends the four id characters and the size, lowest byte first: 300 becomes 2C 01 00 00. The
// caller appends the body.
void PutChunkHeader(std::vector<BYTE> &bytes, const char *pszId, UINT cbSize)
{
    bytes.insert(bytes.end(), pszId, pszId + 4);
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<BYTE>((cbSize >> (8 * i)) & 0xFF));
    }
}

VARIANT *NewValues(const std::vector<LONG> &values)
{
    if (values.empty()) {
        return nullptr;
    }
    // Allocated with the COM task allocator, so the receiver can release the array with
    // CoTaskMemFree. The memory arrives uninitialised, hence VariantInit on each element.
    auto *pValues = static_cast<VARIANT *>(CoTaskMemAlloc(values.size() * sizeof(VARIANT)));
    for (size_t i = 0; i < values.size(); ++i) {
        VariantInit(&pValues[i]);
        pValues[i].vt = VT_I4;
        pValues[i].lVal = values[i];
    }
    return pValues;
}

} // namespace

CTagWriterRegistration::CTagWriterRegistration(REFCLSID rclsid, std::shared_ptr<TagScript> pScript)
{
    auto *pFactory = new CTagWriterFactory(std::move(pScript));
    m_hr = CoRegisterClassObject(rclsid, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwCookie);
    // Registration holds its own reference until it is revoked, so the creation reference can go.
    // If registering failed, this frees the factory.
    pFactory->Release();
}

CTagWriterRegistration::~CTagWriterRegistration()
{
    // The cookie is valid only if registration succeeded.
    if (SUCCEEDED(m_hr)) {
        CoRevokeClassObject(m_dwCookie);
    }
}

CPropertySource *CPropertySource::Create(std::vector<PropertyEntry> entries)
{
    return new CPropertySource(std::move(entries));
}

CPropertySource::CPropertySource(std::vector<PropertyEntry> entries) : m_entries(std::move(entries)) {}

STDMETHODIMP CPropertySource::Open(BSTR, DWORD) { return S_OK; }

STDMETHODIMP CPropertySource::Close()
{
    ++m_cCloses;
    return S_OK;
}

STDMETHODIMP CPropertySource::GetProperty(DWORD, DWORD *pcValues, VARIANT **ppValues)
{
    *pcValues = 0;
    *ppValues = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CPropertySource::SetProperty(DWORD, DWORD, VARIANT *) { return E_NOTIMPL; }

STDMETHODIMP CPropertySource::GetCount(LONG *plCount)
{
    *plCount = static_cast<LONG>(m_entries.size());
    return S_OK;
}

STDMETHODIMP CPropertySource::GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues)
{
    // The sign is tested before the cast to size_t. With two entries, indexes 0 and 1 pass, and 2
    // is refused with the out arguments untouched.
    if (lIndex < 0 || static_cast<size_t>(lIndex) >= m_entries.size()) {
        return E_INVALIDARG;
    }
    const PropertyEntry &entry = m_entries[static_cast<size_t>(lIndex)];
    *pdwId = entry.dwId;
    *pcValues = static_cast<DWORD>(entry.values.size());
    *ppValues = NewValues(entry.values);
    return S_OK;
}

std::vector<BYTE> BuildWaveSkeleton(UINT cbFormatBody, int cbListBody, UINT cbJunk)
{
    std::vector<BYTE> bytes;
    // The size is written as 0 because the total is not yet known; the end of the function fills
    // it in.
    PutChunkHeader(bytes, "RIFF", 0);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E'});
    PutChunkHeader(bytes, "fmt ", cbFormatBody);
    const std::vector<BYTE> body = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00,
                                    0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00};
    // A cbFormatBody of 18 copies the 16 bytes and adds two zeros; 14 copies the first 14 and adds
    // none.
    const size_t cbBody = cbFormatBody < body.size() ? cbFormatBody : body.size();
    bytes.insert(bytes.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cbBody));
    bytes.resize(bytes.size() + (cbFormatBody - cbBody), 0);
    // Zero still writes a LIST header with an empty body; only a negative size omits the chunk.
    if (cbListBody >= 0) {
        PutChunkHeader(bytes, "LIST", static_cast<UINT>(cbListBody));
        for (int i = 0; i < cbListBody; ++i) {
            bytes.push_back(static_cast<BYTE>('a' + i % 26));
        }
    }
    PutChunkHeader(bytes, "JUNK", cbJunk);
    bytes.resize(bytes.size() + cbJunk, 0);
    PutChunkHeader(bytes, "data", 0);
    // A RIFF size leaves out its own 8-byte header. With a 16-byte format body, no LIST and no
    // junk, the file has 12 + 24 + 8 + 8 = 52 bytes, so 44 is stored at offset 4.
    const auto cbRiff = static_cast<UINT>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + static_cast<size_t>(i)] = static_cast<BYTE>((cbRiff >> (8 * i)) & 0xFF);
    }
    return bytes;
}
