#pragma once
// What the preview area shows while the recording loads: on black, a turning spinner (one and a
// half times the standard size) above "Loading video..." in grey. It turns only while shown.
// Thread: main.

#include <QWidget>

class QLabel;
class QTimer;

namespace qv::ui {

class LoadingView : public QWidget {
public:
    explicit LoadingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};

} // namespace qv::ui
