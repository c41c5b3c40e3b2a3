/*
 * Holds what the readers share: frame size, a capped log of decoder messages, and the test for
 * input that stops short of its declared length. InputEndText relies on EndsEarly, so its wording
 * agrees with that test.
 */
#include "host/input/audio_reader.h"

#include <cstdio>

size_t CAudioReader::BytesPerFrame() const
{
    // Int32 and Float samples both take 4 bytes, so a stereo frame is 8 bytes, or 4 with Int16.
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
    // Works on a copy, so the closing note never enters the stored messages.
    std::vector<std::string> messages = m_decoderMessages;
    if (m_nMessagesDropped > 0) {
        messages.push_back("(" + std::to_string(m_nMessagesDropped) + " more messages)");
    }
    return messages;
}

// The default for readers that do not override it: no seeking.
bool CAudioReader::SeekTo(int64_t) { return false; }

namespace {

std::string SecondsText(int64_t nFrames, int nRate)
{
    char szText[64];
    std::snprintf(szText, sizeof szText, "%.1f s", static_cast<double>(nFrames) / nRate);
    return szText;
}

} // namespace

bool EndsEarly(const CInputFormat &format, int64_t nDecoded)
{
    // Tolerates a twentieth of a second: at 44100 Hz, 2205 missing frames pass and 2206 do not.
    return format.bDeclaredLength && format.nFrames - nDecoded > format.nRate / 20;
}

std::string InputEndText(const CInputFormat &format, int64_t nDecoded)
{
    std::string text = "input ends at " + SecondsText(nDecoded, format.nRate);
    if (EndsEarly(format, nDecoded)) {
        text += " of the " + SecondsText(format.nFrames, format.nRate) + " its header gives";
    }
    return text;
}
