#pragma once
// An indeterminate circular progress indicator: an arc turning once a second, in one colour,
// for as long as it is visible.
// Thread: main.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace qv::ui {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    BusyIndicator(int diameter, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    QVariantAnimation* m_turn;
};

} // namespace qv::ui
