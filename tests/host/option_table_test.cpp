// The man page lists the options of `quarnel convert` and `quarnel sync` by
// hand: its option entries (.TP, then the .B/.BR/.BI line naming the option)
// hold the same long options as the option table the parser and the help use,
// in each section.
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

struct CSections {
    COptionSet main;
    COptionSet embedders;
    COptionSet sync;
};

// The long options of the entries in the man page's OPTIONS, OPTIONS FOR EMBEDDERS and SYNC OPTIONS sections.
void ReadManPageOptions(CSections &sections)
{
    std::ifstream in(QUARNEL_MAN_PAGE);
    ASSERT_TRUE(in) << QUARNEL_MAN_PAGE;
    COptionSet *pSection = nullptr;
    bool bEntry = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".SH ")) {
            pSection = line == ".SH OPTIONS"                 ? &sections.main
                       : line == ".SH OPTIONS FOR EMBEDDERS" ? &sections.embedders
                       : line == ".SH SYNC OPTIONS"          ? &sections.sync
                                                             : nullptr;
        } else if (bEntry && pSection != nullptr && line.starts_with(".B")) { // .B, .BR or .BI
            const std::string name = LongOptionOf(line);
            EXPECT_FALSE(name.empty()) << "an option entry without a long option: " << line;
            pSection->insert(name);
        }
        bEntry = line == ".TP";
    }
}

COptionSet &SectionOf(CSections &sections, EOptionSection eSection)
{
    return eSection == EOptionSection::Main   ? sections.main
           : eSection == EOptionSection::Sync ? sections.sync
                                              : sections.embedders;
}

void TableOptions(CSections &sections)
{
    for (const CConvertOptionRow &row : ConvertOptionTable()) {
        SectionOf(sections, row.help.eSection).insert(row.pszLong);
        if (!row.embedderHelp.text.IsEmpty()) {
            SectionOf(sections, row.embedderHelp.eSection).insert(row.pszLong);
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
    CSections man;
    ReadManPageOptions(man);
    CSections table;
    TableOptions(table);
    EXPECT_EQ(Missing(table.main, man.main), "") << "options of the table missing from the man page's OPTIONS";
    EXPECT_EQ(Missing(man.main, table.main), "") << "options of the man page's OPTIONS missing from the table";
    EXPECT_EQ(Missing(table.embedders, man.embedders), "")
        << "options of the table missing from the man page's OPTIONS FOR EMBEDDERS";
    EXPECT_EQ(Missing(man.embedders, table.embedders), "")
        << "options of the man page's OPTIONS FOR EMBEDDERS missing from the table";
    EXPECT_EQ(Missing(table.sync, man.sync), "") << "options of the table missing from the man page's SYNC OPTIONS";
    EXPECT_EQ(Missing(man.sync, table.sync), "") << "options of the man page's SYNC OPTIONS missing from the table";
}

} // namespace
