/*
 * Ties a symbol to a widget through one helper object, which is the widget's child and its event
 * filter. A follow call finds or creates that helper and hands it the symbol, size and ink, which
 * draws at once; later palette changes draw again from the stored values.
 */
#include "ui/style/SymbolTint.h"

#include "ui/style/Symbol.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>

namespace qv::ui::symbolTint {
namespace {

const QString kName = QStringLiteral("qv-symbol-tint");

// Lives as a child of its widget and redraws the symbol at each palette change of it.
class Tint : public QObject {
public:
    explicit Tint(QWidget* widget)
        : QObject(widget)
        , m_widget(widget)
    {
        setObjectName(kName);
        widget->installEventFilter(this);
    }

    static Tint* of(QWidget* widget)
    {
        // Reusing the helper keeps one filter per widget, so an earlier symbol cannot be drawn
        // over a later one. The cast confirms the type, as another child could bear the same name.
        for (QObject* child : widget->children()) {
            if (child->objectName() == kName)
                if (auto* tint = dynamic_cast<Tint*>(child))
                    return tint;
        }
        return new Tint(widget);
    }

    void set(QString symbol, int side, Ink ink)
    {
        m_symbol = std::move(symbol);
        m_side = side;
        m_ink = std::move(ink);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the widget handle the event as well.
        if (watched == m_widget && event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        // The ink is called on each draw, so it must not be empty and whatever it captures must
        // outlive the widget.
        const QPixmap pixmap = Symbol::pixmap(m_symbol, m_side, m_ink(m_widget->palette()));
        if (auto* button = qobject_cast<QAbstractButton*>(m_widget))
            button->setIcon(pixmap);
        else if (auto* label = qobject_cast<QLabel*>(m_widget))
            label->setPixmap(pixmap);
    }

    QWidget* m_widget;
    QString m_symbol;
    int m_side = 0;
    Ink m_ink;
};

} // namespace

void follow(QAbstractButton* button, const QString& symbol, int side, Ink ink)
{
    Tint::of(button)->set(symbol, side, std::move(ink));
}

void follow(QLabel* label, const QString& symbol, int side, Ink ink)
{
    Tint::of(label)->set(symbol, side, std::move(ink));
}

Ink role(QPalette::ColorRole role)
{
    return [role](const QPalette& palette) { return palette.color(role); };
}

} // namespace qv::ui::symbolTint
