#pragma once
// The template item list (the type ContentView): the persistent store's items in two columns.
// The left lists every item by its time stamp, oldest first, and adds ("Add Item") and deletes
// them; the right shows the selected item ("Item at " and its time stamp) or "Select an item".
// A failed save is reported ("Unresolved error …") and the list shows the store as it is.
// Thread: main.

#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QToolButton;

namespace qv {
class PersistenceController;
}

namespace qv::ui {

class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(PersistenceController& store, QWidget* parent = nullptr);

    // Short date and medium time (with seconds) in the user's locale.
    static QString formatTimestamp(
        const std::optional<std::chrono::system_clock::time_point>& timestamp);

    void addItem();
    // Deletes the items at these rows of the list.
    void deleteItems(const std::vector<int>& offsets);

    QListWidget* list() const { return m_list; }
    QLabel* detail() const { return m_detail; }
    QToolButton* addButton() const { return m_addButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload();
    void showSelection();

    PersistenceController& m_store;
    std::vector<int64_t> m_ids; // the item of each row
    QListWidget* m_list = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_addButton = nullptr;
};

} // namespace qv::ui
