#pragma once
// A transport button of the audio player: a symbol on a rounded plate that shows faintly while
// the pointer is over the button (no other hover effect). The export button can show a
// spinning progress indicator in place of its symbol while it is busy.
// Thread: main.

#include <QAbstractButton>
#include <QColor>
#include <QTimer>

namespace qv::ui {

class AudioPlayerButton : public QAbstractButton {
    Q_OBJECT
public:
    // `symbolSize` is the symbol's side; `symbolOffset` moves it from the middle.
    AudioPlayerButton(
        const QString& symbol, int symbolSize, QColor color, QSize size, QWidget* parent = nullptr);

    QSize sizeHint() const override { return m_size; }
    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setSymbolOffset(QPoint offset) { m_offset = offset; }
    bool isHovering() const { return m_hovering; }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    int m_symbolSize;
    QColor m_color;
    QSize m_size;
    QPoint m_offset;
    bool m_hovering = false;
    bool m_busy = false;
    int m_spinnerStep = 0;
    QTimer m_spinner;
};

} // namespace qv::ui
