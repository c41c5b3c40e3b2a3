// Block feeding: pieces of any length reach the writer as whole blocks, with
// the rest pending in the block buffer.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/support/case_name.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/standalone_pin.h"
#include "writers/encoder_base.h"

namespace {

// Offset of the first stream byte in the file; the size and content checks below skip this many
// bytes.
constexpr size_t kHeader = 44;
constexpr UINT kBlock = 4096;

struct FeedCase {
    const char *pszName;
    std::vector<UINT> pieces;
    // Both expectations follow from the sum of the pieces: 10000 bytes are 2 blocks of 4096 with
    // 1808 left over.
    UINT cBlocksWritten;
    UINT cbPending;
};

class BlockFeeding : public ::testing::TestWithParam<FeedCase> {
protected:
    CTestEnvironment m_env;
    CStandalonePin m_harness;
};

TEST_P(BlockFeeding, WritesWholeBlocksAndKeepsTheRest)
{
    const FeedCase &c = GetParam();
    const std::string path = m_env.Path("out.wav");
    ASSERT_EQ(S_OK, m_harness.Connect({44100, 2, 16}));
    ASSERT_EQ(S_OK, m_harness.StartWave(path));
    CDumpInputPin &pin = m_harness.Pin();
    const UINT cbTotal = std::accumulate(c.pieces.begin(), c.pieces.end(), 0u);
    // One frame of 4 bytes more than the rounded-down quotient, then cut to the exact length:
    // 10000 bytes come from 2501 frames.
    std::vector<BYTE> stream = MakePcm(cbTotal / 4 + 1, 2, 16);
    stream.resize(cbTotal);
    UINT cbPos = 0;
    for (UINT cbPiece : c.pieces) {
        // The copy is gone after each pass, so bytes that stay pending must have been copied into
        // the writer's own block buffer.
        std::vector<BYTE> piece(stream.begin() + cbPos, stream.begin() + cbPos + cbPiece);
        ASSERT_EQ(S_OK, pin.FeedBlocks(piece.data(), cbPiece));
        cbPos += cbPiece;
    }
    const CEncoderBase &writer = *pin.m_pWriter;
    EXPECT_EQ(c.cbPending, writer.PendingBytes());
    // A block that was filled exactly has been written and counts as empty, not as partial.
    EXPECT_EQ(c.cbPending > 0 ? TRUE : FALSE, writer.IsBlockPartial());
    // The block buffer starts with the byte after the last whole block; with nothing pending, zero
    // bytes are compared.
    EXPECT_EQ(0, std::memcmp(writer.BlockData(), stream.data() + c.cBlocksWritten * kBlock, c.cbPending));

    // Read while the writer is still open, so the file must hold the whole blocks already and none
    // of the pending bytes.
    const std::vector<BYTE> file = ReadFileBytes(path);
    ASSERT_EQ(kHeader + c.cBlocksWritten * kBlock, file.size());
    EXPECT_TRUE(std::equal(file.begin() + kHeader, file.end(), stream.begin()));
    // Samples are counted per channel, 2 bytes each, so one block adds 2048.
    EXPECT_EQ(c.cBlocksWritten * kBlock / 2, pin.SamplesWritten());

    // Finishing writes the pending bytes: the file then holds the whole stream.
    ASSERT_EQ(S_OK, m_harness.EndWriting());
    const WavContents wav = ReadWav(path);
    EXPECT_EQ(PcmSamples(stream, 16), wav.samples);
    EXPECT_EQ(cbTotal / 2, pin.SamplesWritten64());
}

// In the last case 1096 bytes complete the pending 3000, two blocks follow straight from the
// piece, and 12 bytes stay behind.
INSTANTIATE_TEST_SUITE_P(
    Pieces, BlockFeeding,
    ::testing::Values(FeedCase{"FourPiecesOf1000", {1000, 1000, 1000, 1000}, 0, 4000},
                      FeedCase{"FifthPieceFillsTheBlock", {1000, 1000, 1000, 1000, 1000}, 1, 904},
                      FeedCase{"ExactlyOneBlock", {4096}, 1, 0}, FeedCase{"TwoBlocksAndARest", {10000}, 2, 1808},
                      FeedCase{"CompletesPendingBlock", {3000, 1096}, 1, 0},
                      FeedCase{"AppendsToPendingBlock", {3000, 500}, 0, 3500},
                      FeedCase{"FillThenWholeBlocksThenRest", {3000, 1096 + 2 * 4096 + 12}, 3, 12}),
    CaseName());

} // namespace
