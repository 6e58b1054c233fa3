/*
 * Edits a bound integer through a text field and a pair of arrows. Both routes end in write(),
 * which sets the binding and then has valueChanged() pull it back into range and update the field.
 * A change to a bound key made elsewhere reaches valueChanged() through the store, so it is
 * clamped and written back too. The constructor only calls refresh(), so an out-of-range value is
 * at first shown as it is.
 */
#include "ui/settings/SSteper.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/settings/SInfoButton.h"
#include "ui/settings/SItem.h"
#include "ui/settings/StepperArrows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <limits>

namespace qv::ui {
namespace {

// A frameless line edit with a thin rounded border, so it fits the 16-point row.
class NumberField : public QLineEdit {
public:
    explicit NumberField(QWidget* parent)
        : QLineEdit(parent)
    {
        setFrame(false);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextMargins(2, 0, 3, 0);
        setFixedHeight(SItem::kRowHeight);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before the base class paints, since a widget can
            // have only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor edge = palette().color(QPalette::WindowText);
            edge.setAlphaF(hasFocus() ? 0.0f : 0.25f);
            painter.setPen(
                hasFocus() ? QPen(palette().color(QPalette::Highlight), 1.5) : QPen(edge, 1));
            painter.setBrush(palette().color(QPalette::Base));
            // The inset of 0.75 is half the 1.5 focus pen, which keeps the whole stroke inside the
            // widget.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        }
        QLineEdit::paintEvent(event);
    }
};

// Tests the room left before adding, because signed overflow is undefined: two below the maximum
// plus a step of 5 gives the maximum.
int64_t saturatedAdd(int64_t value, int step)
{
    if (step > 0 && value > std::numeric_limits<int64_t>::max() - step)
        return std::numeric_limits<int64_t>::max();
    if (step < 0 && value < std::numeric_limits<int64_t>::min() - step)
        return std::numeric_limits<int64_t>::min();
    return value + step;
}

} // namespace

SSteper::SSteper(const QString& title, Binding<int64_t> value, int64_t min, int64_t max, int width,
    std::optional<QString> tips, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_min(min)
    , m_max(max)
{
    setFixedHeight(SItem::kRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new QLabel(title, this));
    layout->addStretch(1);
    if (tips) {
        m_info = new SInfoButton(*tips, this);
        layout->addWidget(m_info);
        layout->addSpacing(4);
    }
    m_field = new NumberField(this);
    m_field->setAccessibleName(title);
    m_field->setFixedWidth(width);
    layout->addWidget(m_field);
    layout->addSpacing(2);
    m_stepper = new StepperArrows(this);
    layout->addWidget(m_stepper);
    refresh();

    // Steps from the bound value, so typed text that is not yet committed does not count.
    m_stepper->onStep = [this](int step) { write(saturatedAdd(m_value.get(), step)); };
    connect(m_field, &QLineEdit::editingFinished, this, &SSteper::commitText);
    for (const QString& key : m_value.keys)
        platform::SettingsStore::shared().observe(
            key, this, [this](const QVariant&) { valueChanged(); });
}

void SSteper::refresh()
{
    const QString text = QString::number(m_value.get());
    // Setting equal text again would still move the caret and drop the selection.
    if (m_field->text() != text)
        m_field->setText(text);
}

void SSteper::write(int64_t value)
{
    m_value.set(value);
    // Also when the write changed nothing (a step that saturated at the integer's end): the
    // bounds hold after every edit.
    valueChanged();
}

// With a range of 0 to 99, 120 becomes 99 and -1 becomes 0. A value in range is not written again,
// so a notification caused by the clamping ends here. Relies on m_min not being above m_max.
void SSteper::valueChanged()
{
    const int64_t v = m_value.get();
    if (m_max < v)
        m_value.set(m_max);
    if (v < m_min)
        m_value.set(m_min);
    refresh();
}

// Runs on Return and when the field loses focus. Spaces around the number are ignored; empty text
// or a number too large for 64 bits fails to parse and writes nothing.
void SSteper::commitText()
{
    bool ok = false;
    const qlonglong typed = m_field->text().trimmed().toLongLong(&ok);
    if (ok)
        write(typed);
    refresh(); // text that is no number goes back to the value
}

} // namespace qv::ui
