/*
 * Removes the stored identifier from a finished file in place. One stream serves both ways: an MP4
 * file is edited through TagLib, anything else is checked for an ID3v2.4 tag at its start. That
 * tag is cut off whole, and only if each frame in it is one the muxer writes and one of them is
 * the identifier. A tag with any other frame stays untouched. Finish then closes the work for both
 * ways, and its result counts towards success.
 */
#include "host/tags/file_id_removal.h"

#include <taglib/mp4file.h>

#include <cstring>

#include "host/tags/private_fields.h"
#include "host/tags/tag_file_stream.h"

namespace {

constexpr char kMp4FileIdItem[] = "----:com.quarnel:QUARNEL_FILE_ID";
constexpr unsigned kId3HeaderBytes = 10;
constexpr unsigned char kId3FooterFlag = 0x10;

// Each byte carries seven bits, highest first: 00 00 02 01 is 2 * 128 + 1 = 257. Four bytes must
// be there from offset on, which the callers check first.
unsigned SyncsafeAt(const TagLib::ByteVector &bytes, unsigned offset)
{
    unsigned nValue = 0;
    for (unsigned i = 0; i < 4; ++i) {
        nValue = nValue << 7 | (static_cast<unsigned char>(bytes[offset + i]) & 0x7F);
    }
    return nValue;
}

// A frame of the tag the muxer writes in front of ADTS: the identifier, and its encoder name.
bool IsMuxerFrame(const TagLib::ByteVector &id, const TagLib::ByteVector &body)
{
    // The body starts with a text encoding byte, hence the comparison from position 1. The zero at
    // the end makes the whole description match, not just its beginning.
    const TagLib::ByteVector fileIdDescription = TagLib::ByteVector(kFileIdFieldName) + TagLib::ByteVector(1, '\0');
    return id == "TSSE" || (id == "TXXX" && body.size() > fileIdDescription.size() &&
                            body.mid(1, fileIdDescription.size()) == fileIdDescription);
}

// The length of the ID3v2.4 tag at the start of tag, when it holds only the
// muxer's frames (and padding); 0 otherwise.
unsigned MuxerTagLength(const TagLib::ByteVector &header, const TagLib::ByteVector &body)
{
    bool bFileId = false;
    unsigned offset = 0;
    // A zero byte where a frame identifier would start means padding, which ends the frames.
    while (offset + kId3HeaderBytes <= body.size() && body[offset] != '\0') {
        const TagLib::ByteVector id = body.mid(offset, 4);
        const unsigned cbFrame = SyncsafeAt(body, offset + 4);
        const TagLib::ByteVector frameBody = body.mid(offset + kId3HeaderBytes, cbFrame);
        // mid() stops at the end of the body, so a frame that claims more bytes than are left
        // comes out short and the tag is kept.
        if (frameBody.size() != cbFrame || !IsMuxerFrame(id, frameBody)) {
            return 0;
        }
        bFileId = bFileId || id == "TXXX";
        offset += kId3HeaderBytes + cbFrame;
    }
    const bool bFooter = (static_cast<unsigned char>(header[5]) & kId3FooterFlag) != 0;
    // The size in the header counts neither the header nor the footer: a body of 100 bytes gives
    // 110 to cut, or 120 with a footer. A tag with TSSE alone gives 0.
    return bFileId ? kId3HeaderBytes + body.size() + (bFooter ? kId3HeaderBytes : 0) : 0;
}

void RemoveAdtsTag(CTagFileStream &stream)
{
    stream.seek(0);
    const TagLib::ByteVector header = stream.readBlock(kId3HeaderBytes);
    // Other versions are left alone; ID3v2.3, for one, does not store frame sizes as seven-bit
    // bytes.
    if (header.size() != kId3HeaderBytes || !header.startsWith("ID3") || header[3] != 4) {
        return;
    }
    const TagLib::ByteVector body = stream.readBlock(SyncsafeAt(header, 6));
    if (const unsigned cbTag = MuxerTagLength(header, body); cbTag != 0) {
        stream.removeBlock(0, cbTag);
    }
}

} // namespace

bool RemoveStoredFileId(const std::string &path, std::string &error)
{
    CTagFileStream stream(path);
    if (!stream.isOpen()) {
        error = std::string("cannot open it again: ") + std::strerror(stream.FailureErrno());
        return false;
    }
    bool bSaved = true;
    if (TagLib::MP4::File::isSupported(&stream)) {
        // Audio properties are not needed, hence false. The file object only borrows the stream
        // and is gone before Finish runs.
        TagLib::MP4::File file(&stream, false);
        file.tag()->removeItem(kMp4FileIdItem);
        bSaved = file.isValid() && file.save();
    } else {
        RemoveAdtsTag(stream);
    }
    // Finish comes first in the condition so that it runs even when the save failed.
    if (!stream.Finish() || !bSaved) {
        error = stream.FailureErrno() != 0 ? std::strerror(stream.FailureErrno()) : "TagLib could not save the file";
        return false;
    }
    return true;
}
