/*
 * Encodes PCM through the codec cores and reads the files back by other means, so that a core is
 * not judged by its own code alone. SpeakerTones makes a source with a distinct tone per speaker,
 * MakeCore and EncodeFile turn it into a file, and ReadWithSndfile or DecodeWithFfmpeg brings the
 * samples back. FromPcm puts the source into the same Decoded form, and DominantTone tells from
 * the tones which speaker a channel carries. The remaining helpers run command-line checkers or
 * read MP4 boxes and tags. They report failure through empty, zero, false or -1 results.
 */
#include "tests/codecs/codec_check.h"

#include <sndfile.h>
#include <taglib/mp4file.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "codecs/mp4/mp4_core.h"
#include "codecs/opus/opus_core.h"
#include "codecs/sndfile/sndfile_core.h"
#include "codecs/vorbis/vorbis_core.h"
#include "tests/support/pcm_data.h"
#include "tests/writers/flac_check.h"

bool IsLossless(CoreKind eKind) { return eKind == CoreKind::Alac || IsSndfile(eKind); }
bool IsOgg(CoreKind eKind) { return eKind == CoreKind::Opus || eKind == CoreKind::Vorbis; }
// Relies on Wav being the first of the libsndfile kinds in CoreKind, with no other kind after
// them.
bool IsSndfile(CoreKind eKind) { return eKind >= CoreKind::Wav; }

std::unique_ptr<CEncoderCore> MakeCore(CoreKind eKind, const CPcmFormat &format)
{
    switch (eKind) {
    case CoreKind::Opus: return std::make_unique<COpusCore>(COpusSettings{.format = format});
    case CoreKind::Vorbis: return std::make_unique<CVorbisCore>(CVorbisSettings{.format = format});
    case CoreKind::AacM4a:
    case CoreKind::AacAdts:
    case CoreKind::Alac: {
        const Mp4Codec eCodec = eKind == CoreKind::AacM4a    ? Mp4Codec::AacM4a
                                : eKind == CoreKind::AacAdts ? Mp4Codec::AacAdts
                                                             : Mp4Codec::AlacM4a;
        return std::make_unique<CMp4Core>(CMp4Settings{.format = format, .eCodec = eCodec});
    }
    default: {
        // Indexed by distance from CoreKind::Wav, so the order must follow the enum. A new kind
        // after Wav needs an entry here too, or the index runs past the end.
        static constexpr SndfileContainer kContainers[] = {SndfileContainer::Wav, SndfileContainer::Rf64,
                                                           SndfileContainer::W64, SndfileContainer::Aiff,
                                                           SndfileContainer::Caf};
        const auto nIndex = static_cast<size_t>(eKind) - static_cast<size_t>(CoreKind::Wav);
        return std::make_unique<CSndfileCore>(CSndfileSettings{.format = format, .eContainer = kContainers[nIndex]});
    }
    }
}

// Expects a single-bit mask. Bit 3, the low-frequency speaker, gets 60 Hz; the others climb in 180
// Hz steps with no gap at bit 3: bits 0, 1, 2 and 4 give 440, 620, 800 and 980 Hz.
double SpeakerTone(uint32_t dwSpeaker)
{
    const int nBit = std::countr_zero(dwSpeaker);
    return nBit == 3 ? 60.0 : 440.0 + 180.0 * (nBit < 3 ? nBit : nBit - 1);
}

std::vector<uint8_t> SpeakerTones(const CPcmFormat &format, uint32_t nFrames)
{
    std::vector<double> tones;
    // Takes the mask's bits from lowest to highest, the order in which WAVE interleaves channels.
    // The samples per frame come from this count of bits, so the mask must have as many bits as
    // the format has channels.
    for (uint32_t dwRest = ChannelMaskOf(format); dwRest != 0; dwRest &= dwRest - 1) {
        tones.push_back(SpeakerTone(dwRest & (~dwRest + 1)));
    }
    const uint32_t cbSample = format.nBits / 8;
    // A peak 12 dB below full scale, about 8231 for 16 bits, leaves a lossy codec headroom before
    // it clips.
    const double dScale = std::pow(10.0, -12.0 / 20.0) * (format.nBits == 24 ? 8388607.0 : 32767.0);
    std::vector<uint8_t> pcm;
    pcm.reserve(size_t{nFrames} * format.nChannels * cbSample);
    for (uint32_t i = 0; i < nFrames; ++i) {
        for (double dTone : tones) {
            const auto n = static_cast<int32_t>(std::lround(dScale * std::sin(2 * M_PI * dTone * i / format.nRate)));
            for (uint32_t b = 0; b < cbSample; ++b) {
                pcm.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * b) & 0xFF));
            }
        }
    }
    return pcm;
}

