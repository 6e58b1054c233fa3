/*
 * Shows one recording as a card that fades in, offers actions on the file and closes its host
 * window after a fade. The first showEvent() records that window and starts both the fade and the
 * auto-close timer. From then on hover and the sharing picker decide whether the timer may close
 * the card: entering stops it, leaving restarts it, and a timeout during sharing is ignored. The
 * actions end in closeWindow(), except that a failed delete or a dismissed picker leaves the card
 * open. Fades run through one animation, which writes m_opacity and the graphics effect together.
 */
#include "ui/shell/PreviewView.h"

#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/desktop/DesktopLauncher.h"
#include "platform/desktop/SettingsStore.h"
#include "recording/TrimmerWindows.h"
#include "services/FileReveal.h"
#include "ui/panel/PanelSymbolStackButton.h"
#include "ui/shell/FileExtension.h"
#include "ui/style/Symbol.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVariantAnimation>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace qv::ui {

namespace {

// Used for the picture area's geometry and again in pictureRect(); both must agree, or the play
// button is no longer centred on the painted picture.
constexpr int kPictureMargin = 8;
constexpr int kCornerRadius = 6;
constexpr int kCloseSide = 22;

// The close button: a red disc in a white ring with a white cross.
class PreviewCloseButton : public QAbstractButton {
public:
    explicit PreviewCloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kCloseSide, kCloseSide);
        // A click on the button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(0, 0, kCloseSide, kCloseSide));
        painter.setBrush(QColor::fromRgbF(0.9f, 0.3f, 0.3f));
        // The inset of 2.5 on each side leaves a red disc 17 wide inside the white one of 22,
        // which shows as the ring.
        painter.drawEllipse(QRectF(2.5, 2.5, kCloseSide - 5, kCloseSide - 5));
        const int cross = 9;
        painter.drawPixmap((kCloseSide - cross) / 2, (kCloseSide - cross) / 2,
            Symbol::pixmap(QStringLiteral("xmark"), cross, Qt::white));
    }
};

} // namespace

PreviewView::PreviewView(std::filesystem::path fileURL, QImage thumbnail,
    std::shared_ptr<TrimmerWindows> trimmer, QWidget* parent)
    : QWidget(parent)
    , m_fileURL(std::move(fileURL))
    , m_thumbnail(std::move(thumbnail))
    , m_trimmer(std::move(trimmer))
{
    setObjectName(QStringLiteral("previewCard"));
    setAttribute(Qt::WA_Hover);
    m_autoCloseTimer.setSingleShot(true);
    m_autoCloseTimer.setInterval(static_cast<int>(Constants::previewAutoCloseSeconds * 1000));
    // Hovering stops the timer, but opening the picker does not, so the sharing check matters
    // here. The timer is single-shot: a timeout ignored during sharing is not repeated, and the
    // delegate callback in showSharingPicker() starts it again after a dismissal.
    connect(&m_autoCloseTimer, &QTimer::timeout, this, [this] {
        if (!m_isHovered && !m_isSharing)
            closeWindow();
    });

    // The effect covers the card with its child widgets, so the buttons fade along with the
    // picture. It starts at m_opacity, which is 0, and the card stays invisible until showEvent()
    // starts the fade.
    m_opacityEffect = new QGraphicsOpacityEffect(this);
    m_opacityEffect->setOpacity(m_opacity);
    setGraphicsEffect(m_opacityEffect);
    m_fade = new QVariantAnimation(this);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setOpacity(value.toDouble()); });

    m_pictureArea = new QWidget(this);
    m_pictureArea->setObjectName(QStringLiteral("previewPicture"));
    m_pictureArea->setAttribute(Qt::WA_Hover);
    // Enter and Leave of the picture area arrive in eventFilter(), which shows and hides the play
    // button separately from the close button.
    m_pictureArea->installEventFilter(this);

    auto* play = new PanelSymbolStackButton(
        { { QStringLiteral("circle.fill"), 49, QColor::fromRgbF(0, 0, 0, 0.5f) },
            { QStringLiteral("play.circle"), 50, Qt::white } },
        m_pictureArea);
    play->setObjectName(QStringLiteral("playButton"));
    play->setAccessibleName(tr("Open"));
    play->setFixedSize(50, 50);
    play->hide();
    connect(play, &QAbstractButton::clicked, this, &PreviewView::openFile);
    m_playButton = play;

    // Created after the picture area and therefore stacked above it. The two overlap: the button
    // spans 4 to 26 in both directions, while the area begins at 8.
    auto* close = new PreviewCloseButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(tr("Close"));
    close->move(4, 4);
    close->hide();
    connect(close, &QAbstractButton::clicked, this, &PreviewView::closeWindow);
    m_closeButton = close;
}

