// One prepared SQLite statement, finalised when it goes. Byte strings are bound
// and read as blobs, so that file names that are not UTF-8 keep every byte.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

class CSqliteStatement {
public:
    CSqliteStatement(sqlite3 *pDatabase, const char *pszSql);
    ~CSqliteStatement();
    CSqliteStatement(const CSqliteStatement &) = delete;
    CSqliteStatement &operator=(const CSqliteStatement &) = delete;

    // SQLITE_OK when the statement was prepared.
    int PrepareResult() const { return m_nPrepareResult; }

    // Parameters count from 1, columns from 0.
    void BindBytes(int nParameter, std::string_view bytes);
    void BindText(int nParameter, std::string_view text);
    void BindInt64(int nParameter, int64_t value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Ready to run again with new parameters.
    void Reset();

    std::string ColumnBytes(int nColumn) const;
    int64_t ColumnInt64(int nColumn) const;

private:
    sqlite3_stmt *m_pStatement = nullptr;
    int m_nPrepareResult;
};
