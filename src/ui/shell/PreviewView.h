#pragma once
// A small floating card for one finished recording: its thumbnail, fading in, with quick
// actions on the file through a play button (over the picture, under the pointer), a close
// button (over the card, under the pointer) and a context menu: "Open", "Show in File Manager",
// "Delete", "Copy", "Share...", "Trim" (a video, while the trimmer does not open by itself after
// a recording) and "Close". It closes itself 6 seconds after it appeared, or after the pointer
// left it, unless the pointer is on it or a sharing picker is open. It fills the window that
// hosts it (PreviewManager); closing fades it out over 0.2 s, then closes that window.
// Thread: main.

#include "ui/shell/PreviewSharing.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <memory>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QMenu;
class QVariantAnimation;

namespace qv {
class TrimmerWindows;
}

namespace qv::ui {

class PreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeInMs = 300;
    static constexpr int kFadeOutMs = 200;

    PreviewView(std::filesystem::path fileURL, QImage thumbnail,
        std::shared_ptr<TrimmerWindows> trimmer = nullptr, QWidget* parent = nullptr);
    ~PreviewView() override;

    const std::filesystem::path& fileURL() const { return m_fileURL; }
    const QImage& thumbnail() const { return m_thumbnail; }
    // True for "mov", "mp4" and "m4v" files, whatever the letter case.
    bool isVideoFile() const;
    // The context menu's content, built afresh (dividers are separators).
    std::unique_ptr<QMenu> contextMenuItems();

    bool isHovered() const { return m_isHovered; }
    bool isHoveredPlay() const { return m_isHoveredPlay; }
    bool isSharing() const { return m_isSharing; }
    double opacity() const { return m_opacity; }
    bool isAutoCloseScheduled() const { return m_autoCloseTimer.isActive(); }
    QAbstractButton* playButton() const { return m_playButton; }
    QAbstractButton* closeButton() const { return m_closeButton; }

    // The actions of the menu and the buttons.
    void openFile();
    void showInFileManager();
    void deleteFile();
    void copyToClipboard();
    void showSharingPicker();
    void openTrimmer();
    void closeWindow();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleAutoClose();
    void cancelAutoClose();
    void setHovered(bool hovered);
    void setHoveredPlay(bool hovered);
    void animateOpacity(double to, int durationMs, bool easeIn);
    void setOpacity(double opacity);
    QRect pictureRect() const;

    std::filesystem::path m_fileURL;
    QImage m_thumbnail;
    std::shared_ptr<TrimmerWindows> m_trimmer;
    bool m_isHovered = false;
    bool m_isHoveredPlay = false;
    bool m_isSharing = false;
    double m_opacity = 0.0;
    QPointer<QWidget> m_window; // the hosting window, once shown in it
    QTimer m_autoCloseTimer;
    SharingServicePickerDelegate m_sharingDelegate;
    bool m_appeared = false;

    QWidget* m_pictureArea = nullptr;
    QAbstractButton* m_playButton = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QGraphicsOpacityEffect* m_opacityEffect = nullptr;
    QVariantAnimation* m_fade = nullptr;
};

} // namespace qv::ui
