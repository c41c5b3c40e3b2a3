/*
 * Sizes interleaved frames by sample kind: stereo takes 4 bytes as Int16, and 8 as Int32 or Float,
 * whose samples are equally wide.
 */
#include "host/input/audio_reader.h"

size_t CAudioReader::BytesPerFrame() const
{
    const size_t cbSample = m_kind == ESampleKind::Int16 ? sizeof(int16_t) : sizeof(int32_t);
    return cbSample * static_cast<size_t>(m_format.nChannels);
}
