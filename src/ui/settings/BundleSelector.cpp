/*
 * Keeps the hidden applications in m_bundles and mirrors them as rows. Showing the view calls
 * load(), which either takes over the stored list or, when it cannot be read, goes through
 * keepUnreadableList() to copy its bytes to a file first. add() and remove() change m_bundles and
 * hand over to save(), which writes the whole list and rebuilds the rows. m_locked ties the two
 * halves together: while it is set, neither of them reaches save(), so the stored data stays
 * untouched.
 */
#include "ui/settings/BundleSelector.h"

#include "capture/HiddenApplicationsList.h"
#include "platform/desktop/DesktopFileId.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/pickers/SymbolButton.h"
#include "ui/settings/SettingsText.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qv::ui {
namespace {

const QString kKey = QStringLiteral("hiddenApps");

platform::SettingsStore& store()
{
    return platform::SettingsStore::shared();
}

// The stored value whole: data as it is; anything else as the settings file spells it, as Qt
// reads hand-typed text otherwise (a list where there was a comma, its quotes dropped); text
// stored here as it is. Throws when none of these holds it.
QByteArray storedBytes()
{
    const QVariant stored = store().value(kKey);
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    if (auto spelled = store().textAsRead(kKey))
        return *spelled;
    if (stored.typeId() == QMetaType::QString)
        return stored.toString().toUtf8();
    throw std::runtime_error("the form it is stored in cannot be written out whole");
}

// Gives nothing when the file cannot be opened, which compares unequal to any bytes. An empty file
// gives an empty array instead, so the two cases stay apart.
std::optional<QByteArray> fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes { std::istreambuf_iterator<char>(in),
        std::istreambuf_iterator<char>() };
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Writes the bytes to a file of their own beside the settings file, or finds them already
// there; throws with the system's message when that fails.
std::filesystem::path keepCopy(const QByteArray& bytes)
{
    const auto folder = store().file().parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error(folder.string() + ": " + ec.message());
    // The first name has no number and the second ends in -2: if hiddenApps-unreadable.bak holds
    // other bytes, hiddenApps-unreadable-2.bak is tried next, up to 999. An earlier copy is thus
    // not overwritten.
    for (int n = 1; n < 1000; ++n) {
        const auto file = folder
            / (n == 1 ? std::string("hiddenApps-unreadable.bak")
                      : "hiddenApps-unreadable-" + std::to_string(n) + ".bak");
        if (std::filesystem::exists(file, ec)) {
            // load() runs at every showing, so an unreadable list comes by here repeatedly;
            // reusing the file with the same bytes keeps copies from piling up.
            if (fileBytes(file) == bytes)
                return file;
            continue;
        }
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.constData(), bytes.size());
        // Closed before the check, because buffered bytes may fail to reach the disk only now.
        // Reading the file back then confirms the copy before the caller lets the stored list be
        // replaced.
        out.close();
        if (!out || fileBytes(file) != bytes)
            throw std::runtime_error(file.string() + ": " + std::strerror(errno));
        return file;
    }
    throw std::runtime_error(folder.string() + ": no free name for a copy");
}

} // namespace

