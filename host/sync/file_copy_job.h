// A file sync copies as it is: a source already in the output format, a lossy
// source with --lossy-source copy, or a file --copy names. The copy is written
// as conversions are, to a hidden temporary file beside the output that is
// moved into place only when complete (and flushed to the disk), with the
// tags, when they are to change, written into it first.
#pragma once

#include <optional>
#include <string>

#include "host/convert/conversion_result.h"
#include "host/report/status_console.h"
#include "host/tags/tag_file_writer.h"
#include "host/tags/tag_set.h"

class CFileCopyJob {
public:
    // reason: why it is copied, for a dry run ("in the output format").
    CFileCopyJob(std::string input, std::string output, std::string reason, CStatusConsole &console, size_t nJob);

    // The tags to write into the copy; without them it keeps its own bytes.
    void SetTags(CTagSet tags, CTagWriteOptions options)
    {
        m_tags = std::move(tags);
        m_tagOptions = options;
    }
    // dwFormatValue: the copy's format, for the result; 0 for a file that is not audio.
    CConversionResult Run(DWORD dwFormatValue, bool bDryRun);

private:
    bool Copy(CConversionResult &result);
    bool Fail(CConversionResult &result, const std::string &file, const std::string &message) const;

    std::string m_input;
    std::string m_output;
    std::string m_reason;
    CStatusConsole &m_console;
    size_t m_nJob;
    std::optional<CTagSet> m_tags;
    CTagWriteOptions m_tagOptions;
};
