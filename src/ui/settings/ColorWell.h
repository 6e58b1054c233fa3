#pragma once
// A colour swatch button: shows a colour (over a checkerboard where it is translucent) and,
// clicked, opens the colour dialog on it, with its opacity offered when `withAlpha`. A colour
// picked there, or given by setColor as a pick, is announced through `picked`.
// Thread: main.

#include <QAbstractButton>
#include <QColor>

namespace qv::ui {

class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorWell(bool withAlpha, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    // Shows a colour without announcing it.
    void showColor(const QColor& color);
    // As the user picking `color` in the dialog.
    void pick(const QColor& color);

    QSize sizeHint() const override;

signals:
    void picked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();

    bool m_withAlpha;
    QColor m_color = Qt::black;
};

} // namespace qv::ui
