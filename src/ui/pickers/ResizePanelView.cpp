#include "ui/pickers/ResizePanelView.h"

#include "model/AreaPictureSide.h"
#include "platform/desktop/SettingsStore.h"
#include "services/AreaSelectionStorage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv::ui {
namespace {

int storedSize(const char* key, int fallback)
{
    return platform::SettingsStore::shared().intValue(QLatin1String(key), fallback);
}

// A side of the area on screen as the sheet shows it: a whole number of pixels, at least 1.
int wholeSide(double side)
{
    return std::isfinite(side) ? static_cast<int>(std::lround(std::clamp(side, 1.0, 1e9))) : 1;
}

QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

ResizePanelView::ResizePanelView(
    platform::ShareableDisplay display, int resolution, QWidget* parent)
    : QDialog(parent)
    , m_display(std::move(display))
    , m_resolution(resolution)
    , m_areaWidth(storedSize("areaWidth", 600))
    , m_areaHeight(storedSize("areaHeight", 450))
{
    // The settings hold the size last typed, which a selection drawn since has replaced: what
    // the sheet shows and starts from is the area on screen.
    if (const auto& area = AreaSelectionStorage::shared().selectedArea()) {
        m_areaWidth = wholeSide(area->width);
        m_areaHeight = wholeSide(area->height);
    }
    setObjectName(QStringLiteral("resizeSheet"));
    setWindowTitle(QStringLiteral("Resize Area"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* heading = new QLabel(QStringLiteral("Resize Area"), this);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    layout->addWidget(heading, 0, Qt::AlignHCenter);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    m_width = new QLineEdit(QString::number(m_areaWidth), this);
    m_width->setObjectName(QStringLiteral("widthField"));
    m_width->setAccessibleName(QStringLiteral("Width"));
    m_height = new QLineEdit(QString::number(m_areaHeight), this);
    m_height->setObjectName(QStringLiteral("heightField"));
    m_height->setAccessibleName(QStringLiteral("Height"));
    for (auto* field : { m_width, m_height })
        field->setFixedWidth(70);
    sizeRow->addWidget(secondary(QStringLiteral("Size:"), this));
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(secondary(QStringLiteral("×"), this));
    sizeRow->addWidget(m_height);
    sizeRow->addWidget(secondary(QStringLiteral("px"), this));
    layout->addLayout(sizeRow);

    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(secondary(QStringLiteral("Output:"), this));
    m_output = new QLabel(this);
    m_output->setObjectName(QStringLiteral("outputLabel"));
    outputRow->addWidget(m_output);
    outputRow->addWidget(secondary(QStringLiteral("px"), this));
    layout->addLayout(outputRow);

    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignHCenter);

    connect(m_width, &QLineEdit::editingFinished, this, &ResizePanelView::commitWidth);
    connect(m_height, &QLineEdit::editingFinished, this, &ResizePanelView::commitHeight);
    m_output->setText(outputText());
}

QString ResizePanelView::outputText(
    int64_t width, int64_t height, int resolution, double pixelsPerPoint)
{
    const ResolutionMode mode
        = resolutionModeFromRawValue(resolution).value_or(ResolutionMode::low);
    const double scale = std::isfinite(pixelsPerPoint) && pixelsPerPoint >= 1 ? pixelsPerPoint : 1;
    return QStringLiteral("%1 × %2")
        .arg(areaPictureSide(static_cast<double>(width), mode, scale))
        .arg(areaPictureSide(static_cast<double>(height), mode, scale));
}

QString ResizePanelView::outputText() const
{
    return outputText(areaWidth(), areaHeight(), m_resolution, m_display.pointPixelScale);
}

void ResizePanelView::commitWidth()
{
    commit(m_width, "areaWidth", m_display.width(), m_areaWidth);
}

void ResizePanelView::commitHeight()
{
    commit(m_height, "areaHeight", m_display.height(), m_areaHeight);
}

void ResizePanelView::commit(QLineEdit* field, const char* key, int limit, int& size)
{
    bool ok = false;
    const qlonglong typed = field->text().trimmed().toLongLong(&ok);
    if (!ok) {
        field->setText(QString::number(size)); // text that is no number changes nothing
        return;
    }
    size = static_cast<int>(std::clamp<qlonglong>(typed, 1, std::max(1, limit)));
    field->setText(QString::number(size));
    // Compared with what the setting and the area hold, not with what the field showed: a size
    // confirmed always applies, and one they already hold writes nothing.
    auto& settings = platform::SettingsStore::shared();
    if (!settings.contains(QLatin1String(key)) || settings.intValue(QLatin1String(key)) != size)
        settings.setValue(QLatin1String(key), size);
    updateOverlaySize();
    m_output->setText(outputText());
}

void ResizePanelView::updateOverlaySize()
{
    auto& storage = AreaSelectionStorage::shared();
    const auto& area = storage.selectedArea();
    if (!area)
        return;
    const double width = m_areaWidth, height = m_areaHeight;
    // X11 can't capture beyond the display: keep the origin unless the size would cross an edge.
    const double x = std::clamp(area->x, 0.0, std::max(0.0, m_display.frame.width - width));
    const double y = std::clamp(area->y, 0.0, std::max(0.0, m_display.frame.height - height));
    storage.setSelectedArea(platform::Rect(x, y, width, height)); // announced only if it differs
}

void ResizePanelView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_width->setFocus();
    m_width->selectAll();
}

void ResizePanelView::done(int result)
{
    // Done confirms both sides as they stand: a field that never had the keyboard has sent no
    // editingFinished, and its side would otherwise never be stored.
    if (result == QDialog::Accepted) {
        commitWidth();
        commitHeight();
    }
    // The keyboard goes back to the window beneath while the sheet is still on screen: when a
    // focused window goes, a window manager gives the focus to a window of its own choosing, and
    // a window it does not manage (the area control panel) is never its choice.
    if (QWidget* beneath = parentWidget(); beneath && isVisible() && beneath->isVisible())
        beneath->activateWindow();
    QDialog::done(result);
}

} // namespace qv::ui
