#pragma once
// One tile of the window selector's grid: the window's thumbnail in a 110-point picture area,
// its application's icon on a dark disc over the lower middle, and its caption (title, else
// the application's name, else "Untitled"). A selected tile has a blue outline around the
// picture and a blue tint behind it. Clicking toggles the window in the selector's choice.
// Thread: main.

#include "ui/pickers/WindowThumbnail.h"

#include <QAbstractButton>
#include <QPixmap>

#include <memory>

namespace qv::ui {

class WindowThumbnailTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPictureHeight = 110;

    explicit WindowThumbnailTile(
        std::shared_ptr<const WindowThumbnail> thumbnail, QWidget* parent = nullptr);

    const std::shared_ptr<const WindowThumbnail>& thumbnail() const { return m_thumbnail; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool hasIconBadge() const { return !m_icon.isNull(); }

    static QString caption(const platform::ShareableWindow& window);
    // Where the picture lies in the 100-point-high frame of a picture area this wide.
    static QRectF fittedPicture(QSizeF image, QRectF area);
    QRectF pictureArea() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const WindowThumbnail> m_thumbnail;
    QPixmap m_icon;
    bool m_selected = false;
};

} // namespace qv::ui
