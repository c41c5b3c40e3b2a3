/*
 * Checks which cause DescribeWriterFailure names for a failed write, and which code it quotes,
 * over a table of failures that differ in a few values at a time.
 */
#include <gtest/gtest.h>

#include "host/convert/writer_failure.h"

#include <quarnel/quarnelconv.h>

namespace {

TEST(WriterFailure, NamesTheLimitThatWasReached)
{
    struct CCase {
        CWriterFailure failure;
        const char *pszExpected;
    };
    const COutputFormat *wave = FindFormatByValue(QCONV_FORMAT_WAVE);
    // Nearness to a limit decides: 130000 bytes are within 1072 of the 131072 limit, so it is
    // named, while 1000 bytes under a limit of 1 GiB are not. Likewise 4 GiB less 4096 bytes names
    // the WAVE limit only when the format is given. The last two rows differ in the component's
    // code: the specific one is quoted, E_FAIL is not.
    const CCase cases[] = {
        {{3, S_OK, 130000, 131072, false, wave},
         "the file-size limit of 131072 bytes (ulimit -f) was reached; raise it or write a smaller file (0x800700DF)"},
        {{3, S_OK, (1ull << 32) - 4096, 0, false, wave},
         "a WAVE file holds at most 4 GiB and this one would be larger; convert to flac, or to a lower rate, width "
         "or channel count (writer status 3)"},
        {{3, S_OK, (1ull << 32) - 4096, 0, false, nullptr}, "the converter could not write the file (writer status 3)"},
        {{3, E_FAIL, 1000, 0, true, wave}, "the disk is full; make room and convert it again (0x80070070)"},
        {{3, S_OK, 1000, 1ull << 30, false, wave}, "the converter could not write the file (writer status 3)"},
        {{1, S_OK, 1000, 0, false, nullptr, static_cast<HRESULT>(0x80040902)},
         "the converter could not write the file (the encoder component failed, 0x80040902)"},
        {{3, E_FAIL, 1000, 0, false, nullptr, E_FAIL}, "the converter could not write the file (writer status 3)"},
    };
    for (const CCase &c : cases) {
        EXPECT_EQ(DescribeWriterFailure(c.failure), c.pszExpected);
    }
}

} // namespace
