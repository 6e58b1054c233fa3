/*
 * Lays out two icon buttons and a time label on a painted plate, and passes clicks and pointer
 * hover to the callbacks given at construction. Any of these callbacks may be empty. A click
 * changes nothing shown here: the caller answers it by calling setPaused, which swaps the icon and
 * both help texts together, and keeps the time current through setDuration.
 */
#include "ui/panel/RecordingControlsView.h"

#include "platform/core/Console.h"
#include "ui/panel/PanelSymbolStackButton.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qv::ui {

namespace {

// The platform's purple.
QColor purple()
{
    return QColor::fromRgbF(0.69f, 0.32f, 0.87f);
}

// The icon shows what the next click asks for, not the present state: paused = true gives the play
// symbol, false the pause symbol.
std::vector<PanelSymbolStackButton::Layer> pauseResumeLayers(bool paused)
{
    return { { paused ? QStringLiteral("play.circle.fill") : QStringLiteral("pause.circle.fill"),
        16, Qt::white } };
}

} // namespace

RecordingControlsView::RecordingControlsView(const QString& duration, bool isPaused,
    std::function<void()> onStop, std::function<void()> onPauseResume,
    std::function<void(bool)> hideOverlays, QWidget* parent)
    : QWidget(parent)
    , m_onStop(std::move(onStop))
    , m_onPauseResume(std::move(onPauseResume))
    , m_hideOverlays(std::move(hideOverlays))
{
    setObjectName(QStringLiteral("recordingControls"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);

    m_stop = new PanelSymbolStackButton({ { QStringLiteral("circle.fill"), 10, Qt::red },
                                            { QStringLiteral("stop.circle.fill"), 16, Qt::white } },
        this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setToolTip(tr("Stop Recording"));
    m_stop->setAccessibleName(tr("Stop Recording"));
    m_pauseResume = new PanelSymbolStackButton(pauseResumeLayers(isPaused), this);
    m_pauseResume->setObjectName(QStringLiteral("pauseResumeButton"));

    m_time = new QLabel(duration, this);
    m_time->setObjectName(QStringLiteral("timeText"));
    // Plain text keeps the label from reading a caller's string as markup.
    m_time->setTextFormat(Qt::PlainText);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(15);
    m_time->setFont(font);
    m_time->setAlignment(Qt::AlignCenter);
    // With the fixed-pitch font, this minimum keeps the row from shifting as digits change; a
    // longer text may still widen it.
    m_time->setMinimumWidth(kTimeMinimumWidth);
    QPalette palette = m_time->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_time->setPalette(palette);

    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        platform::consoleLine("🔴 Stop button tapped in view");
        if (m_onStop)
            m_onStop();
    });
    connect(m_pauseResume, &QAbstractButton::clicked, this, [this] {
        platform::consoleLine("⏸️ Pause/Resume button tapped in view");
        if (m_onPauseResume)
            m_onPauseResume();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    // This stretch and the one after the label share the spare width, which keeps the group
    // centred.
    row->addStretch();
    row->addWidget(m_stop, 0, Qt::AlignVCenter);
    row->addWidget(m_pauseResume, 0, Qt::AlignVCenter);
    row->addWidget(m_time, 0, Qt::AlignVCenter);
    row->addStretch();

    // Gives the pause button its tool tip and accessible name, which the constructor has not set
    // until here; the button must already exist.
    setPaused(isPaused);
}

QAbstractButton* RecordingControlsView::stopButton() const
{
    return m_stop;
}

QAbstractButton* RecordingControlsView::pauseResumeButton() const
{
    return m_pauseResume;
}

void RecordingControlsView::setDuration(const QString& duration)
{
    m_time->setText(duration);
}

void RecordingControlsView::setPaused(bool paused)
{
    m_isPaused = paused;
    m_pauseResume->setLayers(pauseResumeLayers(paused));
    const QString help = paused ? tr("Resume Recording") : tr("Pause Recording");
    m_pauseResume->setToolTip(help);
    m_pauseResume->setAccessibleName(help);
}

void RecordingControlsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a pen the plate fills the whole rectangle and has no outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(purple());
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

void RecordingControlsView::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void RecordingControlsView::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void RecordingControlsView::setHovering(bool hovering)
{
    // Stored before the hook runs, so a hook that asks isHovering() gets the new value.
    m_isHovering = hovering;
    if (m_hideOverlays)
        m_hideOverlays(hovering);
}

} // namespace qv::ui
