#pragma once
// The "Resize Area" sheet: the area's width and height typed in the display's pixels (the
// sheet says so; on a scaled desktop a point is several), each limited to 1 … the display's
// size and stored in "areaWidth" and "areaHeight", and written into the stored area with its
// origin kept, moved in where the new size would reach beyond the display. It opens with the
// size of the area on screen (the settings' size while none is stored), and a confirmed size
// always reaches the area, whatever the settings held. The Output line shows the movie's size
// in pixels at the chosen resolution, as the capture makes it. "Done" (or Return) confirms both
// fields as they stand and closes it, and the window beneath it (its parent) gets the keyboard
// back.
// Thread: main.

#include "platform/core/ShareableContent.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;

namespace qv::ui {

class ResizePanelView : public QDialog {
    Q_OBJECT
public:
    // `resolution`: 0 low, 1 normal, 2 high.
    ResizePanelView(platform::ShareableDisplay display, int resolution, QWidget* parent = nullptr);

    // The size the sheet holds: what it opened with, then what was last confirmed.
    int areaWidth() const { return m_areaWidth; }
    int areaHeight() const { return m_areaHeight; }
    QString outputText() const;
    // The movie's size for a typed size (areaPictureSide), on a display of `pixelsPerPoint`.
    static QString outputText(int64_t width, int64_t height, int resolution, double pixelsPerPoint);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void commitWidth();
    void commitHeight();
    void commit(QLineEdit* field, const char* key, int limit, int& size);
    void updateOverlaySize();

    platform::ShareableDisplay m_display;
    int m_resolution;
    int m_areaWidth;
    int m_areaHeight;
    QLineEdit* m_width;
    QLineEdit* m_height;
    QLabel* m_output;
};

} // namespace qv::ui
