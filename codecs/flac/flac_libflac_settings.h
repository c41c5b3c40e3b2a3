// The settings every libFLAC encoder of one stream gets, from one place, so
// that the serial encoder, the one that writes the header and the ones that
// encode runs of frames make the same frames.
#pragma once

#include <FLAC/stream_encoder.h>

#include <string>

#include "codecs/flac/flac_encoder_config.h"

class CFlacMetadataCopy;

// Channels, width, rate and compression level; false when libFLAC refuses one.
bool ApplyFrameSettings(FLAC__StreamEncoder *pEncoder, const FlacEncoderConfig &config);
// What only the stream header holds: the total-samples estimate and the metadata blocks.
bool ApplyHeaderSettings(FLAC__StreamEncoder *pEncoder, const FlacEncoderConfig &config, CFlacMetadataCopy &metadata);
// libFLAC's words for an encoder's state, for an error text.
std::string DescribeEncoderState(const FLAC__StreamEncoder *pEncoder);
// The error text for settings or metadata that libFLAC would not start with.
std::string DescribeRefusal(FLAC__StreamEncoderInitStatus status);
