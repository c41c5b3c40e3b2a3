// The file a conversion writes into: a hidden temporary file beside the final
// output, renamed to the output when the conversion completes a valid file and
// removed otherwise, so that a failure leaves nothing partial behind and an
// existing file replaced with -y survives a failed conversion.
#pragma once

#include <string>

class CPendingOutput {
public:
    explicit CPendingOutput(std::string output) : m_output(std::move(output)) {}
    ~CPendingOutput();
    CPendingOutput(const CPendingOutput &) = delete;
    CPendingOutput &operator=(const CPendingOutput &) = delete;

    // Creates the empty temporary file. False with the errno text in Error().
    bool Create();
    // Moves the temporary file to the output, replacing an existing file only
    // when bReplace. False with Error() on failure.
    bool Commit(bool bReplace);
    // Removes the temporary file (the destructor does that too when not committed).
    void Discard();

    const std::string &TempPath() const { return m_temp; }
    const std::string &Error() const { return m_error; }

private:
    std::string m_output;
    std::string m_temp;
    std::string m_error;
};
