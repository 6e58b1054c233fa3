/*
 * Shows the model's applications as one tab of cells per display and keeps the user's picks in
 * m_selectedApps. Each change, whether a click on a cell, another tab, a refresh or new data from
 * the model, ends in rebuildTabs, which throws away the pages and builds them again from the model
 * and the picks. Cells therefore hold no state that must be kept in step. The model loads in the
 * background, so its results arrive later through appsByDisplayChanged.
 */
#include "ui/pickers/ApplicationSelectorView.h"

#include "platform/core/Console.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/x11/MonitorName.h"
#include "ui/pickers/ApplicationIcon.h"
#include "ui/pickers/PickerControls.h"
#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {
namespace {

// One application: its icon (the "app.dashed" symbol without one) over its name, a blue
// plate and a check while picked.
class AppCell : public QAbstractButton {
public:
    // The picked state is fixed for the cell's life; a change of the picks makes new cells.
    AppCell(const platform::ShareableApplication& app, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_selected(selected)
    {
        setObjectName(QStringLiteral("appCell"));
        setText(QString::fromStdString(
            app.applicationName.empty() ? app.bundleIdentifier : app.applicationName));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        // Looked up once and kept, so painting reads no files. Each rebuild makes new cells and so
        // repeats the lookup.
        m_icon = ApplicationIcon::forBundleIdentifier(app.bundleIdentifier, 69);
        if (m_icon.isNull())
            m_icon = Symbol::pixmap(QStringLiteral("app.dashed"), 69, Qt::gray);
        setFixedSize(130, 114);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::blue(palette(), m_selected ? 0.2 : 0.0));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        // In the 130-pixel cell the icon starts at x = (130 - 69) / 2 = 30 and covers y 12 to 80,
        // which leaves the caption its place from y = 86.
        painter.drawPixmap(QRect((width() - 69) / 2, 12, 69, 69), m_icon);
        QFont small = font();
        small.setPointSizeF(12);
        painter.setFont(small);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const QRect caption(10, 86, width() - 20, QFontMetrics(small).height());
        // Long names are cut with an ellipsis to the caption's 110 pixels, the cell's width less
        // 10 on either side.
        painter.drawText(caption, Qt::AlignHCenter,
            QFontMetrics(small).elidedText(text(), Qt::ElideRight, caption.width()));
        if (m_selected) {
            // The badge sits on the icon's lower right corner: the cell's centre is (64, 56), so
            // this point is (84, 66). The white disc is drawn first and is 31 wide against 27 for
            // the check, which leaves a white rim of about two pixels around it.
            const QPoint centre = rect().center() + QPoint(20, 10);
            painter.drawPixmap(centre - QPoint(15, 15),
                Symbol::pixmap(QStringLiteral("circle.fill"), 31, Qt::white));
            painter.drawPixmap(centre - QPoint(13, 13),
                Symbol::pixmap(QStringLiteral("checkmark.circle.fill"), 27, QColor(52, 199, 89)));
        }
    }

private:
    bool m_selected;
    QPixmap m_icon;
};

} // namespace

ApplicationSelectorView::ApplicationSelectorView(
    ApplicationSelectorViewModel::Backend backend, QWidget* parent)
    : QWidget(parent)
    , m_model(new ApplicationSelectorViewModel(std::move(backend), this))
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setObjectName(QStringLiteral("applicationSelector"));
    setFixedSize(780, 555);
    auto* root = new QVBoxLayout(this);
    root->setSpacing(15);
    root->addWidget(
        PickerControls::headline(QStringLiteral("Please select the App(s) to record"), this), 0,
        Qt::AlignHCenter);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("displayTabs"));
    m_tabs->setFixedHeight(445);
    // Removing and adding tabs also changes the current index. Without the m_rebuilding test, a
    // rebuild would land in chooseTab, lose the picks and start another rebuild. The index is -1
    // when the last tab goes.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_rebuilding && index >= 0)
            chooseTab(index);
    });
    root->addWidget(m_tabs);

    auto* options = new QWidget(this);
    auto* grid = new QGridLayout(options);
    grid->setContentsMargins(18, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Resolution"), options), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Frame Rate"), options), 1, 0);
    grid->addWidget(
        PickerControls::settingPicker(QStringLiteral("resolution"), 1,
            { { QStringLiteral("High (Native)"), 2 }, { QStringLiteral("Normal (1x)"), 1 },
                { QStringLiteral("Low (0.5x)"), 0 } },
            options),
        0, 1);
    grid->addWidget(PickerControls::settingPicker(QStringLiteral("frameRate"), 60,
                        { { QStringLiteral("60 FPS"), 60 }, { QStringLiteral("30 FPS"), 30 },
                            { QStringLiteral("24 FPS"), 24 } },
                        options),
        1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Quality"), options), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Background"), options), 1, 2);
    grid->addWidget(PickerControls::settingPicker(QStringLiteral("videoQuality"), 1.0,
                        { { QStringLiteral("High"), 1.0 }, { QStringLiteral("Medium"), 0.7 },
                            { QStringLiteral("Low"), 0.3 } },
                        options),
        0, 3);
    grid->addWidget(PickerControls::settingPicker(QStringLiteral("backgroundColor"),
                        QStringLiteral("wallpaper"),
                        { { QStringLiteral("Wallpaper"), QStringLiteral("wallpaper") },
                            { QStringLiteral("Black"), QStringLiteral("black") },
                            { QStringLiteral("White"), QStringLiteral("white") } },
                        options),
        1, 3);
    const auto bar = PickerControls::actionBar(options, this);
    connect(bar.refresh, &QToolButton::clicked, this, &ApplicationSelectorView::refresh);
    // The minutes live in this view, so the popover opens with the last choice and writes a new
    // one back through the callback.
    connect(bar.autoStop, &QToolButton::clicked, this, [this, autoStop = bar.autoStop] {
        PickerControls::openAutoStopPopover(
            autoStop, m_autoStopMinutes, [this](int minutes) { m_autoStopMinutes = minutes; });
    });
    connect(bar.start, &QToolButton::clicked, this, &ApplicationSelectorView::startRecording);
    m_startButton = bar.start;
    root->addLayout(bar.layout);
    root->addStretch();

    // The model began its first load in its own constructor, before this connection.
    connect(m_model, &ApplicationSelectorViewModel::appsByDisplayChanged, this,
        &ApplicationSelectorView::rebuildTabs);
    // Must come after m_tabs and m_startButton are set, as it uses both. It also disables Start,
    // since nothing is picked yet.
    rebuildTabs();
}

