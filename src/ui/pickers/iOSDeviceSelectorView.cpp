/*
 * Lists the devices the engine knows, lets the user set mute and quality, and opens the preview
 * sheet for the device clicked. The engine owns the device list: its change signal leads to
 * rebuildList, which throws away the old rows and makes new ones or the empty state. Rows report
 * the pointer to the selector, which decides which one is highlighted. A click starts the engine's
 * preview first, and only if that succeeds is the sheet made, with the quality and mute setting of
 * that moment; a failure goes to the banner instead.
 */
#include "ui/pickers/iOSDeviceSelectorView.h"

#include "model/RecordingError.h"
#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// A row of the list: a rounded plate, faintly filled while the pointer is over it, always
// faintly outlined, both in the palette's text colour.
class DeviceRow : public QPushButton {
public:
    DeviceRow(std::function<void(bool)> onHover, QWidget* parent)
        : QPushButton(parent)
        , m_onHover(std::move(onHover))
    {
    }
    // Called by the selector, not by the row's own events, so that a single row at a time is
    // highlighted.
    void setHovered(bool hovered)
    {
        m_hovered = hovered;
        update();
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        // The base class handles the event first, then the selector is told; the row doesn't
        // change its own look here.
        QPushButton::enterEvent(event);
        m_onHover(true);
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        m_onHover(false);
    }
    void paintEvent(QPaintEvent*) override
    {
        // The button's own drawing is not called, so its text, bevel and focus mark don't appear;
        // what the row shows comes from its child labels.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(SystemColors::primary(palette(), m_hovered ? 0.05 : 0.0));
        painter.setPen(QPen(SystemColors::primary(palette(), 0.1), 1));
        // Half a point inwards puts the one-point outline fully inside the widget instead of
        // cutting it at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    std::function<void(bool)> m_onHover;
    bool m_hovered = false;
};

// A thin horizontal line across the picker.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// One device: a phone glyph, its name over its model, a chevron.
DeviceRow* deviceRow(
    const platform::CaptureDevice& device, std::function<void(bool)> onHover, QWidget* parent)
{
    auto* row = new DeviceRow(std::move(onHover), parent);
    row->setObjectName(QStringLiteral("deviceRow"));
    row->setAccessibleName(QString::fromStdString(device.localizedName));
    row->setFlat(true);
    // A push button's size hint comes from its own text and icon, not from a layout set on it, so
    // the height for the two text lines has to be given here.
    row->setMinimumHeight(56);
    auto* layout = new QHBoxLayout(row);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(
        Symbol::pixmap(QStringLiteral("phone"), 18, SystemColors::primary(row->palette())));
    layout->addWidget(glyph);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* name = new QLabel(QString::fromStdString(device.localizedName), row);
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    auto* model = new QLabel(QString::fromStdString(device.modelID), row);
    model->setForegroundRole(QPalette::PlaceholderText);
    text->addWidget(name);
    text->addWidget(model);
    layout->addLayout(text);
    layout->addStretch();
    auto* chevron = new QLabel(row);
    chevron->setPixmap(Symbol::pixmap(
        QStringLiteral("chevron.right"), 12, SystemColors::secondary(row->palette())));
    layout->addWidget(chevron);
    // The labels cover much of the row; letting the mouse through makes a press on the name or
    // glyph land on the button. The search must come after the last label is added.
    for (auto* label : row->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

} // namespace

iOSDeviceSelectorView::iOSDeviceSelectorView(std::shared_ptr<RecordingStartCoordinator> coordinator,
    std::shared_ptr<iOSDeviceCaptureEngine> engine, std::function<void()> closeAction,
    QWidget* parent)
    : QWidget(parent)
    , m_coordinator(std::move(coordinator))
    , m_engine(std::move(engine))
    , m_closeAction(std::move(closeAction))
{
    setObjectName(QStringLiteral("iOSDeviceSelector"));
    setWindowTitle(QStringLiteral("iOS Device Recording"));
    setFixedSize(400, 500);
    auto* root = new QVBoxLayout(this);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("iOS Device Recording"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch();
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(QIcon(Symbol::pixmap(
        QStringLiteral("xmark.circle.fill"), 16, SystemColors::secondary(palette()))));
    connect(close, &QToolButton::clicked, this, [this] {
        // The engine is cleaned up before the close action, which may dispose of the selector.
        m_engine->cleanup();
        if (m_closeAction)
            m_closeAction();
    });
    header->addWidget(close);
    root->addLayout(header);
    root->addWidget(divider(this));

    m_listArea = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_listArea);
    root->addWidget(scroll, 1);

    // Under the device list only: a divider, then the options.
    m_options = new QWidget(this);
    m_options->setObjectName(QStringLiteral("deviceOptions"));
    auto* underList = new QVBoxLayout(m_options);
    underList->setContentsMargins(0, 0, 0, 0);
    underList->setSpacing(0);
    auto* line = divider(m_options);
    line->setObjectName(QStringLiteral("optionsDivider"));
    underList->addWidget(line);
    auto* options = new QVBoxLayout;
    options->setSpacing(12);
    underList->addLayout(options);
    auto* muteRow = new QHBoxLayout;
    muteRow->addWidget(new QLabel(QStringLiteral("Mute Audio"), m_options));
    muteRow->addStretch();
    auto* mute = new QCheckBox(m_options);
    mute->setObjectName(QStringLiteral("muteAudio"));
    mute->setAccessibleName(QStringLiteral("Mute Audio"));
    connect(mute, &QCheckBox::toggled, this, &iOSDeviceSelectorView::setMuteAudio);
    muteRow->addWidget(mute);
    options->addLayout(muteRow);
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel(QStringLiteral("Quality Preset"), m_options));
    qualityRow->addStretch();
    auto* group = new QButtonGroup(this);
    const std::pair<const char*, iOSRecordingQuality> presets[]
        = { { "Low", iOSRecordingQuality::low }, { "Medium", iOSRecordingQuality::medium },
              { "High", iOSRecordingQuality::high } };
    for (const auto& [label, quality] : presets) {
        auto* choice = new QRadioButton(QString::fromLatin1(label), m_options);
        choice->setObjectName(QStringLiteral("quality") + QString::fromLatin1(label));
        // Set before the signal is connected, so showing the current preset doesn't write it back.
        choice->setChecked(quality == m_quality);
        group->addButton(choice);
        // Changing the choice fires toggled on two buttons, the one going off and the one coming
        // on; only the latter stores its preset. The value is copied into the lambda because the
        // presets array ends with the constructor.
        connect(choice, &QRadioButton::toggled, this, [this, quality = quality](bool on) {
            if (on)
                m_quality = quality;
        });
        qualityRow->addWidget(choice);
    }
    options->addLayout(qualityRow);
    m_muteHint
        = new QLabel(QStringLiteral("If you are on a call, enable \u201cMute\u201d"), m_options);
    m_muteHint->setForegroundRole(QPalette::PlaceholderText);
    // Hidden until the box is ticked; setMuteAudio then shows it together with storing the choice.
    m_muteHint->hide();
    options->addWidget(m_muteHint);
    root->addWidget(m_options);

    // The error banner: an orange warning symbol beside the message, in the caption style.
    m_bannerRow = new QWidget(this);
    m_bannerRow->setObjectName(QStringLiteral("errorBannerRow"));
    auto* bannerLayout = new QHBoxLayout(m_bannerRow);
    bannerLayout->setContentsMargins(12, 0, 12, 8);
    auto* warning = new QLabel(m_bannerRow);
    warning->setObjectName(QStringLiteral("errorBannerSymbol"));
    warning->setPixmap(Symbol::pixmap(
        QStringLiteral("exclamationmark.triangle.fill"), 14, QColor::fromRgbF(1.0f, 0.58f, 0.0f)));
    bannerLayout->addWidget(warning, 0, Qt::AlignTop);
    m_banner = new QLabel(m_bannerRow);
    m_banner->setObjectName(QStringLiteral("errorBanner"));
    m_banner->setWordWrap(true);
    m_banner->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = m_banner->font();
    // Scales the caption from the label's own font: 13 points become 10.
    caption.setPointSizeF(caption.pointSizeF() * 10 / 13);
    m_banner->setFont(caption);
    bannerLayout->addWidget(m_banner, 1);
    m_bannerRow->hide();
    root->addWidget(m_bannerRow);

    connect(m_engine.get(), &iOSDeviceCaptureEngine::availableDevicesChanged, this,
        &iOSDeviceSelectorView::rebuildList);
    // Shows the devices the engine already has, since the signal reports later changes only. No
    // discovery is started here; the Refresh button asks for one.
    rebuildList();
}

void iOSDeviceSelectorView::setMuteAudio(bool mute)
{
    // Read when a sheet is opened: a later change doesn't reach a sheet already showing.
    m_muteAudio = mute;
    m_muteHint->setVisible(mute);
}

void iOSDeviceSelectorView::rebuildList()
{
    // Taking an item out of the layout hands it to the caller, and deleting it doesn't delete its
    // widget, hence the two deletes. The stretch after the rows has no widget, so its first delete
    // gets null, which does nothing.
    while (auto* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The rows just deleted are still listed here, so the list must be emptied and the hover index
    // reset before either is used again.
    m_rows.clear();
    m_hoverIndex = -1;
    const auto& devices = m_engine->availableDevices();
    // Mute and quality have nothing to apply to without a device, so they go away with the list.
    m_options->setVisible(!devices.empty());
    if (devices.empty()) {
        auto* empty = new QWidget(m_listArea);
        empty->setObjectName(QStringLiteral("emptyState"));
        auto* layout = new QVBoxLayout(empty);
        layout->setSpacing(16);
        auto* glyph = new QLabel(empty);
        glyph->setPixmap(
            Symbol::pixmap(QStringLiteral("phone.slash"), 30, SystemColors::secondary(palette())));
        layout->addWidget(glyph, 0, Qt::AlignHCenter);
        layout->addWidget(
            new QLabel(QStringLiteral("No Devices Found"), empty), 0, Qt::AlignHCenter);
        auto* hint = new QLabel(QStringLiteral("Connect your iOS device via USB"), empty);
        hint->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(hint, 0, Qt::AlignHCenter);
        auto* refresh = new QPushButton(QStringLiteral("Refresh"), empty);
        refresh->setObjectName(QStringLiteral("refreshButton"));
        // The result doesn't come back here: a changed list arrives through
        // availableDevicesChanged, which runs rebuildList again.
        connect(refresh, &QPushButton::clicked, m_engine.get(),
            &iOSDeviceCaptureEngine::discoverDevices);
        layout->addWidget(refresh, 0, Qt::AlignHCenter);
        m_listLayout->addWidget(empty);
        return;
    }
    for (const auto& device : devices) {
        // Taken before the row is added, so it equals the row's place in m_rows: the first row
        // gets 0. setHoverIndex relies on this match.
        const int index = static_cast<int>(m_rows.size());
        auto* row = deviceRow(
            device, [this, index](bool inside) { setHoverIndex(inside ? index : -1); }, m_listArea);
        m_rows.push_back(row);
        // Holds a copy of the device, because the engine's list, which the loop refers to, may
        // change while the row is on screen.
        connect(row, &QPushButton::clicked, this, [this, device] { startPreview(device); });
        m_listLayout->addWidget(row);
    }
    // Takes up the spare height so that a few rows stay at the top at their own size.
    m_listLayout->addStretch();
}

void iOSDeviceSelectorView::setHoverIndex(int index)
{
    // Leaving a row after entering the next one must not clear the new one.
    if (index < 0 && m_hoverIndex >= 0 && m_hoverIndex < static_cast<int>(m_rows.size())
        && m_rows[m_hoverIndex]->underMouse())
        return;
    m_hoverIndex = index;
    // Passing -1 matches no row and so clears them all. The cast holds because rebuildList fills
    // m_rows only with what deviceRow returns.
    for (size_t i = 0; i < m_rows.size(); ++i)
        static_cast<DeviceRow*>(m_rows[i])->setHovered(static_cast<int>(i) == index);
}

void iOSDeviceSelectorView::startPreview(const platform::CaptureDevice& device)
{
    try {
        // Comes before the sheet is made, so a device that can't be opened leaves no empty sheet
        // behind, just the banner.
        m_engine->startPreview(device, m_quality);
    } catch (const std::exception& error) {
        const auto* recording = dynamic_cast<const RecordingError*>(&error);
        m_errorMessage = QStringLiteral("Failed to start preview: ")
            + QString::fromStdString(
                recording ? recording->localizedDescription() : std::string(error.what()));
        m_banner->setText(m_errorMessage);
        m_bannerRow->show();
        return;
    }
    // The sheet's close action can outlive the selector, so it holds a guarded pointer that turns
    // null on deletion, not a plain this.
    QPointer<iOSDeviceSelectorView> self(this);
    auto* sheet = new iOSDevicePreviewView(
        device, m_engine, m_quality, m_muteAudio, m_coordinator,
        [self] {
            if (!self)
                return;
            // Deleted later, not at once: this runs inside the sheet's own closeSheet, and the
            // function being executed is a member of that sheet.
            if (self->m_sheet)
                self->m_sheet->deleteLater();
            // Closing the sheet with its button therefore closes the selector as well.
            if (self->m_closeAction)
                self->m_closeAction();
        },
        this);
    // Closing the window by other means than the button deletes the sheet too. Its destructor then
    // does the cleanup, but the close action above doesn't run, so the selector stays.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // The message of an earlier failure goes only once a preview has started.
    m_errorMessage.clear();
    m_bannerRow->hide();
    sheet->show();
}

} // namespace qv::ui
