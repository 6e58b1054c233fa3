#pragma once
// A small RAII layer over one SQLite connection: open (a file, created when missing, or
// memory), run statements with bound parameters only, read rows. Every failure throws
// SqliteError with SQLite's own message and code.
// Thread: the thread that owns the object; one connection is not shared between threads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::platform {

class SqliteError : public std::runtime_error {
public:
    SqliteError(const std::string& message, int code, std::string file)
        : std::runtime_error(message)
        , m_code(code)
        , m_file(std::move(file))
    {
    }
    int code() const { return m_code; }
    const std::string& file() const { return m_file; }

private:
    int m_code;
    std::string m_file;
};

class SqliteDatabase {
public:
    using Value = std::variant<std::monostate, int64_t, double, std::string>;
    using Row = std::vector<Value>;

    // A database file, created with its folders when missing.
    static SqliteDatabase openFile(const std::filesystem::path& file);
    // A private database in memory; nothing touches the disk.
    static SqliteDatabase openInMemory();

    // Runs one statement; `?` placeholders take `parameters` in order.
    void execute(const std::string& sql, const std::vector<Value>& parameters = {});
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& parameters = {});
    int64_t lastInsertRowId() const;
    int changes() const;

    // Runs `work` in one transaction: all of it is kept, or none when it throws.
    void transaction(const std::function<void()>& work);

    const std::string& location() const { return m_location; }

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    SqliteDatabase(sqlite3* db, std::string location);
    [[noreturn]] void fail(int code) const;
    std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> prepare(
        const std::string& sql, const std::vector<Value>& parameters);

    std::unique_ptr<sqlite3, Close> m_db;
    std::string m_location;
};

} // namespace qv::platform
