#pragma once
// A switch-style toggle: a pill with a knob, then an optional symbol and text, in the given font.
// Its accessible name is its text (or the symbol's meaning given by the caller).
// Thread: main.

#include <QAbstractButton>

namespace qv::ui {

class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { mini, small, regular };

    explicit SwitchToggle(const QString& text, QWidget* parent = nullptr);
    void setSymbol(const QString& name);
    void setControlSize(Size size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSizeF trackSize() const;

    QString m_symbol;
    Size m_size = Size::small;
};

} // namespace qv::ui
