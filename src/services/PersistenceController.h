#pragma once
// The application's persistent store: one SQLite file "quorvantelis.sqlite" in the XDG data
// folder holding the template entity Item (an identifier and an optional date). preview() is a
// store in memory with ten sample items. A store that cannot be loaded (say, a file that is no
// database) is reported with "Unresolved error …", left untouched on disk, and the controller
// runs without it: its operations then throw PersistenceError.
// Thread: main.

#include "platform/desktop/SqliteDatabase.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

struct Item {
    int64_t id = 0;
    std::optional<std::chrono::system_clock::time_point> timestamp;
    bool operator==(const Item&) const = default;
};

class PersistenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PersistenceController {
public:
    static constexpr const char* kContainerName = "quorvantelis";

    // The store on disk under the XDG data folder, or one in memory.
    explicit PersistenceController(bool inMemory = false);
    // The store in a given file (tests).
    explicit PersistenceController(const std::filesystem::path& file);

    static PersistenceController& shared();
    static PersistenceController& preview();
    static std::filesystem::path defaultFile();

    bool isLoaded() const { return m_database.has_value(); }
    const std::string& location() const { return m_location; }

    // Items in the order they were added.
    std::vector<Item> items();
    Item addItem(std::optional<std::chrono::system_clock::time_point> timestamp);
    void deleteItem(int64_t id);
    // Adds all or none.
    void addItems(const std::vector<std::optional<std::chrono::system_clock::time_point>>& dates);

private:
    void load(const std::function<platform::SqliteDatabase()>& open);
    platform::SqliteDatabase& database();

    std::optional<platform::SqliteDatabase> m_database;
    std::string m_location;
};

} // namespace qv
