/*
 * Keeps dated items in one SQLite table and gives them back as values. Each constructor hands
 * load() a function that opens the database; load() creates the table and only then keeps the
 * connection. The item operations reach SQLite through database(), which throws when nothing was
 * loaded, so an SQLite failure while loading shows up at the first use and not as an exception
 * from the constructor.
 */
#include "services/PersistenceController.h"

#include "platform/core/Console.h"
#include "platform/desktop/XdgPaths.h"

namespace qv {

namespace {

using Clock = std::chrono::system_clock;

// The bound parameter of a date: microseconds since 1970, or NULL.
std::vector<platform::SqliteDatabase::Value> dateParameter(
    const std::optional<Clock::time_point>& timestamp)
{
    // duration_cast drops what is finer than a microsecond: 1.2345678 s after 1970 is stored as
    // 1234567. Without a date the single parameter stays as constructed.
    std::vector<platform::SqliteDatabase::Value> parameters(1);
    if (timestamp)
        parameters[0].emplace<int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(timestamp->time_since_epoch())
                .count());
    return parameters;
}

} // namespace

PersistenceController::PersistenceController(bool inMemory)
{
    if (inMemory) {
        m_location = ":memory:";
        load([] { return platform::SqliteDatabase::openInMemory(); });
    } else {
        const auto file = defaultFile();
        m_location = file.string();
        load([file] { return platform::SqliteDatabase::openFile(file); });
    }
}

PersistenceController::PersistenceController(const std::filesystem::path& file)
    : m_location(file.string())
{
    load([file] { return platform::SqliteDatabase::openFile(file); });
}

std::filesystem::path PersistenceController::defaultFile()
{
    return platform::XdgPaths::appDataDir() / (std::string(kContainerName) + ".sqlite");
}

PersistenceController& PersistenceController::shared()
{
    static auto* instance = new PersistenceController(false);
    return *instance;
}

PersistenceController& PersistenceController::preview()
{
    static auto* instance = [] {
        auto* controller = new PersistenceController(true);
        try {
            const auto now = Clock::now();
            controller->addItems(std::vector<std::optional<Clock::time_point>>(10, now));
        } catch (const std::exception& error) {
            // The controller is returned even so, merely without its samples, since addItems()
            // keeps all or none.
            platform::consoleLine(std::string("Unresolved error ") + error.what() + ", {}");
        }
        return controller;
    }();
    return *instance;
}

void PersistenceController::load(const std::function<platform::SqliteDatabase()>& open)
{
    try {
        auto database = open();
        // Runs on every load and leaves an existing table alone. AUTOINCREMENT never hands out a
        // deleted item's id again, so ordering by id stays the order of adding.
        database.execute("CREATE TABLE IF NOT EXISTS Item ("
                         "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "timestamp INTEGER)"); // microseconds since 1970, or NULL
        // Reached only once the table exists, so isLoaded() covers both the opening and the table.
        m_database.emplace(std::move(database));
    } catch (const platform::SqliteError& error) {
        platform::consoleLine("Unresolved error " + std::string(error.what())
            + ", {code = " + std::to_string(error.code()) + "; file = \"" + error.file() + "\"}");
    }
}

platform::SqliteDatabase& PersistenceController::database()
{
    if (!m_database)
        throw PersistenceError("The store at " + m_location + " could not be loaded");
    return *m_database;
}

std::vector<Item> PersistenceController::items()
{
    std::vector<Item> result;
    for (const auto& row : database().query("SELECT id, timestamp FROM Item ORDER BY id")) {
        Item item;
        item.id = std::get<int64_t>(row[0]);
        // A NULL column holds no int64_t, so the item's timestamp stays empty.
        if (auto* micros = std::get_if<int64_t>(&row[1]))
            item.timestamp = Clock::time_point(std::chrono::microseconds(*micros));
        result.push_back(item);
    }
    return result;
}

Item PersistenceController::addItem(std::optional<Clock::time_point> timestamp)
{
    auto& db = database();
    db.execute("INSERT INTO Item (timestamp) VALUES (?)", dateParameter(timestamp));
    // The id must be read before another insert on this connection replaces it.
    Item item { db.lastInsertRowId(), timestamp };
    if (item.timestamp) // as stored: whole microseconds
        item.timestamp = std::chrono::time_point_cast<std::chrono::microseconds>(*item.timestamp);
    return item;
}

void PersistenceController::addItems(const std::vector<std::optional<Clock::time_point>>& dates)
{
    auto& db = database();
    // One transaction around the inserts: if the third of ten throws, the first two are not kept
    // either.
    db.transaction([&] {
        for (const auto& date : dates)
            db.execute("INSERT INTO Item (timestamp) VALUES (?)", dateParameter(date));
    });
}

void PersistenceController::deleteItem(int64_t id)
{
    // An id that matches no row deletes nothing and raises no error.
    database().execute("DELETE FROM Item WHERE id = ?", { id });
}

} // namespace qv
