// CMp3Core: the MP3 encoder core, on LAME: CBR at the bit rate where the
// format's row takes MPEG bit rates (mp3cbr), else VBR at the quality (mp3).
// Open appends to what the converter's tag step left in the file (an ID3v2
// tag, or nothing); LAME's first frame there is a placeholder that Complete
// replaces by the Xing/Info frame with the LAME tag, so that players seek in
// VBR files and trim the encoder delay and padding (gapless playback). An MP3
// stream cannot be empty (LAME would write a frame of silence that readers
// refuse): WriteLast fails when no frame came.
#pragma once

#include <lame/lame.h>

#include <cstdint>
#include <vector>

#include "host/encoders/encoder_core.h"

class CMp3Core final : public CHostEncoderCore {
public:
    CMp3Core() = default;
    ~CMp3Core() override;
    CMp3Core(const CMp3Core &) = delete;
    CMp3Core &operator=(const CMp3Core &) = delete;

    bool Open(const std::string &path, const CEncoderSetup &setup) override;
    bool Write(const uint8_t *pb, size_t cb) override;
    bool WriteLast() override;
    bool Complete() override;
    void Abandon() override;
    unsigned Threads() const override { return 1; }
    const CEncoderFailure &Failure() const override { return m_failure; }

private:
    bool ConfigureLame(const CEncoderSetup &setup);
    bool OpenFile(const std::string &path);
    bool EncodeFrames(const uint8_t *pbFrames, int nFrames);
    bool WriteOut(int cbEncoded);
    bool WriteLameTag();
    void CloseFile();
    bool Fail(const std::string &text, int nErrno = 0);

    CPcmShape m_shape;
    lame_t m_pLame = nullptr;
    int m_fd = -1;
    int64_t m_llAudioOffset = 0; // where the placeholder frame starts: after the tag step's ID3v2 tag
    size_t m_cbFrame = 0;
    uint64_t m_nFramesEncoded = 0;
    std::vector<uint8_t> m_carry; // a partial PCM frame between calls
    size_t m_cbCarry = 0;
    std::vector<int> m_left;
    std::vector<int> m_right;
    std::vector<unsigned char> m_mp3;
    CEncoderFailure m_failure;
};
