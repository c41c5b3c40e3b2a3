// Fixture of the module tests of the pin and the WAVE writer.
#pragma once

#include <qds/errors.h>

#include <string>
#include <vector>

#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"

inline constexpr DWORD kWaveFormat = 0x10020001;

class ModulePinTest : public QuarnelModuleTest {
protected:
    // A converter set to write a WAVE file at the path.
    CConverter WaveConverter(DWORD dwRate, DWORD dwChannels, const std::string &path) const
    {
        CConverter converter = NewConverter();
        EXPECT_TRUE(converter.pControl);
        if (converter.pControl) {
            EXPECT_EQ(S_OK, converter.Configure(kWaveFormat, dwRate, dwChannels, path));
        }
        return converter;
    }

    static StreamResult Stream(const CConverter &converter, const PcmFormat &format, const std::vector<BYTE> &stream,
                               const std::vector<UINT> &sampleSizes)
    {
        return StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), format, stream, sampleSizes);
    }

    // Every step of a stream that should have gone through: connected, run,
    // each sample received, end of stream reported and EC_COMPLETE seen.
    static void ExpectStreamed(const StreamResult &result)
    {
        EXPECT_EQ(S_OK, result.hrConnect);
        EXPECT_EQ(S_OK, result.hrRun);
        for (HRESULT hr : result.delivery.receiveResults) {
            EXPECT_EQ(S_OK, hr);
        }
        EXPECT_EQ(S_OK, result.delivery.hrEndOfStream);
        EXPECT_EQ(S_OK, result.hrWait);
        EXPECT_EQ(EC_COMPLETE, result.lEventCode);
    }

    // Sample sizes in bytes from sizes in frames.
    static std::vector<UINT> InFrames(const std::vector<UINT> &frames, UINT cbFrame)
    {
        std::vector<UINT> sizes;
        for (UINT n : frames) {
            sizes.push_back(n * cbFrame);
        }
        return sizes;
    }
};

// The expected output samples of a channel conversion: mono to stereo
// duplicates, many to one keeps the first channel, equal counts pass.
inline std::vector<int32_t> ConvertChannels(const std::vector<int32_t> &in, UINT nIn, UINT nOut)
{
    if (nIn == nOut) {
        return in;
    }
    std::vector<int32_t> out;
    for (size_t i = 0; i + nIn <= in.size(); i += nIn) {
        out.push_back(in[i]);
        if (nOut == 2) {
            out.push_back(in[i]);
        }
    }
    return out;
}
