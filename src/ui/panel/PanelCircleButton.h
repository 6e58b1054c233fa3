#pragma once
// A round button of the recording panel: one white symbol on a filled circle (pause/resume on
// white or yellow, stop on red). Plain: no bezel, no focus, no hover look beyond its tool tip.
// Thread: main.

#include <QAbstractButton>
#include <QColor>

namespace qv::ui {

class PanelCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 28;
    static constexpr int kSymbolSide = 14;

    PanelCircleButton(const QString& symbol, QColor fill, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setFill(QColor fill);
    const QString& symbol() const { return m_symbol; }
    QColor fill() const { return m_fill; }
    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_fill;
};

} // namespace qv::ui
