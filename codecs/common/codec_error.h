// What a core reports when it fails: the kind of failure, the errno of a
// failed write, read or seek of its output, and the failure in words, for a
// message to the user (the caller adds the file's name).
#pragma once

#include <string>

enum class CodecFailure {
    None,
    Order,    // a call out of order: Write before the output is open, or after Finish
    Setting,  // a setting the codec does not take (bit rate, quality, mode, picture)
    Format,   // a rate, channel count, layout or sample width the codec does not take
    Memory,   // out of memory
    Output,   // the output could not be written, read or moved in (nErrno)
    Encoder,  // the codec library failed
    Empty,    // the format cannot hold a stream without a frame
    Metadata, // the file's metadata items could not be added after the stream
};

struct CCodecError {
    CodecFailure eFailure = CodecFailure::None;
    int nErrno = 0;
    std::string text;

    bool Failed() const { return eFailure != CodecFailure::None; }
    // The output failed because the disk (or the user's quota) is full.
    bool DiskFull() const;
};

// The words for an output that failed with nErrno, e.g. "the disk is full (No space left on device)".
std::string OutputFailureText(int nErrno);
