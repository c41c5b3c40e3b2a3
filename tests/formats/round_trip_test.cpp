// Every output format, a tone through the quarnel binary and back through an
// independent decoder: lossless formats give back every sample, the others the
// tone's pitch on each channel and its length, at the rate and channel count
// the format takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/formats/decoded_tone.h"
#include "tests/formats/format_expectations.h"
#include "tests/host/quarnel_process.h"
#include "tests/support/temp_folder.h"

namespace {

struct CInputShape {
    const char *pszName;
    int nRate;
    int nChannels;
    int nBits;
    int nSoundFormat; // libsndfile's format word of the input file
    const char *pszExtension;
    bool bLosslessOnly; // beyond what the lossy formats take without converting
};

const CInputShape kShapes[] = {
    {"Stereo16At44100", 44100, 2, 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav", false},
    {"Mono16At48000", 48000, 1, 16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac", false},
    {"Mono24At96000", 96000, 1, 24, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, ".aiff", true},
    {"Four16At32000", 32000, 4, 16, SF_FORMAT_W64 | SF_FORMAT_PCM_16, ".w64", true},
    {"Six24At48000", 48000, 6, 24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, ".wav", true},
};

struct CRoundTripCase {
    COutputFormat format;
    CInputShape shape;
};

void PrintTo(const CRoundTripCase &c, std::ostream *os) { *os << c.format.pszName << " from " << c.shape.pszName; }

// Each format with every shape it holds; a format without expectations gets the first shape, and fails.
std::vector<CRoundTripCase> RoundTripCases()
{
    std::vector<CRoundTripCase> cases;
    for (const COutputFormat &format : KnownOutputFormats()) {
        const CFormatExpectations *pExpectations = FindExpectations(format);
        for (const CInputShape &shape : kShapes) {
            const bool bTaken = pExpectations == nullptr
                                    ? &shape == &kShapes[0]
                                    : (pExpectations->bLossless || !shape.bLosslessOnly) &&
                                          format.channels.Allows(static_cast<DWORD>(shape.nChannels));
            if (bTaken) {
                cases.push_back({format, shape});
            }
        }
    }
    return cases;
}

class FormatRoundTrip : public testing::TestWithParam<CRoundTripCase> {
protected:
    // 1.5 s of the test tone in the shape's container; returns what was written.
    CSoundData WriteInput(const std::string &name) const
    {
        const CInputShape &shape = GetParam().shape;
        const CSoundData input{shape.nRate,
                               shape.nChannels,
                               shape.nSoundFormat,
                               MakeTone(shape.nRate, shape.nChannels, shape.nRate * 3 / 2, shape.nBits),
                               {}};
        WriteSoundFile(m_dir.File(name), input);
        return input;
    }

    // The checker the format's expectations name accepts the whole file without a word.
    void ExpectCheckerSatisfied(const CFormatExpectations &expectations, const std::string &path) const
    {
        if (expectations.pszCheckCommand != nullptr) {
            const CQuarnelRun check =
                RunShell(std::string(expectations.pszCheckCommand) + " " + ShellQuote(path) + " 2>&1", m_folder);
            EXPECT_EQ(check.nExitCode, 0) << expectations.pszCheckCommand << ": " << check.out;
            EXPECT_EQ(check.out, "") << expectations.pszCheckCommand;
        }
    }

    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

// soxi reads the input's rate, channels and bits from a lossless output.
void ExpectSoxiShape(const std::string &path, const std::string &folder, const CInputShape &shape)
{
    const std::string quoted = ShellQuote(path);
    const CQuarnelRun soxi = RunShell("soxi -r " + quoted + " && soxi -c " + quoted + " && soxi -b " + quoted, folder);
    EXPECT_EQ(soxi.out, std::to_string(shape.nRate) + "\n" + std::to_string(shape.nChannels) + "\n" +
                            std::to_string(shape.nBits) + "\n");
}

// ffprobe reads them from a lossless output that sox cannot open (ALAC in MP4).
void ExpectFfprobeShape(const std::string &path, const std::string &folder, const CInputShape &shape)
{
    const CQuarnelRun probe = RunShell("ffprobe -v error -show_entries stream=sample_rate,channels,bits_per_raw_sample "
                                       "-of csv=p=0 " +
                                           ShellQuote(path),
                                       folder);
    EXPECT_EQ(probe.out, std::to_string(shape.nRate) + "," + std::to_string(shape.nChannels) + "," +
                             std::to_string(shape.nBits) + "\n");
}

TEST_P(FormatRoundTrip, ComesBackThroughAnIndependentDecoder)
{
    const COutputFormat &format = GetParam().format;
    const CInputShape &shape = GetParam().shape;
    const CFormatExpectations *pExpectations = FindExpectations(format);
    ASSERT_NE(pExpectations, nullptr) << "no expectations for the output format " << format.pszName
                                      << ": write them down in tests/formats/format_expectations.cpp";
    const std::string input = std::string("in") + shape.pszExtension;
    const CSoundData sent = WriteInput(input);
    const std::string output = std::string("out") + format.Extension();
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "-f", format.pszName, input, output}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string path = m_dir.File(output);
    ExpectCheckerSatisfied(*pExpectations, path);
    const CSoundData decoded = DecodeOutput(path, pExpectations->decoder, m_folder);
    if (pExpectations->bLossless) {
        EXPECT_EQ(decoded.nRate, shape.nRate);
        EXPECT_EQ(decoded.nChannels, shape.nChannels);
        EXPECT_TRUE(decoded.samples == sent.samples) << "the samples differ";
        if (pExpectations->decoder == EDecoder::Ffmpeg) {
            ExpectFfprobeShape(path, m_folder, shape);
        } else {
            ExpectSoxiShape(path, m_folder, shape);
        }
        return;
    }
    const int nOutRate = format.rates.Only() != 0 ? static_cast<int>(format.rates.Only()) : shape.nRate;
    const int nOutChannels = format.channels.Only() != 0 ? static_cast<int>(format.channels.Only()) : shape.nChannels;
    const int nDecodedRate = pExpectations->nDecodedRate != 0 ? pExpectations->nDecodedRate : nOutRate;
    ASSERT_EQ(decoded.nRate, nDecodedRate);
    ASSERT_EQ(decoded.nChannels, nOutChannels);

    const auto nSentFrames = static_cast<int64_t>(sent.samples.size()) / shape.nChannels;
    const auto nExpectedFrames =
        static_cast<int64_t>(std::llround(static_cast<double>(nSentFrames) * nDecodedRate / shape.nRate));
    const auto nExtra = static_cast<int64_t>(decoded.samples.size()) / nOutChannels - nExpectedFrames;
    EXPECT_GE(nExtra, pExpectations->nMinExtraFrames) << "decoded frames less expected";
    EXPECT_LE(nExtra, pExpectations->nMaxExtraFrames) << "decoded frames less expected";
    for (int c = 0; c < nOutChannels; ++c) {
        // MakeTone's channel n sounds at 440 (n + 1) Hz; a mono input is on every channel.
        const double dExpected = 440.0 * (std::min(c, shape.nChannels - 1) + 1);
        EXPECT_NEAR(ToneFrequency(decoded, c, 0.25, 1.25), dExpected, dExpected / 100) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatRoundTrip, testing::ValuesIn(RoundTripCases()),
                         [](const testing::TestParamInfo<CRoundTripCase> &testInfo) {
                             return FormatCaseName(testInfo.param.format) + "_from_" + testInfo.param.shape.pszName;
                         });

} // namespace
