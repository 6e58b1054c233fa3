#include "ui/pickers/iOSDeviceSelectorView.h"

#include "model/RecordingError.h"
#include "ui/style/RecordingColors.h"
#include "ui/style/Symbol.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// One device: a phone glyph, its name over its model, a chevron.
QPushButton* deviceRow(const platform::CaptureDevice& device, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("deviceRow"));
    row->setAccessibleName(QString::fromStdString(device.localizedName));
    row->setFlat(true);
    row->setMinimumHeight(56);
    auto* layout = new QHBoxLayout(row);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(
        Symbol::pixmap(QStringLiteral("phone"), 18, row->palette().color(QPalette::WindowText)));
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
    chevron->setPixmap(Symbol::pixmap(QStringLiteral("chevron.right"), 12, Qt::gray));
    layout->addWidget(chevron);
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
    close->setIcon(QIcon(Symbol::pixmap(QStringLiteral("xmark.circle.fill"), 16, Qt::gray)));
    connect(close, &QToolButton::clicked, this, [this] {
        m_engine->cleanup();
        if (m_closeAction)
            m_closeAction();
    });
    header->addWidget(close);
    root->addLayout(header);

    m_listArea = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_listArea);
    root->addWidget(scroll, 1);

    auto* options = new QVBoxLayout;
    options->setSpacing(12);
    auto* muteRow = new QHBoxLayout;
    muteRow->addWidget(new QLabel(QStringLiteral("Mute Audio"), this));
    muteRow->addStretch();
    auto* mute = new QCheckBox(this);
    mute->setObjectName(QStringLiteral("muteAudio"));
    mute->setAccessibleName(QStringLiteral("Mute Audio"));
    connect(mute, &QCheckBox::toggled, this, &iOSDeviceSelectorView::setMuteAudio);
    muteRow->addWidget(mute);
    options->addLayout(muteRow);
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel(QStringLiteral("Quality Preset"), this));
    qualityRow->addStretch();
    auto* group = new QButtonGroup(this);
    const std::pair<const char*, iOSRecordingQuality> presets[]
        = { { "Low", iOSRecordingQuality::low }, { "Medium", iOSRecordingQuality::medium },
              { "High", iOSRecordingQuality::high } };
    for (const auto& [label, quality] : presets) {
        auto* choice = new QRadioButton(QString::fromLatin1(label), this);
        choice->setObjectName(QStringLiteral("quality") + QString::fromLatin1(label));
        choice->setChecked(quality == m_quality);
        group->addButton(choice);
        connect(choice, &QRadioButton::toggled, this, [this, quality = quality](bool on) {
            if (on)
                m_quality = quality;
        });
        qualityRow->addWidget(choice);
    }
    options->addLayout(qualityRow);
    m_muteHint = new QLabel(QStringLiteral("If you are on a call, enable \u201cMute\u201d"), this);
    m_muteHint->setForegroundRole(QPalette::PlaceholderText);
    m_muteHint->hide();
    options->addWidget(m_muteHint);
    root->addLayout(options);

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("errorBanner"));
    m_banner->setWordWrap(true);
    m_banner->hide();
    root->addWidget(m_banner);

    connect(m_engine.get(), &iOSDeviceCaptureEngine::availableDevicesChanged, this,
        &iOSDeviceSelectorView::rebuildList);
    rebuildList();
}

void iOSDeviceSelectorView::setMuteAudio(bool mute)
{
    m_muteAudio = mute;
    m_muteHint->setVisible(mute);
}

void iOSDeviceSelectorView::rebuildList()
{
    while (auto* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& devices = m_engine->availableDevices();
    if (devices.empty()) {
        auto* empty = new QWidget(m_listArea);
        empty->setObjectName(QStringLiteral("emptyState"));
        auto* layout = new QVBoxLayout(empty);
        layout->setSpacing(16);
        auto* glyph = new QLabel(empty);
        glyph->setPixmap(Symbol::pixmap(QStringLiteral("phone.slash"), 30, Qt::gray));
        layout->addWidget(glyph, 0, Qt::AlignHCenter);
        layout->addWidget(
            new QLabel(QStringLiteral("No Devices Found"), empty), 0, Qt::AlignHCenter);
        auto* hint = new QLabel(QStringLiteral("Connect your iOS device via USB"), empty);
        hint->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(hint, 0, Qt::AlignHCenter);
        auto* refresh = new QPushButton(QStringLiteral("Refresh"), empty);
        refresh->setObjectName(QStringLiteral("refreshButton"));
        connect(refresh, &QPushButton::clicked, m_engine.get(),
            &iOSDeviceCaptureEngine::discoverDevices);
        layout->addWidget(refresh, 0, Qt::AlignHCenter);
        m_listLayout->addWidget(empty);
        return;
    }
    for (const auto& device : devices) {
        auto* row = deviceRow(device, m_listArea);
        connect(row, &QPushButton::clicked, this, [this, device] { startPreview(device); });
        m_listLayout->addWidget(row);
    }
    m_listLayout->addStretch();
}

void iOSDeviceSelectorView::startPreview(const platform::CaptureDevice& device)
{
    try {
        m_engine->startPreview(device, m_quality);
    } catch (const std::exception& error) {
        const auto* recording = dynamic_cast<const RecordingError*>(&error);
        m_errorMessage = QStringLiteral("Failed to start preview: ")
            + QString::fromStdString(
                recording ? recording->localizedDescription() : std::string(error.what()));
        m_banner->setText(m_errorMessage);
        m_banner->show();
        return;
    }
    QPointer<iOSDeviceSelectorView> self(this);
    auto* sheet = new iOSDevicePreviewView(
        device, m_engine, m_quality, m_muteAudio, m_coordinator,
        [self] {
            if (!self)
                return;
            if (self->m_sheet)
                self->m_sheet->deleteLater();
            if (self->m_closeAction)
                self->m_closeAction();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    m_errorMessage.clear();
    m_banner->hide();
    sheet->show();
}

} // namespace qv::ui
