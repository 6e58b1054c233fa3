/*
 * Opens SQLite connections and runs statements on them, turning result codes into exceptions.
 * execute() and query() both have prepare() compile and bind, then step the statement until SQLite
 * reports it done; other codes go to fail(). That takes its message from the connection, where the
 * next call may overwrite it, so it has to run right after the call that failed. transaction() is
 * built on execute(), so lock and commit errors surface the same way.
 */
#include "platform/desktop/SqliteDatabase.h"

#include <sqlite3.h>

namespace qv::platform {

void SqliteDatabase::Close::operator()(sqlite3* db) const
{
    // The v2 close accepts a connection that still has unfinalized statements and frees it after
    // the last one; sqlite3_close would refuse with SQLITE_BUSY.
    sqlite3_close_v2(db);
}

SqliteDatabase::SqliteDatabase(sqlite3* db, std::string location)
    : m_db(db)
    , m_location(std::move(location))
{
}

namespace {

sqlite3* openOrThrow(const std::string& location, int flags)
{
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(location.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still hands back a handle, which holds the message and must be
        // closed. It is null when SQLite could not allocate it, hence the text by code. The
        // message is copied before the close frees it.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close_v2(db);
        throw SqliteError(message, code, location);
    }
    // From here on failures carry extended codes: a broken UNIQUE constraint gives 2067, whose low
    // byte is the plain SQLITE_CONSTRAINT, 19.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    return db;
}

} // namespace

SqliteDatabase SqliteDatabase::openFile(const std::filesystem::path& file)
{
    std::error_code ignored;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    SqliteDatabase database(openOrThrow(file.string(),
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX),
        file.string());
    // SQLite opens lazily: read the schema now, so a file that is no database fails here.
    database.query("SELECT count(*) FROM sqlite_master");
    return database;
}

SqliteDatabase SqliteDatabase::openInMemory()
{
    return SqliteDatabase(openOrThrow(":memory:",
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY
                                  | SQLITE_OPEN_FULLMUTEX),
        ":memory:");
}

void SqliteDatabase::fail(int code) const
{
    throw SqliteError(sqlite3_errmsg(m_db.get()), code, m_location);
}

std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> SqliteDatabase::prepare(
    const std::string& sql, const std::vector<Value>& parameters)
{
    sqlite3_stmt* raw = nullptr;
    const int code
        = sqlite3_prepare_v2(m_db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> statement(
        raw, [](sqlite3_stmt* s) { sqlite3_finalize(s); });
    if (code != SQLITE_OK)
        fail(code);
    for (size_t i = 0; i < parameters.size(); ++i) {
        // SQLite counts placeholders from 1, so parameters[0] binds to index 1. A value too many
        // fails with SQLITE_RANGE; a placeholder left without one reads as NULL.
        const int index = static_cast<int>(i) + 1;
        int bound = SQLITE_OK;
        const Value& value = parameters[i];
        if (std::holds_alternative<std::monostate>(value))
            bound = sqlite3_bind_null(raw, index);
        else if (auto* integer = std::get_if<int64_t>(&value))
            bound = sqlite3_bind_int64(raw, index, *integer);
        else if (auto* real = std::get_if<double>(&value))
            bound = sqlite3_bind_double(raw, index, *real);
        else {
            const auto& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on
            // `parameters` staying alive.
            bound = sqlite3_bind_text(
                raw, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (bound != SQLITE_OK)
            fail(bound);
    }
    return statement;
}

void SqliteDatabase::execute(const std::string& sql, const std::vector<Value>& parameters)
{
    auto statement = prepare(sql, parameters);
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) { }
    if (code != SQLITE_DONE)
        fail(code);
}

std::vector<SqliteDatabase::Row> SqliteDatabase::query(
    const std::string& sql, const std::vector<Value>& parameters)
{
    auto statement = prepare(sql, parameters);
    std::vector<Row> rows;
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement.get());
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement.get(), c)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(statement.get(), c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(statement.get(), c));
                break;
            case SQLITE_NULL:
                row.emplace_back(std::monostate {});
                break;
            default: {
                // Text and blobs both land here. The text is fetched before the byte count because
                // fetching may convert the value, and the count must be that of the converted
                // form.
                const auto* text = sqlite3_column_text(statement.get(), c);
                const int size = sqlite3_column_bytes(statement.get(), c);
                row.emplace_back(std::string(reinterpret_cast<const char*>(text), size));
            }
            }
        }
        rows.push_back(std::move(row));
    }
    if (code != SQLITE_DONE)
        fail(code);
    return rows;
}

int64_t SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db.get());
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db.get());
}

void SqliteDatabase::transaction(const std::function<void()>& work)
{
    // IMMEDIATE takes the write lock before `work` runs, so a competing writer shows up here and
    // not halfway through. SQLite refuses a BEGIN inside a transaction, so `work` must not call
    // transaction() again.
    execute("BEGIN IMMEDIATE");
    try {
        work();
    } catch (...) {
        try {
            // SQLite may already have rolled back by itself after some errors, and then this
            // fails; swallowing that lets the exception from `work` reach the caller.
            execute("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    execute("COMMIT");
}

} // namespace qv::platform
