/*
 * Hands the configuration to libFLAC's setters, which work only before the encoder is initialized,
 * and turns libFLAC's state and status codes into error text through its own string tables.
 */
#include "codecs/flac/flac_libflac_settings.h"

#include "codecs/flac/flac_metadata_copy.h"

bool ApplyFrameSettings(FLAC__StreamEncoder *pEncoder, const FlacEncoderConfig &config)
{
    // The chain stops at the first setter that refuses, leaving the earlier ones applied.
    return FLAC__stream_encoder_set_channels(pEncoder, config.nChannels) &&
           FLAC__stream_encoder_set_bits_per_sample(pEncoder, config.nBitsPerSample) &&
           FLAC__stream_encoder_set_sample_rate(pEncoder, config.nSampleRate) &&
           FLAC__stream_encoder_set_compression_level(pEncoder, config.nCompressionLevel);
}

bool ApplyHeaderSettings(FLAC__StreamEncoder *pEncoder, const FlacEncoderConfig &config, CFlacMetadataCopy &metadata)
{
    // A total of 0 skips the setter, so libFLAC keeps treating the length as unknown.
    if (config.nTotalFrames != 0 && !FLAC__stream_encoder_set_total_samples_estimate(pEncoder, config.nTotalFrames)) {
        return false;
    }
    // Having no blocks counts as success without a call.
    return metadata.Count() == 0 || FLAC__stream_encoder_set_metadata(pEncoder, metadata.Blocks(), metadata.Count());
}

std::string DescribeEncoderState(const FLAC__StreamEncoder *pEncoder)
{
    const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(pEncoder);
    return FLAC__StreamEncoderStateString[state];
}

std::string DescribeRefusal(FLAC__StreamEncoderInitStatus status)
{
    return std::string("libFLAC refused the FLAC settings or metadata (") +
           FLAC__StreamEncoderInitStatusString[status] +
           "): check the channels, width, rate and metadata blocks handed to the encoder";
}
