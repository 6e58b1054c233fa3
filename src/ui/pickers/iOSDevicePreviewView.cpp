/*
 * Shows a device's live frames and drives the engine's recording from one toggle button. Frames
 * travel from the engine's handler on the capture thread through an image conversion to the main
 * thread, where they are scaled into the label. Starting and stopping go to the engine first and
 * then through setRecording, which alone changes the sheet's recording look; the engine's own
 * signal leads there too when a recording ends by itself. The sheet shares the engine with its
 * owner, so cleanup must take its handler out again before the sheet is gone.
 */
#include "ui/pickers/iOSDevicePreviewView.h"

#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/XdgPaths.h"
#include "ui/pickers/ThumbnailImage.h"
#include "ui/style/Symbol.h"
#include "writing/UniqueLocation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>
#include <system_error>

namespace qv::ui {

// Expects the caller to have started the preview: nothing here starts it, the constructor just
// installs the handler that receives its frames. The Dialog flag makes the sheet a window of its
// own even with a parent.
iOSDevicePreviewView::iOSDevicePreviewView(platform::CaptureDevice device,
    std::shared_ptr<iOSDeviceCaptureEngine> engine, iOSRecordingQuality quality, bool muteAudio,
    std::shared_ptr<RecordingStartCoordinator> coordinator, std::function<void()> closeAction,
    QWidget* parent)
    : QWidget(parent, Qt::Sheet | Qt::Dialog)
    , m_device(std::move(device))
    , m_engine(std::move(engine))
    , m_quality(quality)
    , m_muteAudio(muteAudio)
    , m_coordinator(std::move(coordinator))
    , m_closeAction(std::move(closeAction))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("iOSDevicePreview"));
    setWindowTitle(QString::fromStdString(m_device.localizedName));
    setFixedSize(400, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_preview = new QLabel(QStringLiteral("Waiting for the device's picture…"), this);
    m_preview->setObjectName(QStringLiteral("previewArea"));
    m_preview->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint its Window colour, and the black backdrop would be
    // missing.
    m_preview->setAutoFillBackground(true);
    QPalette black = m_preview->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::gray);
    m_preview->setPalette(black);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_preview, 1);

    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(12, 12, 12, 12);
    controls->setSpacing(12);
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("durationLabel"));
    QFont mono = m_duration->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setWeight(QFont::Medium);
    m_duration->setFont(mono);
    m_duration->hide();
    controls->addWidget(m_duration, 0, Qt::AlignHCenter);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setWordWrap(true);
    m_error->hide();
    controls->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_recordButton = new QPushButton(this);
    m_recordButton->setObjectName(QStringLiteral("recordButton"));
    // The sheet's own flag picks the action at click time, so the one button serves for both.
    connect(m_recordButton, &QPushButton::clicked, this,
        [this] { m_isRecording ? stopRecording() : startRecording(); });
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &iOSDevicePreviewView::closeSheet);
    buttons->addStretch();
    buttons->addWidget(m_recordButton);
    buttons->addWidget(close);
    buttons->addStretch();
    controls->addLayout(buttons);
    layout->addLayout(controls);

    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The duration counts timer ticks, it isn't measured from the movie: the first tick, a
        // second after the start, shows 00:01.
        m_recordingDuration += 1;
        m_duration->setText(QStringLiteral("● ") + formatDuration(m_recordingDuration));
    });
    // The engine's recording can end without this sheet: the device went away, or it failed.
    connect(
        m_engine.get(), &iOSDeviceCaptureEngine::isRecordingChanged, this, [this](bool recording) {
            // Only an end the sheet doesn't know about yet matters here. A start is taken over by
            // startRecording once the engine's call returns, and after the sheet's own stop the
            // flag is already false.
            if (!recording && m_isRecording)
                setRecording(false);
        });

    // Frames arrive on the capture thread: convert them there, show them here.
    auto alive = m_alive;
    // The lambda holds its own share of the alive flag, so the flag can still be read after the
    // sheet is deleted.
    m_engine->setPreviewFrameHandler([this, alive](const platform::SampleBufferRef& buffer) {
        if (!buffer || !buffer->pixelBuffer())
            return;
        QImage image = ThumbnailImage::fromPixels(*buffer->pixelBuffer());
        if (image.isNull())
            return;
        // The flag is tested on the main thread, where the sheet is also destroyed, so the test
        // and showFrame can't be interleaved with the destructor.
        platform::runOnMain([this, alive, image = std::move(image)] {
            if (*alive)
                showFrame(image);
        });
    });
    // Comes last because it writes to the button, the label and the timer created above; it gives
    // the button its first text and icon.
    setRecording(false);
}

