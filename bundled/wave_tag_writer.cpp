/*
 * Lays out a WAVE header in memory, chunk by chunk, and writes it in one piece. InfoChunks turns
 * the text properties into LIST/INFO sub-chunks; if it returns none, WriteTagFile writes nothing.
 * The "data" chunk has to stay last so that samples can follow it directly.
 */
#include "bundled/wave_tag_writer.h"

#include <new>

namespace {

struct CInfoField {
    DWORD dwId;
    char szChunk[5];
};
constexpr CInfoField kInfoFields[] = {
    {QTAG_TITLE, "INAM"}, {QTAG_ARTIST, "IART"},  {QTAG_ALBUM, "IPRD"}, {QTAG_GENRE, "IGNR"},
    {QTAG_DATE, "ICRD"},  {QTAG_COMMENT, "ICMT"}, {QTAG_TRACK, "ITRK"}, {QTAG_COMPOSER, "IMUS"},
};
// The JUNK chunk must let the 16-byte "fmt " body grow to its 40-byte extensible form.
constexpr UINT kMinJunk = 24;
// The placeholder format: 44100 Hz stereo 16-bit PCM.
constexpr BYTE kPlaceholderFormat[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};

void PutId(std::vector<BYTE> &out, const char *pszId)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<BYTE>(pszId[i]));
    }
}

void PutU32(std::vector<BYTE> &out, size_t nValue)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<BYTE>((nValue >> (8 * i)) & 0xFF));
    }
}

void SetU32(std::vector<BYTE> &out, size_t offset, size_t nValue)
{
    for (size_t i = 0; i < 4; ++i) {
        out[offset + i] = static_cast<BYTE>((nValue >> (8 * i)) & 0xFF);
    }
}

} // namespace

IUnknown *CWaveTagWriter::Create() { return static_cast<ITagFile *>(new (std::nothrow) CWaveTagWriter()); }

std::vector<BYTE> CWaveTagWriter::InfoChunks() const
{
    std::vector<BYTE> out;
    for (const CInfoField &field : kInfoFields) {
        std::string text = Text(field.dwId);
        // The sub-chunk text is NUL-terminated, so it is cut at the first embedded NUL.
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        if (text.empty()) {
            continue;
        }
        // The body is the text and its NUL, padded to an even size, and the stored size includes
        // the padding: 4 characters give cbBody 5, a stored size of 6 and two zero bytes.
        const size_t cbBody = text.size() + 1;
        PutId(out, field.szChunk);
        PutU32(out, cbBody + (cbBody & 1));
        out.insert(out.end(), text.begin(), text.end());
        out.resize(out.size() + 1 + (cbBody & 1), 0);
    }
    return out;
}

HRESULT CWaveTagWriter::WriteTagFile(COutputFile &file)
{
    const std::vector<BYTE> info = InfoChunks();
    if (info.empty()) {
        return S_OK;
    }
    // Rounded up to even, as RIFF chunks are aligned to 2 bytes: a reserve of 1025 becomes 1026,
    // one of 10 becomes 24.
    const UINT cbJunk = Reserve() < kMinJunk ? kMinJunk : (Reserve() + 1) & ~1u;
    std::vector<BYTE> out;
    PutId(out, "RIFF");
    PutU32(out, 0);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    PutU32(out, sizeof kPlaceholderFormat);
    out.insert(out.end(), std::begin(kPlaceholderFormat), std::end(kPlaceholderFormat));
    PutId(out, "LIST");
    // The 4 counts the "INFO" identifier, which is part of the LIST body.
    PutU32(out, 4 + info.size());
    PutId(out, "INFO");
    out.insert(out.end(), info.begin(), info.end());
    PutId(out, "JUNK");
    PutU32(out, cbJunk);
    out.resize(out.size() + cbJunk, 0);
    PutId(out, "data");
    PutU32(out, 0);
    // Fills in the RIFF size left as 0 above, now that the length is known; it excludes the 8
    // bytes of "RIFF" and the size field itself.
    SetU32(out, 4, out.size() - 8);
    return file.Write(out.data(), out.size());
}
