#pragma once
// The main window's Record button: a 28-point circle in the record colour, grown to 1.08
// about its centre under the pointer with an ease-out of 0.12 s and shrunk back on leaving.
// Thread: main.

#include <QAbstractButton>

class QVariantAnimation;

namespace qv::ui {

class RecordCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RecordCircleButton(QWidget* parent = nullptr);

    double scale() const { return m_scale; }
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

    static constexpr int kDiameter = 28;
    static constexpr double kHoverScale = 1.08;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
    double m_scale = 1.0;
    QVariantAnimation* m_animation;
};

} // namespace qv::ui