bool EncodeFile(CEncoderCore &core, const std::string &path, const std::vector<uint8_t> &pcm)
{
    if (!core.OpenPath(path)) {
        return false;
    }
    // Uneven block sizes in bytes, used in rotation: 3001 ends inside a sample, so the core must
    // carry partial samples and frames from one Write to the next. Empty pcm skips the loop and
    // goes straight to Finish.
    static constexpr size_t kBlocks[] = {3001, 1, 8192, 777};
    size_t nBlock = 0;
    for (size_t cbDone = 0; cbDone < pcm.size(); ++nBlock) {
        const size_t cb = std::min(kBlocks[nBlock % std::size(kBlocks)], pcm.size() - cbDone);
        if (!core.Write(pcm.data() + cbDone, cb)) {
            return false;
        }
        cbDone += cb;
    }
    return core.Finish(CoreFinish::Complete);
}

namespace {

uint32_t Le32(const std::vector<uint8_t> &bytes, size_t i)
{
    // The caller guarantees four readable bytes at i. The top byte is widened to unsigned first
    // because shifting it as an int could reach the sign bit.
    return bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
}

// The mask of a WAVE file's fmt chunk; the usual one of the channel count when it has none.
uint32_t WaveMask(const std::string &path, uint32_t nChannels)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Chunks start after the 12-byte RIFF header and are padded to even length: a body of 17 bytes
    // takes 18, plus its 8-byte header.
    for (size_t i = 12; i + 8 <= bytes.size(); i += 8 + ((Le32(bytes, i + 4) + 1) & ~1u)) {
        // Only the extensible format, tag 0xFFFE, stores a mask, 20 bytes into the chunk body; the
        // 24-byte check keeps that read within the file.
        if (std::equal(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i) + 4, "fmt ") &&
            i + 8 + 24 <= bytes.size() && (bytes[i + 8] | bytes[i + 9] << 8) == 0xFFFE) {
            return Le32(bytes, i + 8 + 20);
        }
    }
    return DefaultChannelMask(nChannels);
}

} // namespace

Decoded ReadWithSndfile(const std::string &path)
{
    Decoded decoded;
    SF_INFO info{};
    SNDFILE *pFile = sf_open(path.c_str(), SFM_READ, &info);
    if (pFile == nullptr) {
        return decoded;
    }
    decoded.nRate = static_cast<uint32_t>(info.samplerate);
    decoded.nChannels = static_cast<uint32_t>(info.channels);
    decoded.samples.resize(static_cast<size_t>(info.frames) * decoded.nChannels);
    // libsndfile scales integer samples to the full 32-bit range, so files of different bit depths
    // compare directly. The resize below trims the buffer if fewer frames were read than the
    // header announced.
    const sf_count_t nRead = sf_readf_int(pFile, decoded.samples.data(), info.frames);
    decoded.samples.resize(static_cast<size_t>(nRead) * decoded.nChannels);
    sf_close(pFile);
    decoded.dwChannelMask = WaveMask(path, decoded.nChannels);
    return decoded;
}

// ffmpeg picks the output format by the extension of scratch, and an existing file there is
// overwritten. A failed decode returns an empty Decoded instead of reading a stale scratch file.
Decoded DecodeWithFfmpeg(const std::string &path, const std::string &scratch)
{
    if (RunCommand("ffmpeg -v error -y -i " + QuoteForShell(path) + " -c:a pcm_s24le " + QuoteForShell(scratch) +
                   " 2>&1") != 0) {
        return {};
    }
    return ReadWithSndfile(scratch);
}

