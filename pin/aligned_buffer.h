// CAlignedBuffer: a working buffer of the sample path that starts on a cache
// line and only grows, so that after the largest media sample no delivery
// allocates again.
#pragma once

#include <qrt/wintypes.h>

#include <cstdlib>
#include <cstring>

class CAlignedBuffer {
public:
    CAlignedBuffer() = default;
    ~CAlignedBuffer() { std::free(m_pbData); }
    CAlignedBuffer(const CAlignedBuffer &) = delete;
    CAlignedBuffer &operator=(const CAlignedBuffer &) = delete;

    // Room for cb bytes, keeping the bytes held; FALSE when memory is short
    // (the buffer then stays as it was).
    BOOL Reserve(size_t cb)
    {
        if (cb <= m_cbCapacity) {
            return TRUE;
        }
        const size_t cbNew = (cb + kAlignment - 1) / kAlignment * kAlignment;
        auto *pbNew = static_cast<BYTE *>(std::aligned_alloc(kAlignment, cbNew));
        if (pbNew == nullptr) {
            return FALSE;
        }
        if (m_cbCapacity > 0) {
            std::memcpy(pbNew, m_pbData, m_cbCapacity);
        }
        std::free(m_pbData);
        m_pbData = pbNew;
        m_cbCapacity = cbNew;
        return TRUE;
    }

    BYTE *Data() const { return m_pbData; }

private:
    static constexpr size_t kAlignment = 64;
    BYTE *m_pbData = nullptr;
    size_t m_cbCapacity = 0;
};
