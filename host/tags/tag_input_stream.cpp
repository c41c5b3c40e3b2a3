/*
 * Gives TagLib a read-only stream over an open descriptor, under a caller-supplied name.
 */
#include "host/tags/tag_input_stream.h"

CTagInputStream::CTagInputStream(int fd, const std::string &name) : TagLib::FileStream(fd, true), m_name(name) {}

TagLib::FileName CTagInputStream::name() const { return m_name.c_str(); }