Decoded FromPcm(const CPcmFormat &format, const std::vector<uint8_t> &pcm)
{
    Decoded decoded;
    decoded.nRate = format.nRate;
    decoded.nChannels = format.nChannels;
    decoded.dwChannelMask = ChannelMaskOf(format);
    const uint32_t cbSample = format.nBits / 8;
    for (size_t i = 0; i + cbSample <= pcm.size(); i += cbSample) {
        uint32_t nValue = 0;
        for (uint32_t b = 0; b < cbSample; ++b) {
            // Aligns the sample to the top of 32 bits, matching ReadWithSndfile: 16-bit 0x1234
            // becomes 0x12340000. An incomplete sample at the end is dropped.
            nValue |= static_cast<uint32_t>(pcm[i + b]) << (8 * (b + 4 - cbSample));
        }
        decoded.samples.push_back(static_cast<int32_t>(nValue));
    }
    return decoded;
}

// Needs at least one candidate and c below the channel count. The margin is the power ratio of the
// best candidate to the runner-up: 100 against 1 gives 20 dB. Using the middle half keeps encoder
// priming and end padding out of the measurement.
double DominantTone(const Decoded &decoded, uint32_t c, const std::vector<double> &candidates, double *pdMarginDb)
{
    // Goertzel's power at each candidate over the middle half of the stream.
    const size_t nFrames = decoded.Frames();
    std::vector<double> powers;
    for (double dTone : candidates) {
        const double dCoefficient = 2 * std::cos(2 * M_PI * dTone / decoded.nRate);
        double s1 = 0;
        double s2 = 0;
        for (size_t i = nFrames / 4; i < nFrames * 3 / 4; ++i) {
            const double s0 = decoded.samples[i * decoded.nChannels + c] / 2147483648.0 + dCoefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        powers.push_back(s1 * s1 + s2 * s2 - dCoefficient * s1 * s2);
    }
    const auto itBest = std::max_element(powers.begin(), powers.end());
    // The floor keeps the division and logarithm finite when there is one candidate or the others
    // have no power.
    double dNext = 1e-30;
    for (auto it = powers.begin(); it != powers.end(); ++it) {
        dNext = it != itBest ? std::max(dNext, *it) : dNext;
    }
    *pdMarginDb = 10 * std::log10(std::max(*itBest, 1e-30) / dNext);
    return candidates[static_cast<size_t>(itBest - powers.begin())];
}

long OggDecodedFrames(const std::string &path, CoreKind eKind, uint32_t nRate, uint32_t nChannels)
{
    const std::string command = eKind == CoreKind::Vorbis ? "oggdec -Q -R -o - " + QuoteForShell(path)
                                                          : "opusdec --quiet --rate " + std::to_string(nRate) + " " +
                                                                QuoteForShell(path) + " -";
    std::string output;
    if (RunCommand(command + " 2>/dev/null", &output) != 0) {
        return -1;
    }
    // Both decoders write headerless 16-bit PCM to standard output, so a six-channel frame is 12
    // bytes. Zero means a valid empty stream, as distinct from -1 for a failed decoder.
    return static_cast<long>(output.size() / (2 * nChannels));
}

std::string ProbeStream(const std::string &path, const std::string &field)
{
    std::string output;
    // The exit status is ignored, so a failed probe normally shows up as an empty string.
    RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=" + field + " -of csv=p=0 " +
                   QuoteForShell(path) + " 2>/dev/null",
               &output);
    return output.substr(0, output.find('\n'));
}

