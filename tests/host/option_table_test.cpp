// The man page lists the options of `quarnel convert` by hand: its option
// entries (.TP, then the .B/.BR/.BI line naming the option) hold the same long
// options as the option table the parser and the help use, in each section.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>

#include "host/cli/command_line.h"

namespace {

using COptionSet = std::set<std::string>;

// "\-\-output\-dir" in a roff line as "output-dir"; empty when the line names no long option.
std::string LongOptionOf(const std::string &line)
{
    const size_t at = line.find("\\-\\-");
    std::string name;
    for (size_t i = at == std::string::npos ? line.size() : at + 4; i < line.size(); ++i) {
        if (line.compare(i, 2, "\\-") == 0) {
            name += '-';
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(line[i])) != 0) {
            name += line[i];
        } else {
            break;
        }
    }
    return name;
}

// The long options of the entries in the man page's OPTIONS and OPTIONS FOR EMBEDDERS sections.
void ReadManPageOptions(COptionSet &main, COptionSet &embedders)
{
    std::ifstream in(QUARNEL_MAN_PAGE);
    ASSERT_TRUE(in) << QUARNEL_MAN_PAGE;
    COptionSet *pSection = nullptr;
    bool bEntry = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".SH ")) {
            pSection = line == ".SH OPTIONS" ? &main : line == ".SH OPTIONS FOR EMBEDDERS" ? &embedders : nullptr;
        } else if (bEntry && pSection != nullptr && line.starts_with(".B")) { // .B, .BR or .BI
            const std::string name = LongOptionOf(line);
            EXPECT_FALSE(name.empty()) << "an option entry without a long option: " << line;
            pSection->insert(name);
        }
        bEntry = line == ".TP";
    }
}

void TableOptions(COptionSet &main, COptionSet &embedders)
{
    for (const CConvertOptionRow &row : ConvertOptionTable()) {
        (row.help.eSection == EOptionSection::Main ? main : embedders).insert(row.pszLong);
        if (!row.embedderHelp.text.IsEmpty()) {
            (row.embedderHelp.eSection == EOptionSection::Main ? main : embedders).insert(row.pszLong);
        }
    }
}

std::string Missing(const COptionSet &from, const COptionSet &in)
{
    std::string missing;
    for (const std::string &name : from) {
        missing += in.count(name) == 0 ? " --" + name : "";
    }
    return missing;
}

TEST(OptionTable, TheManPageListsTheSameOptionsInTheSameSections)
{
    COptionSet manMain;
    COptionSet manEmbedders;
    ReadManPageOptions(manMain, manEmbedders);
    COptionSet tableMain;
    COptionSet tableEmbedders;
    TableOptions(tableMain, tableEmbedders);
    EXPECT_EQ(Missing(tableMain, manMain), "") << "options of the table missing from the man page's OPTIONS";
    EXPECT_EQ(Missing(manMain, tableMain), "") << "options of the man page's OPTIONS missing from the table";
    EXPECT_EQ(Missing(tableEmbedders, manEmbedders), "")
        << "options of the table missing from the man page's OPTIONS FOR EMBEDDERS";
    EXPECT_EQ(Missing(manEmbedders, tableEmbedders), "")
        << "options of the man page's OPTIONS FOR EMBEDDERS missing from the table";
}

} // namespace
