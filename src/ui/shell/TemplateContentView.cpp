/*
 * Shows the store's items as a list beside a detail label and edits them. Adding and deleting
 * change the store first and then call reload(), which reads everything back, so rows are not
 * patched one by one. reload() fills m_list and m_ids in step, which is how a row number leads to
 * a stored id. The list and the label have to exist before the first reload().
 */
#include "ui/shell/TemplateContentView.h"

#include "platform/core/Console.h"
#include "services/PersistenceController.h"
#include "ui/style/Symbol.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

namespace {

void reportFailedSave(const std::exception& error)
{
    platform::consoleLine(std::string("Unresolved error ") + error.what() + ", {}");
}

} // namespace

ContentView::ContentView(PersistenceController& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addItemButton"));
    m_addButton->setText(tr("Add Item"));
    m_addButton->setAccessibleName(tr("Add Item"));
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addButton->setIcon(
        QIcon(Symbol::pixmap(QStringLiteral("plus"), 16, palette().color(QPalette::ButtonText))));
    connect(m_addButton, &QToolButton::clicked, this, &ContentView::addItem);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("itemList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ContentView::showSelection);

    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("itemDetail"));
    m_detail->setAlignment(Qt::AlignCenter);

    auto* left = new QVBoxLayout;
    left->addWidget(m_addButton, 0, Qt::AlignRight);
    left->addWidget(m_list);
    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left, 1);
    columns->addWidget(m_detail, 2);
    reload();
}

QString ContentView::formatTimestamp(
    const std::optional<std::chrono::system_clock::time_point>& timestamp)
{
    if (!timestamp)
        return tr("No date");
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(timestamp->time_since_epoch())
              .count();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
    const QLocale locale;
    // The medium time: hours, minutes and seconds, without the zone of the long form.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Qt writes the time zone as "t": without it "h:mm:ss AP t" becomes "h:mm:ss AP ", and
    // trimmed() below takes off the space left at the end.
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(", ")
        + locale.toString(when.time(), timeFormat.trimmed());
}

void ContentView::addItem()
{
    try {
        m_store.addItem(std::chrono::system_clock::now());
    } catch (const std::exception& error) {
        reportFailedSave(error);
    }
    reload();
}

void ContentView::deleteItems(const std::vector<int>& offsets)
{
    // Rows are turned into ids before the first deletion, and rows outside the list are left out:
    // with three items, offsets {2, 0, 7} delete the items of rows 0 and 2.
    std::vector<int64_t> ids;
    std::vector<int> rows = offsets;
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(m_ids.size()))
            ids.push_back(m_ids[static_cast<size_t>(row)]);
    // A throw ends the loop, so the items after the one that failed are not tried.
    try {
        for (int64_t id : ids)
            m_store.deleteItem(id);
    } catch (const std::exception& error) {
        reportFailedSave(error);
    }
    reload();
}

void ContentView::keyPressEvent(QKeyEvent* event)
{
    // Other keys go to the base class. Delete and Backspace are taken even with nothing selected;
    // deleteItems() then has no ids and just reloads.
    if (event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace)
        return QWidget::keyPressEvent(event);
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    deleteItems(rows);
}

void ContentView::reload()
{
    std::vector<Item> items;
    // When the read fails, `items` stays empty and so does the list.
    try {
        items = m_store.items();
    } catch (const std::exception& error) {
        reportFailedSave(error);
    }
    // An item without a time stamp sorts as if it were at the clock's epoch, ahead of later dates;
    // equal stamps keep the order the store gave.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.timestamp.value_or(std::chrono::system_clock::time_point {})
            < b.timestamp.value_or(std::chrono::system_clock::time_point {});
    });
    m_list->clear();
    m_ids.clear();
    for (const Item& item : items) {
        m_list->addItem(formatTimestamp(item.timestamp));
        m_ids.push_back(item.id);
    }
    // Sets the label on the first load, when there is no selection whose change would do it.
    showSelection();
}

void ContentView::showSelection()
{
    // With several rows selected, the label names just the first one Qt returns.
    const auto selected = m_list->selectedItems();
    m_detail->setText(
        selected.isEmpty() ? tr("Select an item") : tr("Item at ") + selected.front()->text());
}

} // namespace qv::ui