bool CheckerAccepts(const std::string &path, CoreKind eKind, std::string *pReport)
{
    const std::string quoted = QuoteForShell(path);
    // The redirection order matters: standard error goes to the captured output before standard
    // output is discarded, leaving just the warnings.
    std::string command = "ffprobe -v warning -show_streams " + quoted + " 2>&1 >/dev/null";
    if (IsOgg(eKind)) {
        command = (eKind == CoreKind::Vorbis ? "ogginfo " : "opusinfo ") + quoted + " 2>&1";
    } else if (IsSndfile(eKind)) {
        command = "sndfile-info " + quoted + " 2>&1";
    }
    const int nStatus = RunCommand(command, pReport);
    std::istringstream lines(*pReport);
    std::string line;
    bool bRemarks = false;
    while (std::getline(lines, line)) {
        // ffprobe always estimates an ADTS stream's duration from its bit rate.
        const bool bAdtsEstimate = eKind == CoreKind::AacAdts && line.find("Estimating duration") != std::string::npos;
        // For the MP4 and ADTS kinds any captured line counts as a remark, apart from the duration
        // estimate. The Ogg and libsndfile tools print a normal listing, so there only lines with
        // these words count.
        bRemarks = bRemarks || (!IsOgg(eKind) && !IsSndfile(eKind) && !bAdtsEstimate) ||
                   line.find("WARNING") != std::string::npos || line.find("ERROR") != std::string::npos ||
                   line.find("Error") != std::string::npos;
    }
    return nStatus == 0 && !bRemarks;
}

namespace {

uint64_t BigEndian(const std::vector<uint8_t> &bytes, size_t i, size_t cb)
{
    uint64_t n = 0;
    for (size_t k = 0; k < cb; ++k) {
        n = n << 8 | bytes[i + k];
    }
    return n;
}

// The offset of the body of the first box named type within [begin, end), descending through containers.
size_t FindBox(const std::vector<uint8_t> &bytes, size_t begin, size_t end, const std::vector<std::string> &path)
{
    for (size_t i = begin; i + 8 <= end;) {
        const size_t cbBox = static_cast<size_t>(BigEndian(bytes, i, 4));
        // A size below 8 includes the special values 0 (to the end of the file) and 1 (64-bit
        // size), which end the search. Returning 0 is unambiguous, since a found body starts at
        // offset 8 or later.
        if (cbBox < 8 || i + cbBox > end) {
            return 0;
        }
        if (std::string(bytes.begin() + static_cast<long>(i) + 4, bytes.begin() + static_cast<long>(i) + 8) ==
            path.front()) {
            // The first match decides: if the rest of the path is not inside it, later siblings of
            // the same name are not tried. A box at 100 of size 40 is searched over [108, 140).
            return path.size() == 1
                       ? i + 8
                       : FindBox(bytes, i + 8, i + cbBox, std::vector<std::string>(path.begin() + 1, path.end()));
        }
        i += cbBox;
    }
    return 0;
}

} // namespace

EditList ReadEditList(const std::string &path, uint32_t nRate)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    EditList edits;
    const size_t mvhd = FindBox(bytes, 0, bytes.size(), {"moov", "mvhd"});
    const size_t elst = FindBox(bytes, 0, bytes.size(), {"moov", "trak", "edts", "elst"});
    // The offsets below hold for version 0 boxes with 32-bit fields, and just one edit is
    // accepted; anything else leaves bFound as EditList initialises it.
    if (mvhd == 0 || elst == 0 || bytes[mvhd] != 0 || bytes[elst] != 0 || BigEndian(bytes, elst + 4, 4) != 1) {
        return edits;
    }
    const uint64_t nMovieScale = BigEndian(bytes, mvhd + 12, 4);
    edits.bFound = nMovieScale > 0;
    // The edit's duration counts in the movie's time scale: 2000 at scale 1000 becomes 88200
    // samples at 44100 Hz. The media time counts in the track's own scale and is kept unconverted.
    edits.nDurationSamples = nMovieScale > 0 ? BigEndian(bytes, elst + 8, 4) * nRate / nMovieScale : 0;
    edits.nMediaTime = static_cast<int32_t>(BigEndian(bytes, elst + 12, 4));
    return edits;
}

std::string Mp4Item(const std::string &path, const std::string &key)
{
    const TagLib::MP4::File file(path.c_str(), false);
    if (!file.isValid() || file.tag() == nullptr || !file.tag()->contains(key)) {
        return {};
    }
    // Gives UTF-8 text. An item without text looks the same as a missing one.
    return file.tag()->item(key).toStringList().toString().to8Bit(true);
}
