/*
 * Builds the control bar and links its buttons to the area selection. The size label reads the
 * stored area, or the size settings when there is none, and is refreshed by signals from both.
 * Record copies the stored area into a recording mode and gives StartFlow two closures, one that
 * builds the configuration and one that hands over to the recording panel. The window's size,
 * layout margins and painting all depend on m_shadow, so setShadowed() changes them together.
 */
#include "ui/pickers/AreaSelectorView.h"

#include "platform/core/Console.h"
#include "platform/desktop/SettingsStore.h"
#include "services/AreaSelectionStorage.h"
#include "ui/pickers/PickerConfiguration.h"
#include "ui/pickers/PickerWarmUp.h"
#include "ui/pickers/RecordButton.h"
#include "ui/pickers/ResizePanelView.h"
#include "ui/pickers/StartFlow.h"
#include "ui/pickers/SymbolButton.h"
#include "ui/style/BackgroundDrag.h"
#include "ui/style/FloatingWindow.h"
#include "ui/style/RecordingColors.h"
#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// Space inside the bar only; setShadowed() adds the shadow's margins to it.
constexpr QMargins kAreaBarPadding { 16, 0, 16, 0 };
constexpr double kAreaBarCornerRadius = 10;

// The Resize button: the "viewfinder" symbol in blue over "Resize".
class ResizeButton : public QAbstractButton {
public:
    explicit ResizeButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Resize"));
        setObjectName(QStringLiteral("resizeButton"));
        setAccessibleName(QStringLiteral("Resize"));
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was, so Escape still reaches the panel.
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return QSize(44, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The symbol is 18 wide and starts at y 2: in a button 44 wide it sits at x 13 and ends at
        // y 20, above the text that starts at 24.
        painter.drawPixmap((width() - 18) / 2, 2,
            Symbol::pixmap(QStringLiteral("viewfinder"), 18, SystemColors::blue(palette())));
        QFont small = font();
        small.setPointSizeF(10);
        painter.setFont(small);
        painter.setPen(SystemColors::gray(palette(), 0.6));
        painter.drawText(
            QRect(0, 24, width(), height() - 24), Qt::AlignHCenter | Qt::AlignTop, text());
    }
};

} // namespace

// The layout and its widgets must exist before the last two calls: updateSizeLabel() writes to
// m_sizeLabel, and setShadowed() changes the margins of layout().
AreaSelectorView::AreaSelectorView(PickerServices services, platform::ShareableDisplay display,
    std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_display(std::move(display))
    , m_onClose(std::move(onClose))
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setObjectName(QStringLiteral("areaControlPanel"));
    new BackgroundDrag(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Above the overlay, which no window manager stacks either.
    FloatingWindow::keepAboveEverything(*this, true);
    // paintEvent() fills just the rounded bar and the shadow, so the corners and margins have to
    // start out transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    WindowShadow::refuseCompositorShadow(*this);
    setFixedSize(kBarWidth, kBarHeight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kAreaBarPadding);
    layout->setSpacing(0);
    auto* close = new SymbolButton(
        QStringLiteral("xmark"), 12, SystemColors::gray(palette(), 0.6), Qt::white, this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, &AreaSelectorView::closeSelection);
    layout->addWidget(close);
    layout->addSpacing(12);
    auto* divider = new QWidget(this);
    divider->setFixedSize(1, 28);
    // A plain QWidget fills its background only with this on; the palette's Window colour then
    // draws the one pixel line.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, QColor::fromRgbF(1, 1, 1, 0.15f));
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);
    layout->addSpacing(12);
    auto* resize = new ResizeButton(this);
    connect(resize, &QAbstractButton::clicked, this, [this] { openResizeSheet(); });
    layout->addWidget(resize);
    // This stretch and the one after the label share the free space equally, which centres the
    // label between the Resize and Record buttons, not in the whole bar.
    layout->addStretch();
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    QFont labelFont = m_sizeLabel->font();
    labelFont.setPointSizeF(12);
    labelFont.setWeight(QFont::Medium);
    m_sizeLabel->setFont(labelFont);
    QPalette labelPalette = m_sizeLabel->palette();
    labelPalette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.7f));
    m_sizeLabel->setPalette(labelPalette);
    layout->addWidget(m_sizeLabel);
    layout->addStretch();
    auto* record = new RecordButton(QSize(16, 8), this);
    connect(record, &QAbstractButton::clicked, this, &AreaSelectorView::startRecording);
    layout->addWidget(record);

    connect(&AreaSelectionStorage::shared(), &AreaSelectionStorage::selectedAreaChanged, this,
        &AreaSelectorView::updateSizeLabel);
    // The two settings matter to the label only while no area is stored, but they are watched all
    // the time, and sizeText() decides which source counts.
    platform::SettingsStore::shared().observe(
        QStringLiteral("areaWidth"), this, [this](const QVariant&) { updateSizeLabel(); });
    platform::SettingsStore::shared().observe(
        QStringLiteral("areaHeight"), this, [this](const QVariant&) { updateSizeLabel(); });
    PickerWarmUp::followCameraSettings(this, m_services);
    updateSizeLabel();
    setShadowed(WindowShadow::available());
}

