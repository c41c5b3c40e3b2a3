// CEncoderBase: the abstract output writer. It owns the block buffer and cuts
// the stream, fed in pieces of any length, into whole blocks of its block size
// (the concrete writer sees only full blocks in WriteBlock and the pending
// rest in FinishWriting); it maps component failures to the writer status and
// runs the tag step that copies the host's metadata into the output file.
//
// Life cycle and threads. The pin's CreateWriter makes the writer when the
// connection completes, and StartWriting runs right after it on the
// connection thread under the filter lock: it attaches the writer context
// (the pin), sizes the block buffer, creates the components and opens the
// output. FeedPiece (and through it FillBlock, WriteWholeBlock, KeepRemainder
// and WriteBlock) runs on the upstream streaming thread under the receive
// lock. FinishWriting(TRUE) and the destructor run on the thread that calls
// EndWriting, which holds the receive lock, so no delivery overlaps them. A
// connection that completes again before EndWriting starts the same writer
// again, which keeps its block buffer and what is pending in it.
//
// What a writer touches of its context: it reads the settings, the input
// description and the writer inputs; it writes the file identifier text when
// a component generated it, and the writer status and the written-sample
// counters through the context's accessors.
#pragma once

#include <qrt/com.h>
#include <quarnel/components.h>

#include <memory>

#include "writers/writer_context.h"

class CEncoderBase {
public:
    CEncoderBase();
    CEncoderBase(const CEncoderBase &) = delete;
    CEncoderBase &operator=(const CEncoderBase &) = delete;

    // Virtual operations, in this order.
    virtual ~CEncoderBase();
    virtual HRESULT StartWriting(CWriterContext *pContext) = 0;
    virtual HRESULT FinishWriting(BOOL bComplete) = 0;
    virtual HRESULT FillBlock(UINT cbData, const BYTE *pbData, UINT *pcbUsed, UINT *pcBlocks);
    virtual HRESULT WriteWholeBlock(UINT iBlock, const BYTE *pbData, UINT cbOffset);
    virtual HRESULT KeepRemainder(const BYTE *pbData, UINT cbOffset, UINT cBlocks);
    virtual void SetErrorStatus(HRESULT hr);
    // Gives the block buffer the block size that the context's codec code
    // selects (kept as it is when it has that size already) and attaches the
    // context. E_POINTER; E_OUTOFMEMORY when the buffer cannot be had (nothing
    // is attached then).
    virtual HRESULT SetContext(CWriterContext *pContext);
    virtual HRESULT WriteBlock() = 0;
    virtual HRESULT WriteTags(LONG lTagValue, ITagProperties *pProperties, WORD wFormatCode, BSTR bstrPath);
    // The cBlocks whole blocks of one piece, in order: WriteWholeBlock for each,
    // stopping at the first failure. A writer whose file takes a run of blocks
    // in one write, with the same bytes in it at every failure, overrides it.
    virtual HRESULT WriteWholeBlocks(UINT cBlocks, const BYTE *pbData, UINT cbOffset);

    // One piece of the stream into the block buffer: it completes the pending
    // block, goes out as whole blocks and leaves its tail pending. The first
    // failure is returned; the bytes held back then belong after the block that
    // failed, so none of them is kept. E_FAIL before the writer has started.
    HRESULT FeedPiece(const BYTE *pbData, UINT cbData);

    // The block buffer as it stands: m_cbBlock bytes, of which the first
    // m_cbPending are a partial block while m_bBlockPartial is set.
    const BYTE *BlockData() const { return m_pBlock.get(); }
    UINT BlockSize() const { return m_cbBlock; }
    UINT PendingBytes() const { return m_cbPending; }
    BOOL IsBlockPartial() const { return m_bBlockPartial; }

    // The tag component class for an output format code; GUID_NULL for codes without one.
    static const CLSID &GetTagClassId(WORD wFormatCode);
    // Clears cValues VARIANTs, frees the task-memory array and zeroes both.
    static void FreePropertyValues(DWORD *pcValues, VARIANT **ppValues);
    // A fresh BSTR of the same byte length; a null path gives a null copy.
    static HRESULT CopyPath(BSTR bstrPath, BSTR *pbstrCopy);
    // File identifier text (40 hexadecimal digits) to bytes and back.
    static void FileIdTextToBytes(const char *pszText, BYTE *pbFileId);
    static void FileIdBytesToText(const BYTE *pbFileId, char *pszText);

    // How long SetErrorStatus holds the calling thread, the streaming thread
    // under the receive lock, after it has set the writer status: the failure
    // goes back upstream, and usually ends the stream, only after a host
    // polling the status from its own thread has had time to see it. Hosts
    // written for the converter rely on the pause, so it stays.
    static constexpr DWORD kFailureHoldMs = 1000;

    // The attached context; none until SetContext succeeds. While it is set the
    // block buffer exists.
    CWriterContext *m_pContext;

protected:
    // Makes the block cbBlock bytes, enlarging the buffer when it cannot hold
    // them; nothing stays pending.
    HRESULT ResizeBlock(UINT cbBlock);
    // The next piece starts a new block: bytes pending from before are not
    // completed (a new component starts so).
    void ClearBlockPartial() { m_bBlockPartial = FALSE; }
    // The context's file identifier as bytes, and bytes a component generated stored back.
    void GetContextFileId(BYTE *pbFileId) const;
    void StoreContextFileId(const BYTE *pbFileId);
    // Counts the samples that cbWritten more bytes complete (CWriterContext::AddBytesWritten).
    void AddSamplesWritten(UINT cbWritten);

private:
    HRESULT FeedWholeBlocks(const BYTE *pbData, UINT cbData);
    HRESULT CopyTagProperties(ITagProperties *pSource, ITagProperties *pStore);

    std::unique_ptr<BYTE[]> m_pBlock;
    UINT m_cbBlockCapacity;
    UINT m_cbBlock;
    UINT m_cbPending;
    BOOL m_bBlockPartial;
};
