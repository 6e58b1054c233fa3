/*
 * Lays out the studio editor for one package and keeps it in step with its StudioEditorViewModel.
 * The constructor builds the widgets and connects to the model; the first show then queues
 * loadPackage(), which hands the movie to the model or sets an error message. From there the
 * model's signals drive refresh(), which passes the player to the video surface and picks the page
 * to show. closeEditor() cleans up the model at once and closes the window after a delay, while
 * windowClosed() does the cleanup alone.
 */
#include "ui/studio/StudioEditorView.h"

#include "platform/core/Console.h"
#include "platform/core/FileSystem.h"
#include "platform/playback/PlayerView.h"
#include "ui/studio/BusyIndicator.h"
#include "ui/studio/StudioControlsBar.h"
#include "ui/studio/StudioEditorViewModel.h"
#include "ui/studio/StudioExportPanel.h"
#include "ui/studio/TimelineView.h"
#include "ui/style/AlertReasonWidth.h"
#include "ui/style/PlayerVideoWidget.h"
#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qv::ui {

using platform::consoleLine;

namespace {

// White because these labels sit on the black player area, where the palette's usual text colour
// could be unreadable.
QLabel* whiteLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A black area whose content sits in its centre.
class BlackArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

} // namespace

StudioEditorView::StudioEditorView(std::filesystem::path packageURL, QWidget* parent)
    : QWidget(parent)
    , m_packageURL(std::move(packageURL))
    , m_model(new StudioEditorViewModel(this))
    , m_playerView(new platform::PlayerView(this))
{
    setObjectName(QStringLiteral("studioEditorView"));
    setMinimumSize(800, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The style's own margin, used on all four sides of the header and the controls so that both
    // follow the desktop's look.
    const int padding = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);

    // Header: the package's name and the close button.
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(padding, padding, padding, padding);
    auto* title = new QLabel(QString::fromStdString(m_packageURL.filename().string()), header);
    title->setObjectName(QStringLiteral("titleLabel"));
    // Plain text, so a package name that holds markup is shown as written.
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    m_closeButton = new QToolButton(header);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(
        Symbol::pixmap(QStringLiteral("xmark.circle.fill"), 18, SystemColors::gray(palette())));
    m_closeButton->setIconSize(QSize(18, 18));
    connect(m_closeButton, &QToolButton::clicked, this, &StudioEditorView::closeEditor);
    // Only while this window is the active one, so it closes nothing else.
    auto* closeShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    closeShortcut->setContext(Qt::WindowShortcut);
    connect(closeShortcut, &QShortcut::activated, this, &StudioEditorView::closeEditor);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(m_closeButton);
    column->addWidget(header);
    column->addWidget(divider(this));

    // Player area, first case that holds: loading, the movie, an error, nothing.
    auto* area = new BlackArea(this);
    area->setObjectName(QStringLiteral("playerArea"));
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_playerArea = new QStackedLayout(area);
    m_loading = new QWidget(area);
    m_loading->setObjectName(QStringLiteral("loadingView"));
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new BusyIndicator(20, Qt::white, m_loading), 0, Qt::AlignHCenter);
    loadingColumn->addWidget(whiteLabel(QStringLiteral("Loading video..."), m_loading));
    loadingColumn->addStretch(1);
    m_video = new PlayerVideoWidget(*m_playerView, area);
    m_video->setObjectName(QStringLiteral("videoSurface"));
    m_error = new QWidget(area);
    m_error->setObjectName(QStringLiteral("errorView"));
    auto* errorColumn = new QVBoxLayout(m_error);
    errorColumn->setSpacing(12);
    errorColumn->addStretch(1);
    auto* triangle = new QLabel(m_error);
    triangle->setPixmap(Symbol::pixmap(
        QStringLiteral("exclamationmark.triangle"), 48, QColor::fromRgbF(1.0f, 0.23f, 0.19f)));
    errorColumn->addWidget(triangle, 0, Qt::AlignHCenter);
    m_errorText = whiteLabel(QString(), m_error);
    m_errorText->setObjectName(QStringLiteral("errorLabel"));
    m_errorText->setTextFormat(Qt::PlainText);
    errorColumn->addWidget(m_errorText);
    errorColumn->addStretch(1);
    m_empty = whiteLabel(QStringLiteral("No video loaded"), area);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    // refresh() chooses pages by widget, not by index, so their order here carries no meaning; a
    // new page has to be added here before refresh() can select it.
    for (QWidget* page : { m_loading, m_video, m_error, m_empty })
        m_playerArea->addWidget(page);
    column->addWidget(area, 1);

    // The segment bar, while the duration is known.
    m_timelineRow = new QWidget(this);
    auto* timelineMargins = new QVBoxLayout(m_timelineRow);
    timelineMargins->setContentsMargins(padding, 8, padding, 0);
    // The timeline and the controls bar are not connected to each other here; both are given this
    // same model.
    timelineMargins->addWidget(new TimelineView(*m_model, m_timelineRow));
    column->addWidget(m_timelineRow);

    auto* rule = new QWidget(this);
    auto* ruleMargins = new QVBoxLayout(rule);
    ruleMargins->setContentsMargins(0, 8, 0, 0);
    ruleMargins->addWidget(divider(rule));
    column->addWidget(rule);

    auto* controls = new QWidget(this);
    controls->setAutoFillBackground(true);
    controls->setBackgroundRole(QPalette::Window);
    auto* controlsMargins = new QVBoxLayout(controls);
    controlsMargins->setContentsMargins(padding, padding, padding, padding);
    controlsMargins->addWidget(new StudioControlsBar(*m_model, controls));
    column->addWidget(controls);

    // Below the controls, sharing the height with the player area while it shows.
    m_exportPanel = new StudioExportPanel(this);
    column->addWidget(m_exportPanel, 1);

    // These match the values refresh() reads. The current time is not among them, so the steps of
    // playback do not run refresh().
    for (auto signal : { &StudioEditorViewModel::isLoadingChanged,
             &StudioEditorViewModel::playerChanged, &StudioEditorViewModel::errorMessageChanged,
             &StudioEditorViewModel::durationChanged, &StudioEditorViewModel::isExportingChanged })
        connect(m_model, signal, this, &StudioEditorView::refresh);
    connect(
        m_model, &StudioEditorViewModel::exportFailed, this, &StudioEditorView::showExportFailed);
    refresh();
}

