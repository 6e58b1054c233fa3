#pragma once
// The Record button of the selector windows: a red dot and "Record" on a rounded plate, grown
// to 1.05 under the pointer with an ease-out of 0.12 s (only while it is enabled).
// Thread: main.

#include <QAbstractButton>

class QVariantAnimation;

namespace qv::ui {

class RecordButton : public QAbstractButton {
    Q_OBJECT
public:
    // `padding`: horizontal and vertical padding of the label.
    RecordButton(QSize padding, QWidget* parent = nullptr);

    // The plate's colour: grey while nothing is chosen, the record colour at 0.2 otherwise.
    void setHasChoice(bool hasChoice);
    double scale() const { return m_scale; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateTo(double scale);

    QSize m_padding;
    bool m_hasChoice = true;
    bool m_hovering = false;
    double m_scale = 1.0;
    QVariantAnimation* m_animation;
};

} // namespace qv::ui
