#include "ui/pickers/ResizePanelView.h"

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

QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

ResizePanelView::ResizePanelView(
    platform::ShareableDisplay display, int resolution, double scaleFactor, QWidget* parent)
    : QDialog(parent)
    , m_display(std::move(display))
    , m_resolution(resolution)
    , m_scaleFactor(scaleFactor)
{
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
    m_width = new QLineEdit(QString::number(storedSize("areaWidth", 600)), this);
    m_width->setObjectName(QStringLiteral("widthField"));
    m_width->setAccessibleName(QStringLiteral("Width"));
    m_height = new QLineEdit(QString::number(storedSize("areaHeight", 450)), this);
    m_height->setObjectName(QStringLiteral("heightField"));
    m_height->setAccessibleName(QStringLiteral("Height"));
    for (auto* field : { m_width, m_height })
        field->setFixedWidth(70);
    sizeRow->addWidget(secondary(QStringLiteral("Size:"), this));
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(secondary(QStringLiteral("×"), this));
    sizeRow->addWidget(m_height);
    layout->addLayout(sizeRow);

    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(secondary(QStringLiteral("Output:"), this));
    m_output = new QLabel(this);
    m_output->setObjectName(QStringLiteral("outputLabel"));
    outputRow->addWidget(m_output);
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

int ResizePanelView::areaWidth() const
{
    return storedSize("areaWidth", 600);
}

int ResizePanelView::areaHeight() const
{
    return storedSize("areaHeight", 450);
}

QString ResizePanelView::outputText(
    int64_t width, int64_t height, int resolution, double scaleFactor)
{
    // Sizes are already limited to the display, and the product is taken in 64 bits.
    const int64_t scale = resolution == 2 && std::isfinite(scaleFactor) && scaleFactor >= 1
        ? static_cast<int64_t>(std::min(scaleFactor, 16.0))
        : 1;
    return QStringLiteral("%1 × %2").arg(width * scale).arg(height * scale);
}

QString ResizePanelView::outputText() const
{
    return outputText(areaWidth(), areaHeight(), m_resolution, m_scaleFactor);
}

void ResizePanelView::commitWidth()
{
    commit(m_width, "areaWidth", m_display.width());
}

void ResizePanelView::commitHeight()
{
    commit(m_height, "areaHeight", m_display.height());
}

void ResizePanelView::commit(QLineEdit* field, const char* key, int limit)
{
    bool ok = false;
    const qlonglong typed = field->text().trimmed().toLongLong(&ok);
    const int current
        = storedSize(key, QLatin1String(key) == QLatin1String("areaWidth") ? 600 : 450);
    if (!ok) {
        field->setText(QString::number(current)); // text that is no number changes nothing
        return;
    }
    const int value = static_cast<int>(std::clamp<qlonglong>(typed, 1, std::max(1, limit)));
    field->setText(QString::number(value));
    if (value == current)
        return;
    platform::SettingsStore::shared().setValue(QLatin1String(key), value);
    updateOverlaySize();
    m_output->setText(outputText());
}

void ResizePanelView::updateOverlaySize()
{
    auto& storage = AreaSelectionStorage::shared();
    const auto& area = storage.selectedArea();
    if (!area)
        return;
    const double width = areaWidth(), height = areaHeight();
    // X11 can't capture beyond the display: keep the origin unless the size would cross an edge.
    const double x = std::clamp(area->x, 0.0, std::max(0.0, m_display.frame.width - width));
    const double y = std::clamp(area->y, 0.0, std::max(0.0, m_display.frame.height - height));
    storage.setSelectedArea(platform::Rect(x, y, width, height));
}

void ResizePanelView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_width->setFocus();
    m_width->selectAll();
}

void ResizePanelView::done(int result)
{
    // The keyboard goes back to the window beneath while the sheet is still on screen: when a
    // focused window goes, a window manager gives the focus to a window of its own choosing, and
    // a window it does not manage (the area control panel) is never its choice.
    if (QWidget* beneath = parentWidget(); beneath && isVisible() && beneath->isVisible())
        beneath->activateWindow();
    QDialog::done(result);
}

} // namespace qv::ui