StudioEditorView::~StudioEditorView()
{
    // Takes the player off the view while the view still exists: child objects are deleted after
    // this body, in the base class's destructor.
    m_playerView->setPlayer(nullptr);
}

void StudioEditorView::refresh()
{
    // The view gets the player, or none, before a page is picked, so the movie page comes up with
    // its player in place.
    m_playerView->setPlayer(m_model->player());
    // The order decides when several hold: loading covers a player still present, and an error
    // message shows only without a player, so an error that arrives while a movie is open leaves
    // the movie on screen.
    if (m_model->isLoading())
        m_playerArea->setCurrentWidget(m_loading);
    else if (m_model->player())
        m_playerArea->setCurrentWidget(m_video);
    else if (m_model->errorMessage()) {
        m_errorText->setText(QString::fromStdString(*m_model->errorMessage()));
        m_playerArea->setCurrentWidget(m_error);
    } else
        m_playerArea->setCurrentWidget(m_empty);
    // Not for a duration of zero, a negative one or no number.
    m_timelineRow->setVisible(m_model->duration() > 0);
    m_exportPanel->setVisible(m_model->isExporting());
}

void StudioEditorView::showExportFailed(const QString& reason)
{
    // A new failure replaces an alert still open, so alerts do not pile up on the window.
    if (m_exportAlert)
        m_exportAlert->close();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"),
        QStringLiteral("Export Failed"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("exportFailedAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(reason);
    auto* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // A file's path on one line, as far as this window's width allows.
    alertReasonWidth::fit(*box, *this);
    // Enter and Escape both lead to OK, the only button.
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    m_exportAlert = box;
    // open() returns at once, so the model's signal is not held up while the user reads.
    box->open();
}

void StudioEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes each time the widget is shown again after being hidden; the flag keeps
    // the package from being loaded anew and the user's place from being lost.
    if (m_appeared)
        return;
    m_appeared = true;
    QPointer<StudioEditorView> self(this);
    // A zero timer runs from the event loop, so loading starts after this show event has been
    // handled, and not at all if the view is gone by then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadPackage();
    });
}

void StudioEditorView::loadPackage()
{
    // Only the package's own screen movie: a link leading out of the package counts as missing.
    const auto movie = platform::containedPath(m_packageURL, m_packageURL / ".screen.mov");
    if (!movie) {
        // refresh() shows this on the error page once the model signals the change.
        m_model->setErrorMessage("Video file not found");
        return;
    }
    m_model->loadVideo(*movie);
}

void StudioEditorView::closeEditor()
{
    // Disabling the button stops clicks alone. Ctrl+W can still arrive during the delay, and this
    // flag is what turns it away.
    if (m_isClosing)
        return;
    m_isClosing = true;
    m_closeButton->setEnabled(false);
    consoleLine("🚪 Closing editor...");
    cleanup();
    // This view's own window, whichever window is active by then.
    QPointer<QWidget> window(this->window());
    // The window may be closed and deleted during the delay: the QPointer is null then, and `this`
    // as context cancels the call if the view goes first.
    QTimer::singleShot(kCloseDelayMs, this, [window] {
        if (window)
            window->close();
    });
}

// Does not look at m_isClosing, so after closeEditor() the cleanup can run a second time, and the
// model's destroy() has to bear being called twice.
void StudioEditorView::windowClosed()
{
    cleanup();
}

void StudioEditorView::cleanup()
{
    consoleLine("🧹 Cleanup called");
    // A method of the model, not a delete: the object remains, and refresh() can still read it
    // until the view itself goes.
    m_model->destroy();
}

} // namespace qv::ui
