#pragma once
// A plain button whose label is symbols drawn centred on one another, bottom first, each at its
// own size and colour (a white stop symbol over a small red disc). No bezel and no focus.
// Thread: main.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <vector>

namespace qv::ui {

class PanelSymbolStackButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Layer {
        QString symbol;
        int side = 16;
        QColor color;
    };

    explicit PanelSymbolStackButton(std::vector<Layer> layers, QWidget* parent = nullptr);
    void setLayers(std::vector<Layer> layers);
    const std::vector<Layer>& layers() const { return m_layers; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Layer> m_layers;
};

} // namespace qv::ui