BundleSelector::BundleSelector(SettingsServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(services.withDefaults())
{
    setObjectName(QStringLiteral("bundleSelector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("hiddenApplicationsList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list, 1);
    m_notice = SettingsText::label({}, SettingsText::Style::footnote, false, this);
    m_notice->setObjectName(QStringLiteral("unreadableListNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->hide();
    layout->addWidget(m_notice);

    // Over the list's lower right corner, as the list's own add button.
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55f);
    // A child of the list but in no layout, so it floats over the rows and placeAddButton() has to
    // position it.
    m_add = new SymbolButton(QStringLiteral("plus.square.fill"), 20, secondary,
        palette().color(QPalette::WindowText), m_list);
    m_add->setObjectName(QStringLiteral("addApplicationButton"));
    m_add->setAccessibleName(QStringLiteral("Add Application"));
    connect(m_add, &QAbstractButton::clicked, this, &BundleSelector::add);
    // Placed whenever the list changes size: the notice shrinks the list, not this selector.
    m_list->installEventFilter(this);
}

void BundleSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

bool BundleSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        placeAddButton();
    // The event is passed on rather than consumed, so the list still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void BundleSelector::placeAddButton()
{
    const QSize size = m_add->sizeHint();
    // For a list of 300 by 200 and a button of 24 by 24 this gives x = 300 - 24 - 2 = 274 and y =
    // 200 - 24 - 2 - 1 = 173.
    m_add->setGeometry(m_list->width() - size.width() - 2, m_list->height() - size.height() - 2 - 1,
        size.width(), size.height());
    m_add->raise();
}

void BundleSelector::load()
{
    if (!store().contains(kKey))
        return;
    if (auto list = HiddenApplicationsList::load(store())) {
        m_bundles = std::move(*list);
        // Forgetting the copy stops save() from rewriting the notice about a list that is readable
        // again.
        m_keptCopy.reset();
        m_locked = false;
        m_notice->hide();
        rebuildRows();
        return;
    }
    keepUnreadableList();
}

void BundleSelector::keepUnreadableList()
{
    QString text = QStringLiteral("The stored list of hidden applications could not be read. ");
    try {
        // Both calls can throw, and either failure ends in the locked state below. The lock is
        // lifted only after the copy exists.
        m_keptCopy = keepCopy(storedBytes());
        m_locked = false;
        text += QStringLiteral("Its data was kept in \"%1\"; a change here replaces it.")
                    .arg(QString::fromStdString(m_keptCopy->string()));
    } catch (const std::exception& error) {
        m_locked = true;
        text += QStringLiteral("Keeping a copy of it failed (%1), so it stays as it is and this "
                               "list cannot be changed.")
                    .arg(QString::fromUtf8(error.what()));
    }
    QStringList ids;
    // Asked of the store, not of m_bundles, as the capture side may still get ids out of data that
    // the list loader rejects.
    for (const auto& id : HiddenApplicationsList::excludedBundleIDs(store()))
        ids << QString::fromStdString(id);
    if (!ids.isEmpty())
        text += QStringLiteral("\nRecordings still leave out: ") + ids.join(QStringLiteral(", "));
    m_notice->setText(text);
    m_notice->show();
    m_add->setEnabled(!m_locked);
}

void BundleSelector::add()
{
    if (m_locked)
        return;
    // No value means nothing was chosen, so the list and the store stay as they are.
    const auto chosen = m_services.chooseDesktopEntry(window());
    if (!chosen)
        return;
    const std::filesystem::path file = chosen->toStdString();
    if (!platform::DesktopFileId::isDesktopEntry(file))
        return;
    AppInfo entry { platform::DesktopFileId::of(file), file.filename().string() };
    if (std::find(m_bundles.begin(), m_bundles.end(), entry) != m_bundles.end())
        return;
    m_bundles.push_back(std::move(entry));
    save();
}

void BundleSelector::remove(const AppInfo& entry)
{
    // Looked up by value, not by row number, since the queued click may arrive after the list has
    // changed. A second click on a row already removed finds nothing and ends here.
    auto found = std::find(m_bundles.begin(), m_bundles.end(), entry);
    if (found == m_bundles.end() || m_locked)
        return;
    m_bundles.erase(found);
    save();
}

void BundleSelector::save()
{
    HiddenApplicationsList::save(store(), m_bundles);
    // A kept copy means this save has just replaced the unreadable list, so the notice changes
    // from a warning to a record of where the old data lies. It stays until a later load() reads
    // the new list.
    if (m_keptCopy)
        m_notice->setText(QStringLiteral("The earlier list of hidden applications could not be "
                                         "read; its data was kept in \"%1\".")
                              .arg(QString::fromStdString(m_keptCopy->string())));
    rebuildRows();
}

void BundleSelector::rebuildRows()
{
    m_list->clear();
    for (const AppInfo& entry : m_bundles) {
        // Constructing the item with the list as parent already appends it, so rows follow the
        // order of m_bundles.
        auto* item = new QListWidgetItem(m_list);
        auto* row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("hiddenApplicationRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 2, 4, 2);
        auto* removeButton = new SymbolButton(
            QStringLiteral("minus.circle.fill"), 12, Qt::red, QColor(Qt::red).darker(120), row);
        removeButton->setObjectName(QStringLiteral("removeApplicationButton"));
        removeButton->setAccessibleName(
            QStringLiteral("Remove ") + QString::fromStdString(entry.name));
        // Queued: removing rebuilds the rows, this button's among them.
        connect(
            removeButton, &QAbstractButton::clicked, this, [this, entry] { this->remove(entry); },
            Qt::QueuedConnection);
        layout->addWidget(removeButton);
        auto* name = new QLabel(QString::fromStdString(entry.name), row);
        QFont font = name->font();
        font.setPixelSize(12);
        name->setFont(font);
        // A file name containing markup is shown literally instead of being rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name, 1);
        // The item does not take its height from the widget set on it, so the row's size hint is
        // handed over explicitly.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
}

} // namespace qv::ui
