#include "host/input/audio_reader.h"

size_t CAudioReader::BytesPerFrame() const
{
    const size_t cbSample = m_kind == ESampleKind::Int16 ? sizeof(int16_t) : sizeof(int32_t);
    return cbSample * static_cast<size_t>(m_format.nChannels);
}

void CAudioReader::AddDecoderMessage(std::string message)
{
    // A damaged file can make a decoder complain once per frame.
    constexpr size_t kMaxMessages = 20;
    if (m_decoderMessages.size() < kMaxMessages) {
        m_decoderMessages.push_back(std::move(message));
    } else {
        ++m_nMessagesDropped;
    }
}

std::vector<std::string> CAudioReader::DecoderMessages() const
{
    std::vector<std::string> messages = m_decoderMessages;
    if (m_nMessagesDropped > 0) {
        messages.push_back("(" + std::to_string(m_nMessagesDropped) + " more messages)");
    }
    return messages;
}
