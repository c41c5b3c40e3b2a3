// Parses the command line into a command and its options.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/options/convert_options.h"

enum class ECommand { Help, Version, Convert, Sync, Info, Formats, Register, Unregister };

// What `quarnel info` was asked to show.
struct CInfoOptions {
    std::vector<std::string> files;
    bool bJson = false;
    bool bLoudness = false; // measure each file's loudness instead of describing it
    bool bAlbum = false;    // with loudness: also the figures of all files together
};

struct CCommandLine {
    ECommand command = ECommand::Help;
    CConvertOptions convert; // also sync's: SRC is the one input, DST the output folder
    CInfoOptions info;
    std::string modulePath; // register/unregister: the module, or empty for the one quarnel finds
    std::string helpTopic;  // help: "convert" or "sync" for that command's help, empty for the overview
    bool bFormatsJson = false;
};

struct CParseResult {
    CCommandLine commandLine;
    std::string error; // empty on success; otherwise a usage error for the user
};

CParseResult ParseCommandLine(int argc, const char *const *argv);

// The help of `quarnel convert` and `quarnel sync` is printed from the option
// table: each option with its section, the name of its value and its text.
// The sync section holds the options only sync takes.
enum class EOptionSection { Main, Embedders, Sync };

// Which commands take an option.
enum class EOptionUse { Both, ConvertOnly, SyncOnly };

// A text of the help, written out or made from the format table when printed.
class CHelpText {
public:
    constexpr CHelpText(const char *pszText) : m_pszText(pszText) {}
    constexpr CHelpText(std::string (*pfnText)()) : m_pfnText(pfnText) {}
    std::string Text() const { return m_pfnText != nullptr ? m_pfnText() : std::string(m_pszText); }
    bool IsEmpty() const { return m_pfnText == nullptr && *m_pszText == 0; }

private:
    const char *m_pszText = "";
    std::string (*m_pfnText)() = nullptr;
};

struct COptionHelp {
    EOptionSection eSection = EOptionSection::Main;
    const char *pszValue = nullptr; // "DIR", "16|24", "[=DB]"; null for a flag
    CHelpText text = "";
};

struct CConvertOptionRow {
    const char *pszLong;
    char chShort; // 0 when there is none
    bool bTakesValue;
    std::string (*pfnParse)(std::string_view value, CConvertOptions &options);
    COptionHelp help;
    // A second entry, in the embedders' section (-f with a numeric VALUE); empty when none.
    COptionHelp embedderHelp;
    EOptionUse eUse = EOptionUse::Both;
};

// The options of `quarnel convert` and `quarnel sync`, in the order the help lists them.
std::span<const CConvertOptionRow> ConvertOptionTable();

// The metadata keys --tag accepts.
bool IsKnownTagKey(const std::string &key);
