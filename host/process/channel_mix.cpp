/*
 * Chooses the gains that turn the input's channels into the delivered ones. MakeChannelMatrix
 * looks at the two channel counts first, then hands over to one builder: a plain copy for equal
 * counts, a pick of channels for mono to stereo or the First mix, and a weighted fold-down
 * otherwise. Input i feeds output o through the coefficient at o * nIn + i, an order that
 * MixFrames in the pipeline relies on. The builders also set bSelection, from which the pipeline
 * works out whether new sample values arise.
 */
#include "host/process/channel_mix.h"

namespace {

constexpr float kMinus3dB = 0.70710678f;

struct CStereoShare {
    float fLeft;
    float fRight;
};

// Where one input channel goes in a stereo fold-down.
CStereoShare StereoShare(EChannelPosition position)
{
    using P = EChannelPosition;
    // Shares are not scaled to sum to 1: front left, centre and back left all at full scale give 1
    // + 0.707 + 0.707 = 2.41 on the left, which is left to the pipeline's clipping.
    switch (position) {
    case P::FrontLeft:
    case P::FrontLeftOfCentre: return {1.0f, 0.0f};
    case P::FrontRight:
    case P::FrontRightOfCentre: return {0.0f, 1.0f};
    case P::BackLeft:
    case P::SideLeft:
    case P::TopFrontLeft:
    case P::TopBackLeft: return {kMinus3dB, 0.0f};
    case P::BackRight:
    case P::SideRight:
    case P::TopFrontRight:
    case P::TopBackRight: return {0.0f, kMinus3dB};
    case P::LowFrequency: return {0.0f, 0.0f};
    case P::BackCentre:
    case P::TopBackCentre:
        // Split over both surround sides, each at -3 dB.
        return {0.5f, 0.5f};
    default: return {kMinus3dB, kMinus3dB};
    }
}

CChannelMatrix Identity(int n)
{
    CChannelMatrix matrix{n, n, std::vector<float>(static_cast<size_t>(n * n), 0.0f), true};
    for (int i = 0; i < n; ++i) {
        matrix.coefficients[static_cast<size_t>(i * n + i)] = 1.0f;
    }
    return matrix;
}

CChannelMatrix FirstChannels(int nIn, int nOut)
{
    CChannelMatrix matrix{nIn, nOut, std::vector<float>(static_cast<size_t>(nIn * nOut), 0.0f), true};
    for (int o = 0; o < nOut; ++o) {
        // From mono to stereo, output 1 has no input 1, so it falls back to column 0 and both
        // outputs copy the one channel.
        matrix.coefficients[static_cast<size_t>(o * nIn + (o < nIn ? o : 0))] = 1.0f;
    }
    return matrix;
}

CChannelMatrix FoldDown(const std::vector<EChannelPosition> &positions, int nOut)
{
    const int nIn = static_cast<int>(positions.size());
    CChannelMatrix matrix{nIn, nOut, std::vector<float>(static_cast<size_t>(nIn * nOut), 0.0f), false};
    for (int i = 0; i < nIn; ++i) {
        // Two channels count as left and right by their order, whatever their positions say.
        const CStereoShare share = nIn == 2 ? CStereoShare{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f}
                                            : StereoShare(positions[static_cast<size_t>(i)]);
        if (nOut == 2) {
            matrix.coefficients[static_cast<size_t>(i)] = share.fLeft;
            matrix.coefficients[static_cast<size_t>(nIn + i)] = share.fRight;
        } else {
            // Mono is the mean of the two shares: a stereo pair gets 0.5 each, a centre channel
            // 0.707.
            matrix.coefficients[static_cast<size_t>(i)] = 0.5f * (share.fLeft + share.fRight);
        }
    }
    return matrix;
}

} // namespace

std::optional<CChannelMatrix> MakeChannelMatrix(const std::vector<EChannelPosition> &positions, int nOut,
                                                EChannelMix mix)
{
    const int nIn = static_cast<int>(positions.size());
    // Equal counts return before the limits below, so 6 to 6 is a copy while 6 to 4 is refused.
    if (nIn == nOut) {
        return Identity(nIn);
    }
    if (nIn == 1 && nOut == 2) {
        return FirstChannels(1, 2);
    }
    if (nIn < 2 || nIn > 8 || (nOut != 1 && nOut != 2) || (nIn == 2 && nOut == 2)) {
        return std::nullopt;
    }
    return mix == EChannelMix::First ? FirstChannels(nIn, nOut) : FoldDown(positions, nOut);
}
