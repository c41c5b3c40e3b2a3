// Test doubles of the tag component (registered in-process for a class id
// with CoRegisterClassObject) and of the host's metadata property source.
#pragma once

#include <quarnel/components.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <qrt/com_object.h>

// What the tag component was asked to do, and what it does to the file.
struct TagScript {
    // Written over the file named in Open when the store is closed (if not empty).
    std::vector<BYTE> skeleton;

    std::mutex lock;
    std::vector<LONG> tagValues;
    std::vector<std::u16string> openedPaths;
    std::vector<DWORD> openModes;
    std::vector<DWORD> propertyIds;
    int cCloses = 0;
};

// Registers a tag component class for as long as the object lives.
class CTagWriterRegistration {
public:
    CTagWriterRegistration(REFCLSID rclsid, std::shared_ptr<TagScript> pScript);
    ~CTagWriterRegistration();
    CTagWriterRegistration(const CTagWriterRegistration &) = delete;
    CTagWriterRegistration &operator=(const CTagWriterRegistration &) = delete;

    HRESULT Result() const { return m_hr; }

private:
    DWORD m_dwCookie = 0;
    HRESULT m_hr;
};

// One metadata entry of the property source: an id and its 32-bit values.
struct PropertyEntry {
    DWORD dwId;
    std::vector<LONG> values;
};

// The host's property source: hands out its entries through GetCount and GetAt.
class CPropertySource : public TComObject<TIid<ITagProperties, IID_ITagProperties>> {
public:
    // Created with one reference.
    static CPropertySource *Create(std::vector<PropertyEntry> entries);

    STDMETHODIMP Open(BSTR bstrPath, DWORD dwMode) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues) override;
    STDMETHODIMP SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues) override;
    STDMETHODIMP GetCount(LONG *plCount) override;
    STDMETHODIMP GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues) override;

    int Closes() const { return m_cCloses; }

private:
    explicit CPropertySource(std::vector<PropertyEntry> entries);
    ~CPropertySource() override = default;

    std::vector<PropertyEntry> m_entries;
    std::atomic<int> m_cCloses{0};
};

// A RIFF/WAVE skeleton as the tag component leaves it: RIFF, WAVE, a 'fmt '
// chunk (PCM, stereo, 16 bits, 44100 Hz, cbFormatBody bytes of body), a LIST
// chunk of cbListBody bytes (none when cbListBody is negative), a JUNK chunk
// of cbJunk bytes and an empty 'data' chunk.
std::vector<BYTE> BuildWaveSkeleton(UINT cbFormatBody, int cbListBody, UINT cbJunk);
