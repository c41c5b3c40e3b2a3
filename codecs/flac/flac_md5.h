// CFlacMd5: the MD5 signature of a stream's audio, as STREAMINFO holds it: of
// the signed samples, little-endian in their bytes per sample, interleaved,
// which are exactly the bytes the encoder is handed.
#pragma once

#include <nettle/md5.h>

#include <cstddef>
#include <cstdint>

class CFlacMd5 {
public:
    CFlacMd5() { md5_init(&m_context); }
    void Add(const uint8_t *pb, size_t cb) { md5_update(&m_context, cb, pb); }
    void Final(uint8_t digest[16]) { md5_digest(&m_context, 16, digest); }

private:
    md5_ctx m_context;
};
