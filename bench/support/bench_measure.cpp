/*
 * Takes the measurements a benchmark compares and stores the caller's PCM through libsndfile; the
 * functions share no state.
 */
#include "bench/support/bench_measure.h"

#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>

double CpuSeconds()
{
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    // Children count only once they have been waited for, so take the reading after the wait.
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval &tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
    };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Sorts its own copy, so the caller's order survives; it needs at least one value. For 3, 1, 9, 2
// it returns 3, index 4 / 2 of the sorted list.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void WriteWaveFile(const std::string &path, DWORD nRate, int nChannels, int nBits, const std::vector<BYTE> &pcm)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(nRate);
    info.channels = nChannels;
    const int container = nBits == 16 && nChannels <= 2 ? SF_FORMAT_WAV : SF_FORMAT_WAVEX;
    info.format = container | (nBits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    // The bytes are already little-endian PCM of the file's width.
    sf_write_raw(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(file);
}
