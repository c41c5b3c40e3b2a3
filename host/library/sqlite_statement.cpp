#include "host/library/sqlite_statement.h"

CSqliteStatement::CSqliteStatement(sqlite3 *pDatabase, const char *pszSql)
    : m_nPrepareResult(sqlite3_prepare_v2(pDatabase, pszSql, -1, &m_pStatement, nullptr))
{}

CSqliteStatement::~CSqliteStatement() { sqlite3_finalize(m_pStatement); }

void CSqliteStatement::BindBytes(int nParameter, std::string_view bytes)
{
    // An empty blob, not NULL, for an empty string.
    sqlite3_bind_blob64(m_pStatement, nParameter, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void CSqliteStatement::BindText(int nParameter, std::string_view text)
{
    sqlite3_bind_text64(m_pStatement, nParameter, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void CSqliteStatement::BindInt64(int nParameter, int64_t value) { sqlite3_bind_int64(m_pStatement, nParameter, value); }

int CSqliteStatement::Step() { return sqlite3_step(m_pStatement); }

void CSqliteStatement::Reset()
{
    sqlite3_reset(m_pStatement);
    sqlite3_clear_bindings(m_pStatement);
}

std::string CSqliteStatement::ColumnBytes(int nColumn) const
{
    const void *pData = sqlite3_column_blob(m_pStatement, nColumn);
    const int cbData = sqlite3_column_bytes(m_pStatement, nColumn);
    return pData == nullptr ? std::string()
                            : std::string(static_cast<const char *>(pData), static_cast<size_t>(cbData));
}

int64_t CSqliteStatement::ColumnInt64(int nColumn) const { return sqlite3_column_int64(m_pStatement, nColumn); }
