#pragma once
// The strip at the top of the timeline: its name, the visible range ("0:05 - 1:05") and the
// buttons that pan left and right, zoom out and in and fit the whole recording. It holds no
// state: the timeline gives it the viewport and the duration and hears the buttons. "Fit" is
// off while there is no duration or the whole recording already shows.
// Thread: main.

#include "ui/timeline/TimelineViewport.h"

#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QToolButton;

namespace qv::ui {

class TrimmerTimelineNavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit TrimmerTimelineNavigationBar(QWidget* parent = nullptr);

    void setState(const TimelineViewport& viewport, double duration);

    // "1:05", "1:00:00"; whole seconds rounded half away from zero, "0:00" for a time that is
    // negative or no finite number.
    static QString formatTime(double seconds);

signals:
    void fitRequested();
    void zoomInRequested();
    void zoomOutRequested();
    void panLeftRequested();
    void panRightRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QToolButton* addButton(const char* objectName, const char* symbol, const QString& help);
    void tintSymbols();

    QLabel* m_range;
    QToolButton* m_fit = nullptr;
    std::vector<std::pair<QToolButton*, const char*>> m_symbolButtons;
};

} // namespace qv::ui
