#pragma once
// A faint horizontal rule between settings rows: the desktop's separator line at half
// opacity. Holds no state.
// Thread: main.

#include <QWidget>

namespace qv::ui {

class SDivider : public QWidget {
    Q_OBJECT
public:
    explicit SDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
