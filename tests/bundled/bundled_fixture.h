// The fixture of the bundled components' tests: both modules registered in
// the private registry, and a conversion through the converter as a host runs it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tags/tag_property_source.h"
#include "tests/bundled/bundled_check.h"
#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/sleep_recorder.h"

inline constexpr DWORD kWaveFormat = QCONV_FORMAT_VALUE(0x1002, 1);
inline constexpr UINT kRate = 44100;
inline constexpr double kSeconds = 2.0;

struct Source {
    PcmFormat format;
    const char *pszName;
};
inline constexpr Source kSources[] = {{{48000, 2, 16}, "48k16"}, {{44100, 2, 24}, "44k24"}};

class BundledModuleTest : public QuarnelModuleTest {
protected:
    CSleepRecorder m_sleeps; // the converter's pause after a component failure is not waited for

    struct Written {
        HRESULT hrConnect = E_FAIL;
        HRESULT hrEnd = E_FAIL;
        DWORD dwStatus = 0xFFFFFFFF;
        ULONGLONG nSamples = 0;
        std::string fileId;
    };

    // Converts pcm into path at 44100 Hz stereo; lVariant and the file
    // identifier are set when given; pTags becomes the property source.
    Written Convert(DWORD dwFormat, const PcmFormat &format, const std::vector<BYTE> &pcm, const std::string &path,
                    LONG lVariant = -1, const BYTE *pbFileId = nullptr, CTagPropertySource *pTags = nullptr) const
    {
        Written written;
        const CConverter converter = NewConverter();
        EXPECT_EQ(converter.Configure(dwFormat, kRate, 2, path), S_OK);
        EXPECT_EQ(converter.pControl->SetCodecVariant(lVariant), S_OK);
        if (pbFileId != nullptr) {
            EXPECT_EQ(converter.pControl->SetFileId(pbFileId), S_OK);
        }
        if (pTags != nullptr) {
            EXPECT_EQ(converter.pControl->SetTagPropertySource(pTags), S_OK);
        }
        written.hrConnect =
            StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), format, pcm, {4000, 1234, 8192}).hrConnect;
        written.hrEnd = converter.pControl->EndWriting();
        written.dwStatus = converter.WriterStatus();
        converter.pControl->GetSamplesWritten64(&written.nSamples);
        BYTE abText[QCONV_FILE_ID_TEXT_BYTES] = {};
        converter.pControl->GetFileId(abText);
        written.fileId = reinterpret_cast<const char *>(abText);
        return written;
    }

    static std::vector<BYTE> SourcePcm(const PcmFormat &format)
    {
        return MakeTones(static_cast<UINT>(kSeconds * format.nRate), format.nRate, format.nBits);
    }

    // The converter's own WAVE output of the source: the reference a decoder's
    // output is compared with, and the samples the converter counts for it.
    Decoded Reference(const PcmFormat &format, const std::vector<BYTE> &pcm, const std::string &path,
                      ULONGLONG *pnSamples) const
    {
        const Written written = Convert(kWaveFormat, format, pcm, path);
        EXPECT_EQ(written.hrEnd, S_OK);
        *pnSamples = written.nSamples;
        return ReadAudioFile(path);
    }
};