PreviewView::~PreviewView() = default;

// Goes by the file name's extension alone, without opening the file; the context menu uses it to
// decide on "Trim".
bool PreviewView::isVideoFile() const
{
    const std::string ext = lowerExtension(m_fileURL);
    return ext == "mov" || ext == "mp4" || ext == "m4v";
}

// The menu has no parent, so the caller owns it. Its actions use the card as receiver, which
// disconnects them if the card is destroyed first.
std::unique_ptr<QMenu> PreviewView::contextMenuItems()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Open"), this, &PreviewView::openFile);
    menu->addAction(tr("Show in File Manager"), this, &PreviewView::showInFileManager);
    menu->addAction(tr("Delete"), this, &PreviewView::deleteFile);
    menu->addSeparator();
    menu->addAction(tr("Copy"), this, &PreviewView::copyToClipboard);
    menu->addAction(tr("Share..."), this, &PreviewView::showSharingPicker);
    menu->addSeparator();
    constexpr std::string_view key = Constants::UserDefaultsKey::trimAfterRecord;
    // The fallback is false, so a setting never stored counts as off and a video gets its "Trim"
    // entry.
    const bool trimAfterRecord = platform::SettingsStore::shared().boolValue(
        QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())), false);
    if (!trimAfterRecord && isVideoFile())
        menu->addAction(tr("Trim"), this, &PreviewView::openTrimmer);
    menu->addAction(tr("Close"), this, &PreviewView::closeWindow);
    return menu;
}

// MARK: actions

void PreviewView::openFile()
{
    platform::DesktopLauncher::openWithDefaultApplication(m_fileURL);
    closeWindow();
}

void PreviewView::showInFileManager()
{
    // The card goes at once; an alert of the application's says when nothing could show it.
    FileReveal::reveal(m_fileURL);
    closeWindow();
}

void PreviewView::deleteFile()
{
    // At once, without asking and without the trash, as the card's Delete promises.
    std::error_code error;
    // remove_all() reports no error for a missing path, so absence is turned into one here.
    // symlink_status() doesn't follow links: a link whose target is gone still counts as present,
    // and the link itself is removed.
    if (!std::filesystem::exists(std::filesystem::symlink_status(m_fileURL, error)))
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        std::filesystem::remove_all(m_fileURL, error);
    // On failure the card stays open with its file actions still available.
    if (error) {
        platform::consoleLine("Failed to delete file: " + error.message());
        return;
    }
    closeWindow();
}

void PreviewView::copyToClipboard()
{
    // The clipboard takes ownership of the data. It holds the file's URL rather than its contents,
    // so the file must still exist when something is pasted.
    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(QString::fromStdString(m_fileURL.string())) });
    QApplication::clipboard()->setMimeData(data);
    closeWindow();
}

void PreviewView::showSharingPicker()
{
    // m_window is set at the first show; before that the picker doesn't open.
    if (!m_window)
        return;
    m_isSharing = true;
    // After a choice the card closes in a later event-loop turn, once this callback has returned.
    // After a dismissal the timer starts even if the pointer is on the card; that timeout is then
    // ignored, and leaving the card starts a new one.
    m_sharingDelegate.onDidChooseService = [this](std::optional<SharingService> service) {
        m_isSharing = false;
        if (service)
            QMetaObject::invokeMethod(this, &PreviewView::closeWindow, Qt::QueuedConnection);
        else
            scheduleAutoClose();
    };
    SharingServicePicker::show(
        m_fileURL, this, mapToGlobal(QPoint(0, height())), m_sharingDelegate);
}

