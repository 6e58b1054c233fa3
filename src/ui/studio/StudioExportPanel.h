#pragma once
// Shown while the studio editor exports: black at 70 % with a turning indicator and
// "Exporting..." in white. The export reports no progress, so the indicator is indeterminate.
// Thread: main.

#include <QWidget>

namespace qv::ui {

class StudioExportPanel : public QWidget {
    Q_OBJECT
public:
    explicit StudioExportPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