// Builds the page for one display. The returned widget has no parent until addTab in rebuildTabs
// takes it over.
QWidget* ApplicationSelectorView::gridFor(const std::vector<platform::ShareableApplication>& apps)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(12, 4, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (size_t i = 0; i < apps.size(); ++i) {
        const auto& app = apps[i];
        // Compared with sameAs because a refresh delivers new application objects for the same
        // programs.
        const bool selected = std::any_of(m_selectedApps.begin(), m_selectedApps.end(),
            [&](const platform::ShareableApplication& a) { return a.sameAs(app); });
        auto* cell = new AppCell(app, selected, content);
        // The application is captured by value: the list it comes from is rebuildTabs' local copy
        // and is gone by the time of a click.
        connect(cell, &QAbstractButton::clicked, this, [this, app] { toggle(app); });
        // Fills row by row, five to a row: i = 7 goes to row 1, column 2.
        grid->addWidget(cell, static_cast<int>(i / 5), static_cast<int>(i % 5));
    }
    scroll->setWidget(content);
    return scroll;
}

void ApplicationSelectorView::rebuildTabs()
{
    m_rebuilding = true;
    // removeTab only detaches a page, so it is deleted by hand; otherwise each rebuild would leave
    // the old pages behind.
    while (m_tabs->count() > 0) {
        QWidget* page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete page;
    }
    // A copy, so sorting does not reorder the model's own list. The order by id lets
    // m_selectedTab, a plain index, mean the same display after a rebuild while the set of
    // displays is unchanged.
    auto displays = m_model->appsByDisplay();
    std::sort(displays.begin(), displays.end(),
        [](const auto& a, const auto& b) { return a.first.displayID < b.first.displayID; });
    for (const auto& [display, apps] : displays)
        m_tabs->addTab(
            gridFor(apps), QString::fromStdString(platform::MonitorName::caption(display)));
    // Returns to the tab the user was on. When fewer displays are left, Qt's choice of the first
    // tab stands, and m_selectedTab keeps its value. The same happens while the model's list is
    // briefly empty during a refresh, so the tab comes back with the new data.
    if (m_selectedTab < m_tabs->count())
        m_tabs->setCurrentIndex(m_selectedTab);
    m_rebuilding = false;
    m_startButton->setEnabled(!m_selectedApps.empty());
}

// Removes the application if it is picked and adds it otherwise, then rebuilds so that the check
// marks and the Start button follow.
void ApplicationSelectorView::toggle(const platform::ShareableApplication& app)
{
    auto same = [&](const platform::ShareableApplication& a) { return a.sameAs(app); };
    if (std::any_of(m_selectedApps.begin(), m_selectedApps.end(), same))
        m_selectedApps.erase(std::remove_if(m_selectedApps.begin(), m_selectedApps.end(), same),
            m_selectedApps.end());
    else
        m_selectedApps.push_back(app);
    rebuildTabs();
}

void ApplicationSelectorView::chooseTab(int index)
{
    m_selectedTab = index;
    m_selectedApps.clear(); // a choice never spans two displays
    // Needed even though the tab is already showing, because its cells may still carry the checks
    // of the cleared picks.
    rebuildTabs();
}

void ApplicationSelectorView::refresh()
{
    // Only queues the load. The rebuild below shows the old applications without checks until the
    // model reports the new ones.
    m_model->refreshApps();
    m_selectedApps.clear();
    rebuildTabs();
}

void ApplicationSelectorView::startRecording()
{
    // The button is disabled without picks, but this method is public and can be called directly.
    if (m_selectedApps.empty())
        return;
    auto& settings = platform::SettingsStore::shared();
    platform::consoleLine("Starting application recording");
    platform::consoleLine("Selected " + std::to_string(m_selectedApps.size()) + " app(s)");
    // The keys and fallbacks, 1 and 60, match those the constructor gives its setting pickers;
    // change them together.
    platform::consoleLine(
        "Resolution: " + std::to_string(settings.intValue(QStringLiteral("resolution"), 1))
        + ", Frame Rate: " + std::to_string(settings.intValue(QStringLiteral("frameRate"), 60)));
    // The window is found by its title, so this also works when the view sits inside another
    // window titled kTitle. Only the first visible match is closed.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == QLatin1String(kTitle) && window->isVisible()) {
            window->close();
            break;
        }
}

void ApplicationSelectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window; only a
    // show made by the program reloads. Unlike refresh(), this keeps the picks.
    if (!event->spontaneous())
        m_model->refreshApps();
}

} // namespace qv::ui
