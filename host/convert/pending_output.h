// The file a conversion writes into: a hidden temporary file, renamed to the
// final output when the conversion completes a valid file and removed
// otherwise, so that a failure leaves nothing partial behind and an existing
// file replaced with -y survives a failed conversion.
//
// An OUTPUT that is a symbolic link is followed: its target is replaced and
// the link stays. Standard output ("-") and an existing entry that is not a
// regular file (a device, a FIFO) are streams: the temporary file lies in the
// temporary folder and is copied into the stream once complete, so that the
// WAVE header the converter rewrites at the end leaves with the file.
#pragma once

#include <cstdint>
#include <string>

class CPendingOutput {
public:
    explicit CPendingOutput(std::string output) : m_output(std::move(output)) {}
    ~CPendingOutput();
    CPendingOutput(const CPendingOutput &) = delete;
    CPendingOutput &operator=(const CPendingOutput &) = delete;

    // Decides where the output goes and creates the empty temporary file,
    // removing stale temporary files of earlier runs from its folder first.
    // False with the reason in Error().
    bool Create();
    // A path to the temporary file that the converter can take (valid UTF-8, at
    // most 260 characters): the plain path, or one through the folder's descriptor.
    const std::string &ConverterPath() const { return m_converterPath; }
    // The size the temporary file has reached.
    uint64_t TemporaryBytes() const;
    // Allocates the disk space of an output of about cbExpected bytes ahead,
    // without changing the file's size: the writes then find their blocks in
    // place, and the rename needs no flush. A file system that cannot, or too
    // little room, leaves the file as it was. Call it once the file is in the
    // state the writer starts from (creating it again drops the space).
    void Reserve(uint64_t cbExpected);

    // Moves the temporary file to the output (replacing an existing file only
    // when bReplace), or copies it into the stream; space reserved beyond its
    // end is given back first. With bDurable the file's data reaches the disk
    // before the rename, and the rename before Commit returns, so that a power
    // loss leaves the old file or the new one. False with Error() on failure.
    bool Commit(bool bReplace, bool bDurable = false);
    // Removes the temporary file (the destructor does that too when not committed).
    void Discard();

    const std::string &Error() const { return m_error; }

private:
    bool ResolveTarget();
    bool CreateTemporary(const std::string &folder);
    bool CopyIntoStream();
    // Gives back reserved space past the end, and with bDurable flushes the data.
    bool SettleTemporary(bool bDurable);
    bool SyncFolder();
    bool Failed(const std::string &what);

    std::string m_output;
    std::string m_target; // the file that is replaced or written: OUTPUT, or the end of its links
    bool m_bStream = false;
    int m_dirFd = -1; // the temporary file's folder
    std::string m_tempName;
    std::string m_converterPath;
    bool m_bReserved = false;
    std::string m_error;
};
