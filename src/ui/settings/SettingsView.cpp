/*
 * Shows a sidebar of tabs and builds the selected tab's view beside it. Clicks arrive through the
 * list's selection signal and code through setSelectedItem(); both end in showTab(), which owns
 * the change of m_selected and m_detail. The tag strings tie it together: each is a row's title,
 * the key to its symbol and the key to its view.
 */
#include "ui/settings/SettingsView.h"

#include "ui/settings/BlocklistView.h"
#include "ui/settings/GeneralView.h"
#include "ui/settings/HotkeyView.h"
#include "ui/settings/OutputView.h"
#include "ui/settings/RecorderView.h"
#include "ui/style/Symbol.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

namespace qv::ui {
namespace {

constexpr int kSidebarWidth = 168;
constexpr int kRowHeight = 28;

// Blocklist has no test of its own and takes the last symbol, as would a new tab that is not added
// here.
QString symbolOf(const QString& tag)
{
    if (tag == QLatin1String("General"))
        return QStringLiteral("gear");
    if (tag == QLatin1String("Recorder"))
        return QStringLiteral("record.circle");
    if (tag == QLatin1String("Output"))
        return QStringLiteral("film");
    if (tag == QLatin1String("Hotkey"))
        return QStringLiteral("command");
    return QStringLiteral("xmark.circle");
}

// Sidebar rows: the tab's symbol in the accent colour and its title; the selected row on a
// rounded highlight.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return { QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        // The highlight is inset 8 points at the sides and 1 above and below, so in a row 28 high
        // it is 26 high and neighbours do not touch.
        const QRectF row = QRectF(option.rect).adjusted(8, 1, -8, -1);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Highlight));
            painter->drawRoundedRect(row, 5, 5);
        }
        const QColor text = selected ? palette.color(QPalette::HighlightedText)
                                     : palette.color(QPalette::WindowText);
        // The icon normally has the highlight colour and would vanish on the selected row's
        // background, so there it takes the text's colour.
        const QColor icon = selected ? text : palette.color(QPalette::Highlight);
        const int side = 16;
        const QString tag = index.data(Qt::DisplayRole).toString();
        painter->drawPixmap(QPointF(row.left() + 8, row.center().y() - side / 2.0),
            Symbol::pixmap(symbolOf(tag), side, icon));
        painter->setPen(text);
        // The title starts 32 points into the inset row: an 8 point margin, the 16 point icon and
        // an 8 point gap.
        painter->drawText(
            row.adjusted(8 + side + 8, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, tag);
        painter->restore();
    }
};

// The sidebar's backdrop: a shade off the window colour, as desktop sidebars are.
class Sidebar : public QListWidget {
public:
    explicit Sidebar(QWidget* parent)
        : QListWidget(parent)
    {
        setFrameShape(QFrame::NoFrame);
        QPalette shade = palette();
        const QColor window = shade.color(QPalette::Window);
        // Lightness runs from 0 to 255. A light window is darkened by a factor of 1.08 and a dark
        // one lightened by 1.15, so the sidebar stands off in both kinds of theme.
        const QColor sidebar = window.lightness() > 128 ? window.darker(108) : window.lighter(115);
        shade.setColor(QPalette::Base, sidebar);
        shade.setColor(QPalette::Window, sidebar);
        setPalette(shade);
        setAutoFillBackground(true); // the strip above the rows too
        setViewportMargins(0, 9, 0, 0);
    }
};

} // namespace

// The order here is the order of the sidebar rows, and setSelectedItem() uses an index in this
// list as a row number. A renamed tag must also change in symbolOf(), in showTab() and, for
// General, in the constructor.
const QStringList& SettingsView::tabs()
{
    static const QStringList all { QStringLiteral("General"), QStringLiteral("Recorder"),
        QStringLiteral("Output"), QStringLiteral("Hotkey"), QStringLiteral("Blocklist") };
    return all;
}

SettingsView::SettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("settingsView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_sidebar = new Sidebar(this);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setFixedWidth(kSidebarWidth);
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const QString& tag : tabs()) {
        auto* item = new QListWidgetItem(tag, m_sidebar);
        item->setData(Qt::AccessibleTextRole, tag);
    }
    layout->addWidget(m_sidebar);
    m_detailColumn = new QWidget(this);
    m_detailColumn->setObjectName(QStringLiteral("settingsDetail"));
    auto* detailLayout = new QVBoxLayout(m_detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_detailColumn, 1);

    // The list may report an empty selection, which becomes an empty tag and so an empty detail
    // column.
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = m_sidebar->selectedItems();
        showTab(selected.isEmpty() ? QString() : selected.front()->text());
    });
    // Comes last because showTab() puts the new view into m_detailColumn and its layout, which
    // must exist by then.
    setSelectedItem(QStringLiteral("General"));
}

void SettingsView::setSelectedItem(const QString& tag)
{
    const int row = static_cast<int>(tabs().indexOf(tag));
    // A tag that is not in tabs(), the empty one included, deselects everything.
    if (row < 0) {
        m_sidebar->clearSelection();
        showTab({});
        return;
    }
    // Changing the row already reaches showTab() through the signal; the direct call after it
    // covers the case where the row was selected before and no signal comes.
    m_sidebar->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    showTab(tag);
}

void SettingsView::showTab(const QString& tag)
{
    // Stops the second of those two calls from building the tab again. An empty tag counts as
    // shown without a view, since it never has one.
    if (tag == m_selected && (m_detail || tag.isEmpty()))
        return;
    m_selected = tag;
    // The old tab goes before the new one is built, so the two never share the column. The pointer
    // is cleared because an empty tag matches no branch below and would leave it dangling.
    delete m_detail;
    m_detail = nullptr;
    if (tag == QLatin1String("General"))
        m_detail = new GeneralView(m_services, m_detailColumn);
    else if (tag == QLatin1String("Recorder"))
        m_detail = new RecorderView(m_services, m_detailColumn);
    else if (tag == QLatin1String("Output"))
        m_detail = new OutputView(m_services, m_detailColumn);
    else if (tag == QLatin1String("Hotkey"))
        m_detail = new HotkeyView(m_detailColumn);
    else if (tag == QLatin1String("Blocklist"))
        m_detail = new BlocklistView(m_services, m_detailColumn);
    if (m_detail) {
        m_detailColumn->layout()->addWidget(m_detail);
        // A child added to a parent that is already visible stays hidden until it is shown, as
        // happens when tabs change in an open window.
        m_detail->show();
    }
}

} // namespace qv::ui
