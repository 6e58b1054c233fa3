/*
 * Builds a column of row widgets from the discovered cameras; the rows hold no state of their own
 * and paint from the popover's selected name and hover index. Each show discovers the cameras
 * again, clears the hover and rebuilds the rows. A click goes through pick(), which changes the
 * selection, tells the owner, repaints and asks for the close. The selection is kept by name, so
 * it outlives a rebuild.
 */
#include "ui/overlays/CameraSelectionPopover.h"

#include "capture/CameraCaptureEngine.h"
#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

constexpr int kCircle = 26;
constexpr int kIconPoints = 12;
constexpr int kLeading = 9;
constexpr int kTextPadding = 8;
constexpr int kTrailing = 10;

QColor primaryLabel(const QWidget& w, double opacity)
{
    return SystemColors::primary(w.palette(), opacity);
}

// Icon circle and text, drawn alike for the camera rows and the empty row.
void paintRow(QPainter& p, const QWidget& w, const QString& symbol, const QString& text,
    bool picked, bool hovered, bool centred)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(primaryLabel(w, hovered ? 0.2 : 0.0));
    p.drawRoundedRect(QRectF(w.rect()), 5, 5);
    const QFontMetrics metrics(w.font());
    // The same sum as CameraRow::sizeHint: a text 100 wide gives 9 + 26 + 8 + 100 + 10 = 153.
    const int content = kLeading + kCircle + 8 + metrics.horizontalAdvance(text) + kTrailing;
    // Content of 153 in a row 200 wide starts at 23; content wider than the row starts at 0, so
    // the icon stays in view.
    const int x0 = centred ? std::max(0, (w.width() - content) / 2) : 0;
    const QRect circle(x0 + kLeading, (w.height() - kCircle) / 2, kCircle, kCircle);
    p.setBrush(picked ? SystemColors::blue(w.palette()) : primaryLabel(w, 0.2));
    p.drawEllipse(circle);
    const QPixmap icon
        = Symbol::pixmap(symbol, kIconPoints, picked ? QColor(Qt::white) : primaryLabel(w, 1.0));
    // Without an icon the row still shows its circle and text.
    if (!icon.isNull())
        p.drawPixmap(circle.center() - QPoint(kIconPoints / 2, kIconPoints / 2), icon);
    p.setPen(primaryLabel(w, 1.0));
    p.drawText(QRect(circle.right() + 8, 0, w.width(), w.height()),
        Qt::AlignVCenter | Qt::AlignLeft, text);
}

// One camera's button. Its index refers to the popover's current list, so it holds only until the
// next rebuild replaces the row.
class CameraRow : public QAbstractButton {
public:
    CameraRow(CameraSelectionPopover& popover, int index, QString name)
        : QAbstractButton(&popover)
        , m_popover(popover)
        , m_index(index)
    {
        setText(name);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setMinimumHeight(kCircle + 2 * kTextPadding);
    }
    QSize sizeHint() const override
    {
        return { kLeading + kCircle + 8 + fontMetrics().horizontalAdvance(text()) + kTrailing,
            kCircle + 2 * kTextPadding };
    }

protected:
    // Hover lives in the popover, so entering one row also repaints the row left behind.
    void enterEvent(QEnterEvent*) override { m_popover.setHoverIndex(m_index); }
    void leaveEvent(QEvent*) override { m_popover.setHoverIndex(-1); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintRow(p, *this, "video.fill", text(), m_popover.selectedCamera() == text().toStdString(),
            m_popover.hoverIndex() == m_index, false);
    }

private:
    CameraSelectionPopover& m_popover;
    int m_index;
};

class EmptyRow : public QWidget {
public:
    explicit EmptyRow(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName("No Cameras Found");
        setMinimumHeight(kCircle + 2 * kTextPadding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintRow(p, *this, "video.slash.fill", tr("No Cameras Found"), false, false, true);
    }
};

} // namespace

CameraSelectionPopover::CameraSelectionPopover(
    CameraSelected onCameraSelected, std::function<void()> closePopover, QWidget* parent)
    : QWidget(parent)
    , m_onCameraSelected(std::move(onCameraSelected))
    , m_closePopover(std::move(closePopover))
    , m_list(new QVBoxLayout(this))
{
    m_list->setContentsMargins(5, 5, 5, 5);
    m_list->setSpacing(0);
    setMinimumWidth(200);
    // No cameras have been read yet, so this shows the empty row until the first show.
    rebuild();
}

QList<QWidget*> CameraSelectionPopover::rows() const
{
    QList<QWidget*> result;
    // Goes by the layout, not the child widgets: rows that a rebuild has taken out but Qt has not
    // yet deleted are left out.
    for (int i = 0; i < m_list->count(); ++i)
        if (auto* w = m_list->itemAt(i)->widget())
            result.push_back(w);
    return result;
}

void CameraSelectionPopover::showEvent(QShowEvent*)
{
    // Read once each time the list comes on screen.
    m_cameras = CameraCaptureEngine::discoverCameras();
    // The old index could point at a different camera in the new list.
    m_hoverIndex = -1;
    rebuild();
}

void CameraSelectionPopover::rebuild()
{
    // takeAt gives up ownership of the layout item, so it is deleted here. The widget goes later,
    // from the event loop, as one of its own events may still be running.
    while (auto* item = m_list->takeAt(0)) {
        if (auto* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_cameras.empty()) {
        m_list->addWidget(new EmptyRow(this));
        return;
    }
    for (int i = 0; i < static_cast<int>(m_cameras.size()); ++i) {
        auto* row = new CameraRow(*this, i, QString::fromStdString(m_cameras[i].localizedName));
        // The index is captured by value, since the loop variable is gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, i] { pick(i); });
        m_list->addWidget(row);
    }
}

void CameraSelectionPopover::setHoverIndex(int index)
{
    m_hoverIndex = index;
    for (auto* row : rows())
        row->update();
}

void CameraSelectionPopover::pick(int index)
{
    // An index outside the list changes nothing, calls nobody and leaves the popover open.
    if (index < 0 || index >= static_cast<int>(m_cameras.size()))
        return;
    // A copy, so the camera stays valid if the callback causes m_cameras to be read again.
    const platform::CaptureDevice camera = m_cameras[static_cast<size_t>(index)];
    if (m_selectedCamera == camera.localizedName) {
        // The selection changes before the callback runs, so an owner that asks selectedCamera()
        // there gets the new state.
        m_selectedCamera.clear();
        if (m_onCameraSelected)
            m_onCameraSelected(std::nullopt);
    } else {
        m_selectedCamera = camera.localizedName;
        if (m_onCameraSelected)
            m_onCameraSelected(camera);
    }
    for (auto* row : rows())
        row->update();
    if (m_closePopover)
        m_closePopover();
}

} // namespace qv::ui
