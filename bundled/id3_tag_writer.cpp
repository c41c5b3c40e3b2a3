/*
 * Builds an ID3v2.4 tag in memory from the stored properties and hands it to the output file in
 * one write. The three Append methods each build a frame body, and AppendFrame puts the frame
 * header in front and adds it to a shared buffer. WriteTagFile then knows the total size, which
 * the tag header needs before the frames. Properties that are absent or empty add no frame.
 */
#include "bundled/id3_tag_writer.h"

#include <qrt/strings.h>

#include <new>

namespace {

struct CFrameField {
    DWORD dwId;
    char szFrame[5];
};
// Each identifier has four characters; the fifth byte is the terminator, which AppendFrame does
// not copy.
constexpr CFrameField kTextFrames[] = {
    {QTAG_TITLE, "TIT2"}, {QTAG_ARTIST, "TPE1"},       {QTAG_ALBUM, "TALB"},
    {QTAG_GENRE, "TCON"}, {QTAG_DATE, "TDRC"},         {QTAG_TRACK, "TRCK"},
    {QTAG_DISC, "TPOS"},  {QTAG_ALBUM_ARTIST, "TPE2"}, {QTAG_COMPOSER, "TCOM"},
};
constexpr BYTE kUtf8 = 3;
constexpr BYTE kFrontCover = 3;
constexpr size_t kHeaderBytes = 10;
// Frame and tag sizes are 28-bit syncsafe numbers.
constexpr size_t kMaxSyncsafe = (1u << 28) - 1;

// Writes four bytes of 7 bits each, highest first, so the top bit of each stays clear: 1034 is 8 *
// 128 + 10 and becomes 0, 0, 8, 10. Callers keep nValue within kMaxSyncsafe, as higher bits would
// be lost.
void PutSyncsafe(std::vector<BYTE> &out, size_t nValue)
{
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(static_cast<BYTE>((nValue >> shift) & 0x7F));
    }
}

void AppendFrame(std::vector<BYTE> &frames, const char *pszId, const std::vector<BYTE> &body)
{
    // A body too large for the size field drops this frame alone; the others are still written.
    if (body.size() > kMaxSyncsafe) {
        return;
    }
    frames.insert(frames.end(), pszId, pszId + 4);
    PutSyncsafe(frames, body.size());
    // The two flag bytes of the frame header, with no flag set.
    frames.push_back(0);
    frames.push_back(0);
    frames.insert(frames.end(), body.begin(), body.end());
}

} // namespace

// Returns null when memory runs out. The cast names the interface whose IUnknown is handed out.
IUnknown *CId3TagWriter::Create() { return static_cast<ITagFile *>(new (std::nothrow) CId3TagWriter()); }

void CId3TagWriter::AppendTextFrames(std::vector<BYTE> &frames) const
{
    for (const CFrameField &field : kTextFrames) {
        const std::string text = Text(field.dwId);
        if (!text.empty()) {
            std::vector<BYTE> body{kUtf8};
            body.insert(body.end(), text.begin(), text.end());
            AppendFrame(frames, field.szFrame, body);
        }
    }
}

void CId3TagWriter::AppendComment(std::vector<BYTE> &frames) const
{
    const std::string text = Text(QTAG_COMMENT);
    if (!text.empty()) {
        // Encoding, language, an empty description, the text.
        std::vector<BYTE> body{kUtf8, 'u', 'n', 'd', 0};
        body.insert(body.end(), text.begin(), text.end());
        AppendFrame(frames, "COMM", body);
    }
}

void CId3TagWriter::AppendPicture(std::vector<BYTE> &frames) const
{
    const CEntry *pEntry = Find(QTAG_PICTURE);
    // The property needs two strings, the MIME type and then the image; otherwise there is no
    // picture frame. A null MIME string is accepted and written as an empty one.
    if (pEntry == nullptr || pEntry->values.size() < 2 || pEntry->values[0].vt != VT_BSTR ||
        pEntry->values[1].vt != VT_BSTR || pEntry->values[1].bstrVal == nullptr) {
        return;
    }
    const BSTR bstrMime = pEntry->values[0].bstrVal;
    const std::string mime =
        qrt::ToUtf8(std::u16string_view(bstrMime, bstrMime != nullptr ? SysStringLen(bstrMime) : 0));
    const BSTR bstrImage = pEntry->values[1].bstrVal;
    const auto *pbImage = reinterpret_cast<const BYTE *>(bstrImage);
    // Encoding, MIME type, picture type, an empty description, the image.
    std::vector<BYTE> body{kUtf8};
    body.insert(body.end(), mime.begin(), mime.end());
    body.push_back(0);
    body.push_back(kFrontCover);
    body.push_back(0);
    // The image is raw bytes carried in a BSTR, so its length is taken in bytes; a count of 16-bit
    // characters would lose the last byte of an odd-sized image.
    body.insert(body.end(), pbImage, pbImage + SysStringByteLen(bstrImage));
    AppendFrame(frames, "APIC", body);
}

HRESULT CId3TagWriter::WriteTagFile(COutputFile &file)
{
    std::vector<BYTE> frames;
    AppendTextFrames(frames);
    AppendComment(frames);
    AppendPicture(frames);
    if (frames.empty()) {
        return S_OK;
    }
    // The size field covers frames and padding together but not the 10-byte header, so their sum
    // has to fit in 28 bits.
    if (frames.size() + Reserve() > kMaxSyncsafe) {
        return E_INVALIDARG;
    }
    std::vector<BYTE> tag{'I', 'D', '3', 4, 0, 0};
    tag.reserve(kHeaderBytes + frames.size() + Reserve());
    PutSyncsafe(tag, frames.size() + Reserve());
    tag.insert(tag.end(), frames.begin(), frames.end());
    tag.resize(tag.size() + Reserve(), 0);
    return file.Write(tag.data(), tag.size());
}
