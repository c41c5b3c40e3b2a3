// CEncoderBase: the abstract output writer. It attaches to the input pin,
// cuts the stream into whole blocks of the pin's block size (the concrete
// writer sees only full blocks in WriteBlock and the pending rest in
// FinishWriting), maps component failures to the writer status and runs the
// tag step that copies the host's metadata into the output file.
//
// Life cycle and threads. CreateWriter makes the writer when the connection
// completes, and StartWriting runs right after it on the connection thread
// under the filter lock: it attaches the pin, creates the components and opens
// the output. The feeding calls (FillBlock, WriteWholeBlock, KeepRemainder and
// through them WriteBlock) run on the upstream streaming thread under the
// receive lock. FinishWriting(TRUE) and the destructor run on the thread that
// calls EndWriting, which holds the receive lock, so no delivery overlaps them.
// A connection that completes again before EndWriting starts the same writer
// again.
//
// Pin members a writer may touch: it reads the settings, the input
// description, the writer inputs and the block buffer; it writes the block
// buffer state (m_pBlock, m_cbPending, m_bBlockPartial, through the feeding
// calls), the file identifier text when a component generated it, and the
// writer status and the written-sample counters, those only through the
// relaxed accessors of pin/polled_value.h because the host polls them.
#pragma once

#include <qrt/com.h>
#include <quarnel/components.h>

class CDumpInputPin;

class CEncoderBase {
public:
    CEncoderBase();
    CEncoderBase(const CEncoderBase &) = delete;
    CEncoderBase &operator=(const CEncoderBase &) = delete;

    // Virtual operations, in this order.
    virtual ~CEncoderBase();
    virtual HRESULT StartWriting(CDumpInputPin *pPin) = 0;
    virtual HRESULT FinishWriting(BOOL bComplete) = 0;
    virtual HRESULT FillBlock(UINT cbData, const BYTE *pbData, UINT *pcbUsed, UINT *pcBlocks);
    virtual HRESULT WriteWholeBlock(UINT iBlock, const BYTE *pbData, UINT cbOffset);
    virtual HRESULT KeepRemainder(const BYTE *pbData, UINT cbOffset, UINT cBlocks);
    virtual void SetErrorStatus(HRESULT hr);
    virtual HRESULT SetPin(CDumpInputPin *pPin);
    virtual HRESULT WriteBlock() = 0;
    virtual HRESULT WriteTags(LONG lTagValue, ITagProperties *pProperties, WORD wFormatCode, BSTR bstrPath);
    // The cBlocks whole blocks of one piece, in order: WriteWholeBlock for each,
    // stopping at the first failure. A writer whose file takes a run of blocks
    // in one write, with the same bytes in it at every failure, overrides it.
    virtual HRESULT WriteWholeBlocks(UINT cBlocks, const BYTE *pbData, UINT cbOffset);

    // The tag component class for an output format code; GUID_NULL for codes without one.
    static const CLSID &GetTagClassId(WORD wFormatCode);
    // Clears cValues VARIANTs, frees the task-memory array and zeroes both.
    static void FreePropertyValues(DWORD *pcValues, VARIANT **ppValues);
    // A fresh BSTR of the same byte length; a null path gives a null copy.
    static HRESULT CopyPath(BSTR bstrPath, BSTR *pbstrCopy);
    // File identifier text (40 hexadecimal digits) to bytes and back.
    static void FileIdTextToBytes(const char *pszText, BYTE *pbFileId);
    static void FileIdBytesToText(const BYTE *pbFileId, char *pszText);

    CDumpInputPin *m_pPin;

protected:
    // The pin's file identifier as bytes, and bytes a component generated stored back.
    void GetPinFileId(BYTE *pbFileId) const;
    void StorePinFileId(const BYTE *pbFileId);
    // Adds to both written-sample counters the samples that cbWritten more
    // bytes complete: a sample split between two blocks (24-bit samples in
    // 4096-byte blocks) is counted once its last byte is written.
    void AddSamplesWritten(UINT cbWritten);

private:
    HRESULT CopyTagProperties(ITagProperties *pSource, ITagProperties *pStore);
};