void PreviewView::openTrimmer()
{
    // Without a trimmer the action merely closes the card.
    if (m_trimmer)
        m_trimmer->openTrimmer(m_fileURL);
    closeWindow();
}

void PreviewView::closeWindow()
{
    cancelAutoClose();
    animateOpacity(0.0, kFadeOutMs, true);
    // The close waits as long as the fade lasts. The lambda holds a copy of the QPointer, which
    // reads null if the window was destroyed meanwhile, and the call is dropped if the card itself
    // is gone.
    QTimer::singleShot(kFadeOutMs, this, [window = m_window] {
        // A card not yet in its window only fades out.
        if (window)
            window->close();
    });
}

// MARK: timer, hover, fade

void PreviewView::scheduleAutoClose()
{
    cancelAutoClose();
    m_autoCloseTimer.start();
}

void PreviewView::cancelAutoClose()
{
    m_autoCloseTimer.stop();
}

// Leaving starts the full interval again, not the remainder of the one that entering stopped.
void PreviewView::setHovered(bool hovered)
{
    m_isHovered = hovered;
    m_closeButton->setVisible(hovered);
    if (hovered)
        cancelAutoClose();
    else
        scheduleAutoClose();
}

void PreviewView::setHoveredPlay(bool hovered)
{
    m_isHoveredPlay = hovered;
    m_playButton->setVisible(hovered);
}

// Starts from the current opacity, so a fade that interrupts another doesn't jump. Closing 150 ms
// into the 300 ms fade-in finds the cubic curve at 0.5³ = 0.125 and fades from there to 0.
void PreviewView::animateOpacity(double to, int durationMs, bool easeIn)
{
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(to);
    m_fade->setDuration(durationMs);
    m_fade->setEasingCurve(easeIn ? QEasingCurve::InCubic : QEasingCurve::OutCubic);
    m_fade->start();
}

void PreviewView::setOpacity(double opacity)
{
    m_opacity = opacity;
    m_opacityEffect->setOpacity(opacity);
}

void PreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A card hidden and shown again keeps its window and repeats neither the fade nor the timer
    // start.
    if (m_appeared)
        return;
    m_appeared = true;
    m_window = window();
    animateOpacity(1.0, kFadeInMs, true);
    scheduleAutoClose();
}

void PreviewView::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void PreviewView::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

// Watches without consuming: the base class's result is returned, so the picture area still
// handles its own events. Moving onto the play button, a child of the area, sends the area no
// Leave, so the button doesn't vanish under the pointer.
bool PreviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pictureArea) {
        if (event->type() == QEvent::Enter)
            setHoveredPlay(true);
        else if (event->type() == QEvent::Leave)
            setHoveredPlay(false);
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once, so the menu can't be owned by this scope; it is released here and
    // deletes itself on closing.
    QMenu* menu = contextMenuItems().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_pictureArea->setGeometry(
        rect().adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin));
    // In a 300 by 200 card the area is 284 by 184, which puts the 50-pixel button at (117, 67)
    // within it.
    m_playButton->move((m_pictureArea->width() - m_playButton->width()) / 2,
        (m_pictureArea->height() - m_playButton->height()) / 2);
}

// Fits the thumbnail into the area inside the margins, keeping its proportions and enlarging a
// small one. In a 300 by 200 card, a 300 by 150 image becomes 284 by 142 and sits at x 8, y 8 +
// (184 - 142) / 2 = 29. A null image yields the whole area.
QRect PreviewView::pictureRect() const
{
    const QRect area
        = rect().adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
    if (m_thumbnail.isNull() || area.isEmpty())
        return area;
    QSize fitted = m_thumbnail.size().scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - fitted.width()) / 2,
        area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

void PreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The panel: a thick, nearly opaque plate in the window colour, always drawn as active.
    QColor plate = palette().color(QPalette::Active, QPalette::Window);
    plate.setAlphaF(0.97f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, plate);
    if (m_thumbnail.isNull())
        return;
    const QRect picture = pictureRect();
    // A faint shadow, painted first so that the picture covers most of it: one pixel stays visible
    // at each side and three below.
    painter.fillRect(picture.translated(0, 2).adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 40));
    painter.drawImage(picture, m_thumbnail);
}

} // namespace qv::ui
