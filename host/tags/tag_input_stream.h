// CTagInputStream: an input as TagLib reads its tags, through a read-only
// descriptor that the input handed over (the file itself or the copy of a
// pipe), never by opening the input's name again. It carries the input's name
// so that TagLib can still recognise the container by its extension.
#pragma once

#include <taglib/tfilestream.h>

#include <string>

class CTagInputStream : public TagLib::FileStream {
public:
    // Takes fd over (it is closed with the stream).
    CTagInputStream(int fd, const std::string &name);

    TagLib::FileName name() const override;

private:
    std::string m_name;
};
