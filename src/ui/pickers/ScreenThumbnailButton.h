#pragma once
// One tile of the display picker: the display's picture (672 by 378 points alone, 320 by 180
// beside others) over its name, a blue plate while chosen and a green check on a white disc.
// Thread: main.

#include "ui/pickers/ScreenSelectorViewModel.h"

#include <QAbstractButton>

namespace qv::ui {

class ScreenThumbnailButton : public QAbstractButton {
    Q_OBJECT
public:
    ScreenThumbnailButton(
        ScreenThumbnail thumbnail, bool single, bool selected, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    bool isSingle() const { return m_single; }
    QSize pictureSize() const { return m_single ? QSize(672, 378) : QSize(320, 180); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreenThumbnail m_thumbnail;
    bool m_single;
    bool m_selected;
};

} // namespace qv::ui
