/*
 * Builds the window picker and keeps its tabs, tiles and Record button in step with the model's
 * lists. Showing the window asks the model for a refresh; changes come back through
 * modelChanged(), which settles the current display before it rebuilds the tabs and the grid. Both
 * are thrown away and made anew each time, so the user's choice lives in m_selectedWindows and
 * m_shownDisplayID, not in the widgets. Clicks reach toggle() or chooseTab(), and startRecording()
 * copies the choice into a StartFlow that outlives this window's closing.
 */
#include "ui/pickers/WindowSelectorView.h"

#include "platform/desktop/SettingsStore.h"
#include "platform/x11/MonitorName.h"
#include "ui/pickers/PickerConfiguration.h"
#include "ui/pickers/PickerWarmUp.h"
#include "ui/pickers/RecordButton.h"
#include "ui/pickers/StartFlow.h"
#include "ui/pickers/SymbolButton.h"
#include "ui/pickers/WindowThumbnailTile.h"
#include "ui/style/BackgroundDrag.h"
#include "ui/style/RecordingColors.h"
#include "ui/style/SystemColors.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

using platform::ShareableDisplay;
using platform::ShareableWindow;

namespace {

// columnCount() packs columns at the minimum width; placeColumns() then widens them up to the
// maximum and turns what is left into side margins.
constexpr int kMinColumn = 170;
constexpr int kMaxColumn = 200;
constexpr int kGridSpacing = 12;
constexpr int kGridPadding = 16;
constexpr double kPanelCornerRadius = 12;

// A band of the panel with its own flat background.
class Band : public QWidget {
public:
    Band(QColor color, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

QFont fontOf(const QWidget* widget, qreal size, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

// One display tab: its name, white on blue while chosen, grey otherwise.
class DisplayTab : public QAbstractButton {
public:
    // The chosen look is fixed for the tab's life: a change of tab makes rebuildTabs() create new
    // ones.
    DisplayTab(const QString& name, bool chosen, QWidget* parent)
        : QAbstractButton(parent)
        , m_chosen(chosen)
    {
        setText(name);
        setAccessibleName(name);
        setFont(fontOf(this, 12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override
    {
        // Leaves 12 pixels on either side of the centred text and 6 above and below it.
        QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 24, metrics.height() + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(SystemColors::blue(palette()));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        painter.setPen(m_chosen ? QColor(Qt::white) : SystemColors::gray(palette()));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_chosen;
};

} // namespace

WindowSelectorView::WindowSelectorView(
    PickerServices services, WindowSelectorViewModel::Backend backend, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_model(new WindowSelectorViewModel(std::move(backend), this))
{
    // closeWindows() and the hand-over in startRecording() find this window by its title, so it
    // must stay equal to kTitle.
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    WindowShadow::refuseCompositorShadow(*this);
    setObjectName(QStringLiteral("windowSelector"));
    new BackgroundDrag(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new Band(RecordingColors::grey(0.12f, 0.95f), this);
    header->setFixedHeight(44);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    auto* close = new SymbolButton(
        QStringLiteral("xmark"), 12, SystemColors::gray(palette(), 0.6), Qt::white, header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [] { closeWindows(); });
    // The keys close it as the button does: without a window manager nothing else would.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [] { closeWindows(); });
    auto* title = new QLabel(QStringLiteral("Select Window to Record"), header);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(fontOf(this, 14, QFont::Medium));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.9f));
    title->setPalette(titlePalette);
    headerLayout->addWidget(close);
    headerLayout->addStretch();
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    headerLayout->addSpacing(28);
    root->addWidget(header);

    // The tab row takes no more width than its tabs and sits centred.
    auto* tabHolder = new QWidget(this);
    auto* tabHolderLayout = new QHBoxLayout(tabHolder);
    tabHolderLayout->setContentsMargins(0, 0, 0, 0);
    m_tabRow = new Band(RecordingColors::grey(0.15f, 0.9f), tabHolder);
    m_tabRow->setObjectName(QStringLiteral("displayTabs"));
    m_tabLayout = new QHBoxLayout(m_tabRow);
    m_tabLayout->setContentsMargins(0, 10, 0, 10);
    m_tabLayout->setSpacing(8);
    tabHolderLayout->addStretch();
    tabHolderLayout->addWidget(m_tabRow);
    tabHolderLayout->addStretch();
    root->addWidget(tabHolder);
    // Stays hidden until rebuildTabs() finds at least two displays to choose between.
    m_tabRow->hide();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("windowGrid"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridContent = new Band(RecordingColors::grey(0.1f, 0.85f));
    // QScrollArea wants the content's layout in place before setWidget(), which also takes
    // ownership of the parentless content.
    m_grid = new QGridLayout(m_gridContent);
    m_grid->setContentsMargins(kGridPadding, kGridPadding, kGridPadding, kGridPadding);
    m_grid->setHorizontalSpacing(kGridSpacing);
    m_grid->setVerticalSpacing(12);
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft); // placeColumns() centres the columns
    m_scroll->setWidget(m_gridContent);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    auto* bottom = new Band(RecordingColors::grey(0.12f, 0.95f), this);
    bottom->setFixedHeight(56);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_recordButton = new RecordButton(QSize(20, 10), bottom);
    m_recordButton->setEnabled(false);
    m_recordButton->setHasChoice(false);
    connect(m_recordButton, &QAbstractButton::clicked, this, &WindowSelectorView::startRecording);
    bottomLayout->addStretch();
    bottomLayout->addWidget(m_recordButton);
    bottomLayout->addStretch();
    root->addWidget(bottom);

    connect(m_model, &WindowSelectorViewModel::windowsByDisplayChanged, this,
        &WindowSelectorView::modelChanged);
    // The model reports ready once its captures are queued, before their pictures are in. The
    // display is taken again 100 ms later; with `this` as the timer's context, the call is dropped
    // if the view is gone by then.
    connect(m_model, &WindowSelectorViewModel::isReadyChanged, this, [this](bool ready) {
        if (ready)
            QTimer::singleShot(100, this, &WindowSelectorView::updateSelectedDisplay);
    });

    PickerWarmUp::followCameraSettings(this, m_services);
    // The size is set without a shadow; setShadowed() then grows the window around the panel.
    resize(720, 520);
    setShadowed(WindowShadow::available());
}

QMargins WindowSelectorView::shadowMargins() const
{
    return m_shadow.castMargins();
}

QRect WindowSelectorView::panelRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

// Does nothing when the state is unchanged. Otherwise the layout's margins and the window's
// geometry must change together, or the content would cover the shadow's space or leave a gap
// around itself.
void WindowSelectorView::setShadowed(bool shadowed)
{
    if (m_shadow.isCast() == shadowed)
        return;
    const QRect placed = m_shadow.setCast(shadowed, geometry());
    layout()->setContentsMargins(shadowMargins());
    setGeometry(placed);
    update();
}

WindowSelectorView::~WindowSelectorView() = default;

// The model lists displays in the order their first window arrived, which can differ between
// refreshes. Sorting by id gives a tab index the same meaning for the tabs, currentDisplay() and
// modelChanged().
std::vector<ShareableDisplay> WindowSelectorView::sortedDisplays() const
{
    std::vector<ShareableDisplay> displays;
    for (const auto& entry : m_model->windowsByDisplay())
        displays.push_back(entry.display);
    std::sort(
        displays.begin(), displays.end(), [](const ShareableDisplay& a, const ShareableDisplay& b) {
            return a.displayID < b.displayID;
        });
    return displays;
}

// None while no display has windows. An index past the end falls back to the first display without
// changing m_selectedTab: with tab 2 and two displays left, the first is shown.
std::optional<ShareableDisplay> WindowSelectorView::currentDisplay() const
{
    auto displays = sortedDisplays();
    if (displays.empty())
        return std::nullopt;
    if (m_selectedTab >= static_cast<int>(displays.size()))
        return displays.front();
    return displays[static_cast<size_t>(m_selectedTab)];
}

std::vector<WindowThumbnailTile*> WindowSelectorView::tiles() const
{
    return m_tiles;
}

void WindowSelectorView::updateSelectedDisplay()
{
    m_selectedDisplay = currentDisplay();
}

void WindowSelectorView::modelChanged()
{
    // The tab follows the display it showed when the tabs shift.
    const auto displays = sortedDisplays();
    // If display 5 was shown at tab 0 and display 3 now appears, the order becomes 3, 5 and the
    // tab moves to 1.
    if (m_shownDisplayID) {
        auto it = std::find_if(displays.begin(), displays.end(),
            [&](const ShareableDisplay& d) { return d.displayID == *m_shownDisplayID; });
        if (it != displays.end())
            m_selectedTab = static_cast<int>(it - displays.begin());
    }
    const auto current = currentDisplay();
    const std::optional<uint32_t> currentID
        = current ? std::optional(current->displayID) : std::nullopt;
    // An empty list, as at the start of a refresh, gives no current id, so the chosen windows and
    // the remembered display both survive it. Only a different display in view drops the choice.
    if (m_shownDisplayID && currentID && *currentID != *m_shownDisplayID)
        m_selectedWindows.clear(); // the windows chosen belong to a display no longer shown
    if (currentID)
        m_shownDisplayID = currentID;
    // m_selectedDisplay and m_selectedTab must be settled before the rebuilds, which read the tab
    // index.
    updateSelectedDisplay();
    rebuildTabs();
    rebuildGrid();
}

// Drops the chosen windows even when the tab was already current, since a recording takes windows
// of one display. Remembering the new display's id keeps modelChanged() from moving the tab back
// to the old one.
void WindowSelectorView::chooseTab(int index)
{
    m_selectedTab = index;
    m_selectedWindows.clear();
    updateSelectedDisplay();
    if (auto current = currentDisplay())
        m_shownDisplayID = current->displayID;
    rebuildTabs();
    rebuildGrid();
}

// A window already chosen is removed, any other is added at the end, so the vector keeps the order
// of choice. Windows are compared with sameAs() because the model makes new window values on each
// refresh.
void WindowSelectorView::toggle(const ShareableWindow& window)
{
    auto same = [&](const ShareableWindow& w) { return w.sameAs(window); };
    if (std::any_of(m_selectedWindows.begin(), m_selectedWindows.end(), same))
        m_selectedWindows.erase(
            std::remove_if(m_selectedWindows.begin(), m_selectedWindows.end(), same),
            m_selectedWindows.end());
    else
        m_selectedWindows.push_back(window);
    refreshSelectionLook();
}

// Derives the look of the tiles and the Record button from m_selectedWindows alone. It must run
// after each change of that vector and after new tiles are made.
void WindowSelectorView::refreshSelectionLook()
{
    for (auto* tile : m_tiles) {
        const auto& window = tile->thumbnail()->window;
        tile->setSelected(std::any_of(m_selectedWindows.begin(), m_selectedWindows.end(),
            [&](const ShareableWindow& w) { return w.sameAs(window); }));
    }
    m_recordButton->setEnabled(!m_selectedWindows.empty());
    m_recordButton->setHasChoice(!m_selectedWindows.empty());
}

void WindowSelectorView::rebuildTabs()
{
    // takeAt() hands over the layout item but not the widget in it, so both have to be deleted.
    while (auto* item = m_tabLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto displays = sortedDisplays();
    m_tabRow->setVisible(displays.size() >= 2);
    if (displays.size() < 2)
        return;
    for (size_t i = 0; i < displays.size(); ++i) {
        const bool chosen = m_selectedTab == static_cast<int>(i);
        auto* tab = new DisplayTab(
            QString::fromStdString(platform::MonitorName::caption(displays[i])), chosen, m_tabRow);
        tab->setObjectName(QStringLiteral("displayTab%1").arg(i));
        // The captured index stays right because the tabs are rebuilt whenever the model's lists
        // change.
        connect(
            tab, &QAbstractButton::clicked, this, [this, i] { chooseTab(static_cast<int>(i)); });
        m_tabLayout->addWidget(tab);
    }
}

// n columns need n * 170 + (n - 1) * 12 pixels, hence the one spacing added before dividing. A
// viewport 720 wide leaves 688 inside the padding, and 700 / 182 gives 3 columns. A viewport too
// narrow for one column still gets one.
int WindowSelectorView::columnCount() const
{
    const int available = m_scroll->viewport()->width() - 2 * kGridPadding;
    return std::max(1, (available + kGridSpacing) / (kMinColumn + kGridSpacing));
}

void WindowSelectorView::rebuildGrid()
{
    // Deleting a widget also takes it out of its layout, so the grid needs no clearing of its own.
    for (auto* tile : m_tiles)
        delete tile;
    m_tiles.clear();
    m_builtColumns = columnCount();
    const auto current = currentDisplay();
    if (current) {
        for (const auto& entry : m_model->windowsByDisplay()) {
            if (!entry.display.sameAs(*current))
                continue;
            int index = 0;
            for (const auto& thumbnail : entry.thumbnails) {
                auto* tile = new WindowThumbnailTile(thumbnail, m_gridContent);
                tile->setFixedHeight(tile->sizeHint().height());
                // The window is captured by value, so the click doesn't depend on the model still
                // holding this thumbnail.
                connect(tile, &QAbstractButton::clicked, this,
                    [this, window = thumbnail->window] { toggle(window); });
                // Fills row by row: with 3 columns, the tile at index 4 goes to row 1, column 1.
                m_grid->addWidget(tile, index / m_builtColumns, index % m_builtColumns);
                m_tiles.push_back(tile);
                ++index;
            }
        }
    }
    // New tiles have neither their width nor their selected look yet; these two calls supply them.
    placeColumns();
    refreshSelectionLook();
}

// As many columns as fit, each 170 to 200 wide, the set of them centred: the columns exist
// whatever the number of tiles, so a lone tile stands in the first one, not in the middle.
void WindowSelectorView::placeColumns()
{
    const int available = m_scroll->viewport()->width() - 2 * kGridPadding;
    const int columns = m_builtColumns;
    // With 688 available and 3 columns, (688 - 24) / 3 is 221, cut to 200. The remaining 688 - 600
    // - 24 = 64 pixels are split, so each side margin is 16 + 32 = 48.
    const int width
        = std::clamp((available - (columns - 1) * kGridSpacing) / columns, kMinColumn, kMaxColumn);
    const int side = kGridPadding
        + std::max(0, (available - columns * width - (columns - 1) * kGridSpacing) / 2);
    m_grid->setContentsMargins(side, kGridPadding, side, kGridPadding);
    // QGridLayout doesn't shrink its column count. Columns left over from a wider grid get a
    // minimum of 0, or they would go on taking up room.
    for (int c = 0; c < std::max(columns, m_grid->columnCount()); ++c)
        m_grid->setColumnMinimumWidth(c, c < columns ? width : 0);
    for (auto* tile : m_tiles)
        tile->setFixedWidth(width);
}

// Needs at least one chosen window and a known display, else it does nothing. The mode takes a
// copy of the choice, so later clicks can't change a start under way.
void WindowSelectorView::startRecording()
{
    if (m_selectedWindows.empty() || !m_selectedDisplay)
        return;
    const auto windows = m_selectedWindows;
    const RecordingMode mode = windows.size() == 1 ? RecordingMode::window(windows.front())
                                                   : RecordingMode::windows(windows);
    StartFlow flow;
    flow.services = m_services;
    flow.traceSource = "window";
    flow.cancelReason = "windowStartFailed";
    flow.buildConfiguration = [mode] { return PickerConfiguration::build(mode); };
    // Captures the services and not `this`, so it doesn't depend on the view's lifetime. The
    // position is stored first, while the window still stands where the user put it, and the
    // window closes only after the panel has been asked to show.
    flow.handOver = [services = m_services] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowTitle() == QLatin1String(kTitle)) {
                services.panel->storePosition(window);
                break;
            }
        services.panel->showStarting(*services.coordinator);
        services.coordinator->markStartupEvent("startingPanel.show");
        services.coordinator->hideFloatingCameraHead();
        closeWindows();
    };
    // A QCoro task starts at once and runs on when the returned object is dropped.
    StartFlow::run(std::move(flow));
}

// Static and by title, so the callbacks that use it need no pointer to a view. Windows already
// hidden are passed over.
void WindowSelectorView::closeWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == QLatin1String(kTitle) && window->isVisible())
            window->close();
}

void WindowSelectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; it must not clear the grid and capture everything again.
    if (event->spontaneous())
        return;
    m_model->refreshWindows(true, false);
    updateSelectedDisplay();
    PickerWarmUp::onShown(m_services);
}

// Pairs with showEvent(): once the application hides the window, pending captures and retries
// become outdated, and the next show starts a new refresh.
void WindowSelectorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_model->stopCaptures();
}

void WindowSelectorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A tile's row and column depend on the column count, so only a change of it needs new tiles;
    // otherwise new widths and margins are enough. m_builtColumns starts at 0, which never equals
    // a real count, so the first resize builds the grid.
    if (columnCount() != m_builtColumns)
        rebuildGrid();
    else
        placeColumns();
}

void WindowSelectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow goes first so that the panel is painted over it. Outside the rounded shape the
    // translucent window keeps whatever the shadow left there.
    if (m_shadow.isCast())
        m_shadow.paint(painter, rect(), panelRect(), kPanelCornerRadius);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(panelRect()), kPanelCornerRadius, kPanelCornerRadius);
    painter.fillPath(shape, RecordingColors::panel());
}

} // namespace qv::ui