QMargins AreaSelectorView::shadowMargins() const
{
    return m_shadow.castMargins();
}

QRect AreaSelectorView::barRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

// setCast() comes first because shadowMargins() reads the new state from m_shadow. If the shadow
// took 10 on each side, the layout margins would go from 16, 0, 16, 0 to 26, 10, 26, 10 and the
// window from 420 by 52 to 440 by 72. The fixed size has to change too, or the bar would shrink by
// the margins.
void AreaSelectorView::setShadowed(bool shadowed)
{
    if (m_shadow.isCast() == shadowed)
        return;
    const QRect placed = m_shadow.setCast(shadowed, geometry());
    layout()->setContentsMargins(kAreaBarPadding + shadowMargins());
    setFixedSize(QSize(kBarWidth, kBarHeight).grownBy(shadowMargins()));
    move(placed.topLeft());
    update();
}

// The casts drop any fraction, so 640.9 shows as 640. With neither a stored area nor settings the
// text is 600 × 450.
QString AreaSelectorView::sizeText() const
{
    const auto& area = AreaSelectionStorage::shared().selectedArea();
    auto& settings = platform::SettingsStore::shared();
    const long long width = area ? static_cast<long long>(area->width)
                                 : settings.intValue(QStringLiteral("areaWidth"), 600);
    const long long height = area ? static_cast<long long>(area->height)
                                  : settings.intValue(QStringLiteral("areaHeight"), 450);
    return QStringLiteral("%1 × %2").arg(width).arg(height);
}

void AreaSelectorView::updateSizeLabel()
{
    m_sizeLabel->setText(sizeText());
}

ResizePanelView* AreaSelectorView::openResizeSheet()
{
    // m_sheet is a QPointer and the sheet deletes itself on closing, so the pointer turns null and
    // the next click makes a new sheet. While one is open, it is returned as it is, without being
    // raised.
    if (m_sheet)
        return m_sheet;
    const int resolution
        = platform::SettingsStore::shared().intValue(QStringLiteral("resolution"), 1);
    m_sheet = new ResizePanelView(m_display, resolution, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), since changing window flags on a visible widget hides it.
    m_sheet->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Above the overlay and the panel; closed, it gives the panel the keyboard back, so Escape
    // closes the selection again.
    FloatingWindow::keepAboveEverything(*m_sheet, true);
    m_sheet->show();
    // The sheet takes the keyboard: without a window manager nothing else gives it the focus,
    // and typed sizes would go to this panel and be lost.
    m_sheet->raise();
    m_sheet->activateWindow();
    return m_sheet;
}

void AreaSelectorView::closeSelection()
{
    if (m_onClose)
        m_onClose();
}

void AreaSelectorView::startRecording()
{
    // A copy, not a reference into the storage, so the mode below is built from the area as it was
    // when recording was asked for.
    const auto area = AreaSelectionStorage::shared().selectedArea();
    if (!area) {
        platform::consoleLine("❌ No area selected");
        return;
    }
    const RecordingMode mode = RecordingMode::screenArea(m_display, *area);
    StartFlow flow;
    flow.services = m_services;
    flow.traceSource = "area";
    flow.cancelReason = "areaStartFailed";
    flow.buildConfiguration = [mode] { return PickerConfiguration::build(mode); };
    // Captures copies of the services and the closure instead of this, so it doesn't need the
    // panel to be alive when it runs. The services' panel and coordinator must be set, as both are
    // used without a check.
    flow.handOver = [services = m_services, onClose = m_onClose] {
        // Finds the control bar by its window title and stores the position of the first match,
        // before onClose ends the selection. If no window has the title, nothing is stored and the
        // handover goes on.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowTitle() == QLatin1String(kTitle)) {
                services.panel->storePosition(window);
                break;
            }
        services.panel->showStarting(*services.coordinator);
        services.coordinator->markStartupEvent("startingPanel.show");
        services.coordinator->hideFloatingCameraHead();
        if (onClose)
            onClose();
    };
    StartFlow::run(std::move(flow));
}

void AreaSelectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted first so that the bar lies over it. Without a shadow barRect() is the whole window.
    if (m_shadow.isCast())
        m_shadow.paint(painter, rect(), barRect(), kAreaBarCornerRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecordingColors::panel());
    painter.drawRoundedRect(QRectF(barRect()), kAreaBarCornerRadius, kAreaBarCornerRadius);
}

void AreaSelectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show event, not just the first, so onShown() can be called more than once for
    // one panel.
    PickerWarmUp::onShown(m_services);
}

void AreaSelectorView::keyPressEvent(QKeyEvent* event)
{
    // Escape stops here; other keys take QWidget's usual handling.
    if (event->key() == Qt::Key_Escape) {
        closeSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qv::ui