iOSDevicePreviewView::~iOSDevicePreviewView()
{
    *m_alive = false;
    // Frames posted earlier may still arrive after the deletion; the flag, cleared first, drops
    // them. After closeSheet this is the second cleanup, so cleanup has to bear being repeated.
    cleanup();
}

QString iOSDevicePreviewView::errorText() const
{
    // A child label doesn't count as visible until its window is shown, so a non-empty text is
    // enough to report the error.
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

void iOSDevicePreviewView::showFrame(const QImage& image)
{
    // The unscaled frame is kept for previewImage(); only the pixmap is fitted to the label's
    // present size.
    m_previewImage = image;
    m_preview->setPixmap(QPixmap::fromImage(image).scaled(
        m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QString iOSDevicePreviewView::formatDuration(double seconds)
{
    // Fractions are cut off, not rounded: 59.9 gives 00:59. Hours appear only from 3600 on: 3599
    // gives 59:59 and 3725 gives 01:02:05.
    const long long whole = static_cast<long long>(seconds);
    const long long h = whole / 3600, m = (whole % 3600) / 60, s = whole % 60;
    if (h > 0)
        return QString::asprintf("%02lld:%02lld:%02lld", h, m, s);
    return QString::asprintf("%02lld:%02lld", m, s);
}

std::filesystem::path iOSDevicePreviewView::outputURL(
    const std::optional<RecordingConfiguration>& configuration,
    std::chrono::system_clock::time_point now)
{
    std::filesystem::path folder;
    if (configuration) {
        // A configured folder is taken as it is; only the fallback folder is created here.
        folder = configuration->outputDirectory;
    } else {
        folder = platform::XdgPaths::videosDir();
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored); // a fresh account may have none yet
    }
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc {};
    gmtime_r(&t, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H-%M-%SZ", &utc);
    // Without a configuration the movie is a mov.
    const char* extension
        = configuration && configuration->outputFormat == OutputFormat::mp4 ? "mp4" : "mov";
    // Two recordings within one second get " (2)" rather than a refused start.
    return unusedFilePath(
        folder, std::string("iOS-Recording-") + date, std::string(".") + extension);
}

void iOSDevicePreviewView::startRecording()
{
    // Read anew at each start, so a configuration changed between two recordings applies to the
    // next one.
    const auto configuration = m_coordinator->configuration();
    const auto url = outputURL(configuration);
    const bool useH265 = configuration && configuration->encoder == VideoEncoder::h265;
    try {
        m_engine->startRecording(
            m_device, url, m_quality, m_muteAudio, useH265, m_coordinator->iOSDeviceDelegate());
    } catch (const std::exception& error) {
        platform::consoleLine(std::string("Failed to start recording: ") + error.what());
        // A RecordingError brings a text meant for users; other exceptions have only what().
        // Returning here leaves the sheet in its idle look, with the message up until a start
        // succeeds.
        const auto* recording = dynamic_cast<const RecordingError*>(&error);
        m_error->setText(QStringLiteral("Failed to start recording: ")
            + QString::fromStdString(
                recording ? recording->localizedDescription() : std::string(error.what())));
        m_error->show();
        return;
    }
    m_error->clear();
    m_error->hide();
    setRecording(true);
}

void iOSDevicePreviewView::stopRecording()
{
    m_engine->stopRecording();
    // Doesn't wait for the engine's signal, so the button and timer change at once.
    setRecording(false);
}

// Changes only the sheet, not the engine. Stopping leaves the counted duration in place, so
// recordingDuration() still gives the last length until the next start resets it.
void iOSDevicePreviewView::setRecording(bool recording)
{
    m_isRecording = recording;
    if (recording) {
        m_recordingDuration = 0;
        m_duration->setText(QStringLiteral("● ") + formatDuration(0));
        m_timer->start();
    } else {
        m_timer->stop();
    }
    m_duration->setVisible(recording);
    m_recordButton->setText(
        recording ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording"));
    m_recordButton->setAccessibleName(m_recordButton->text());
    m_recordButton->setIcon(QIcon(Symbol::pixmap(
        recording ? QStringLiteral("stop.fill") : QStringLiteral("record.circle.fill"), 16,
        recording ? palette().color(QPalette::ButtonText) : QColor(Qt::red))));
}

void iOSDevicePreviewView::cleanup()
{
    m_timer->stop();
    // A running recording is stopped so its file is finished, not left to run unseen.
    if (m_engine->isRecording())
        m_engine->stopRecording();
    // The handler goes before the preview stops, since it captures this sheet.
    m_engine->setPreviewFrameHandler({});
    m_engine->stopPreview();
    m_isRecording = false;
}

void iOSDevicePreviewView::closeSheet()
{
    // The close action comes last because it may dispose of the sheet; nothing after it touches a
    // member.
    cleanup();
    if (m_closeAction)
        m_closeAction();
}

} // namespace qv::ui
