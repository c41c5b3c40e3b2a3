// Fields of a file that are not carried to another file as metadata.
#pragma once

#include <string>

// The name under which the encoder components store the file identifier
// (QUARNEL_FILE_ID): it identifies one file, and each output has its own.
constexpr char kFileIdFieldName[] = "QUARNEL_FILE_ID";

bool IsFileIdField(const std::string &name);

// The FLAC comment that keeps a WAVE channel mask: it describes the file's own
// channels, so it is written by the encoder and never carried as a tag.
constexpr char kChannelMaskFieldName[] = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK";

bool IsChannelMaskField(const std::string &name);

// An encoder's gapless data (iTunSMPB: encoder delay, padding and length of
// the input's encoding), which would cut the output's audio wrong.
bool IsEncodingOnlyField(const std::string &name);
