/*
 * Drives one codec core through a fixed run of states: Created, Initialised, Open, Written, Ended.
 * The calls that move data or change the state answer E_UNEXPECTED out of turn, so a core sees
 * Open before its data and Complete only after WriteLast. PCM goes through Pass to the core, which
 * owns the file; this side counts the bytes. When the core fails, Failed copies its failure to the
 * shared report and turns it into the HRESULT the converter gets.
 */
#include "host/encoders/host_encoder.h"

#include <quarnel/quarnelconv.h>
#include <qrt/strings.h>

#include <cerrno>
#include <new>
#include <utility>

namespace {

// A full disk is tested before the errno switch, so it keeps its own code. An errno of 0 marks a
// failure without a system error behind it, such as settings the codec refused, and gives E_FAIL.
HRESULT ResultOf(const CEncoderFailure &failure)
{
    if (failure.IsDiskFull()) {
        return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    }
    switch (failure.nErrno) {
    case 0: return E_FAIL;
    case EFBIG: return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    case ENOENT: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    default: return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
}

} // namespace

CHostEncoder *CHostEncoder::Create(std::unique_ptr<CHostEncoderCore> pCore, const CEncoderSetup &setup,
                                   std::shared_ptr<CHostEncoderReport> pReport)
{
    return new (std::nothrow) CHostEncoder(std::move(pCore), setup, std::move(pReport));
}

CHostEncoder::CHostEncoder(std::unique_ptr<CHostEncoderCore> pCore, const CEncoderSetup &setup,
                           std::shared_ptr<CHostEncoderReport> pReport)
    : m_pCore(std::move(pCore)), m_setup(setup), m_pReport(std::move(pReport))
{}

// Covers a last Release without End: a file still being written is abandoned. In the Ended state
// the core has already completed, been abandoned or failed.
CHostEncoder::~CHostEncoder()
{
    if (m_state == EState::Open || m_state == EState::Written) {
        m_pCore->Abandon();
    }
}

STDMETHODIMP CHostEncoder::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IHostEncoder) {
        *ppv = static_cast<IHostEncoder *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CHostEncoder::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CHostEncoder::Release()
{
    // The count is kept in a local because m_cRef no longer exists after the delete.
    const ULONG cRef = --m_cRef;
    if (cRef == 0) {
        delete this;
    }
    return cRef;
}

bool CHostEncoder::ShapeIsTaken() const
{
    // The setup was copied, but pFormat in it is a plain pointer: the format row must outlive the
    // encoder.
    const COutputFormat &format = *m_setup.pFormat;
    const CPcmShape &shape = m_setup.shape;
    return format.channels.Allows(shape.nChannels) && format.rates.Allows(shape.nRate) &&
           (shape.nBits == 16 || shape.nBits == 24);
}

STDMETHODIMP CHostEncoder::InitEncoder(DWORD)
{
    if (m_state != EState::Created) {
        return E_UNEXPECTED;
    }
    if (!ShapeIsTaken()) {
        return QCONV_E_FORMAT_NOT_SUPPORTED;
    }
    m_state = EState::Initialised;
    return S_OK;
}

STDMETHODIMP CHostEncoder::Reserved4() { return E_NOTIMPL; }

STDMETHODIMP CHostEncoder::OpenFile(BSTR bstrPath, const ENCODER_PARAMS *, DWORD, const TAG_PROPERTY *,
                                    DWORD *pdwResult1, DWORD *pdwResult2, BYTE **ppBlock)
{
    if (bstrPath == nullptr) {
        return E_POINTER;
    }
    if (m_state != EState::Initialised) {
        return E_UNEXPECTED;
    }
    std::string path;
    if (!qrt::Utf16ToUtf8(qrt::View(bstrPath), path)) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    }
    // A failed Open is final. Neither End nor the destructor calls Abandon after it, so the core
    // itself has to release what it had opened.
    if (!m_pCore->Open(path, m_setup)) {
        m_state = EState::Ended;
        return Failed();
    }
    m_state = EState::Open;
    if (m_pReport) {
        m_pReport->SetThreads(m_pCore->Threads());
    }
    for (DWORD *pdw : {pdwResult1, pdwResult2}) {
        if (pdw != nullptr) {
            *pdw = 0;
        }
    }
    if (ppBlock != nullptr) {
        *ppBlock = nullptr;
    }
    return S_OK;
}

// Shared by Write and WriteLast. An empty block never reaches the core, so a null pointer is
// accepted with a size of 0, and bytes are counted only once the core has taken them.
HRESULT CHostEncoder::Pass(DWORD cbData, const BYTE *pbData)
{
    if (m_state != EState::Open) {
        return E_UNEXPECTED;
    }
    if (pbData == nullptr && cbData != 0) {
        return E_POINTER;
    }
    if (cbData != 0 && !m_pCore->Write(pbData, cbData)) {
        return Failed();
    }
    m_cbWritten += cbData;
    return S_OK;
}

STDMETHODIMP CHostEncoder::Write(DWORD cbData, const BYTE *pbData) { return Pass(cbData, pbData); }

STDMETHODIMP CHostEncoder::WriteLast(DWORD cbData, const BYTE *pbData, DWORD)
{
    const HRESULT hr = Pass(cbData, pbData);
    if (FAILED(hr)) {
        return hr;
    }
    // On failure the state stays Open, so a later End abandons the file instead of completing it.
    if (!m_pCore->WriteLast()) {
        return Failed();
    }
    m_state = EState::Written;
    return S_OK;
}

STDMETHODIMP CHostEncoder::End(HRESULT hrEnd)
{
    if (m_state != EState::Open && m_state != EState::Written) {
        return E_UNEXPECTED;
    }
    const bool bWritten = m_state == EState::Written;
    // Set before the core is called, so that a failed Complete can be neither repeated nor
    // followed by Abandon in the destructor.
    m_state = EState::Ended;
    if (FAILED(hrEnd) || !bWritten) {
        // Without completion the file is left as it is, for the host to remove.
        m_pCore->Abandon();
        // Ending with a success code but without WriteLast is an error of order; ending with a
        // failure code is an orderly stop and gives S_OK.
        return SUCCEEDED(hrEnd) ? E_UNEXPECTED : S_OK;
    }
    if (!m_pCore->Complete()) {
        return Failed();
    }
    if (m_pReport) {
        // The division drops a trailing partial frame: 1,002 bytes in frames of 4 bytes count as
        // 250 frames.
        m_pReport->AddFrames(m_cbWritten / m_setup.shape.BytesPerFrame());
    }
    return S_OK;
}

HRESULT CHostEncoder::Failed()
{
    const CEncoderFailure &failure = m_pCore->Failure();
    if (m_pReport) {
        m_pReport->SetFailure(failure);
    }
    return ResultOf(failure);
}
