#pragma once
// A small push button that fits a 16-point settings row: a rounded bezel around its text.
// Thread: main.

#include <QAbstractButton>

namespace qv::ui {

class CompactButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CompactButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
