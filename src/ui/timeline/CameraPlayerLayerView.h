#pragma once
// A camera movie played silently in a player of its own and drawn filling the view (cropped
// equally on both sides), following another player: every 0.1 s of that player's time it moves
// the camera player there when they differ by more than 0.15 s, and it mirrors play and pause.
// Where no picture is drawn the view is transparent. Gone, it leaves the followed player as it
// was, without its observers, and the camera player paused and empty.
// Thread: main.

#include <QWidget>

#include <filesystem>
#include <memory>

namespace qv::platform {
class Player;
class PlayerView;
} // namespace qv::platform

namespace qv::ui {

class CameraPlaybackSync;

class CameraPlayerLayerView : public QWidget {
public:
    CameraPlayerLayerView(const std::filesystem::path& cameraURL,
        std::shared_ptr<platform::Player> syncPlayer, QWidget* parent = nullptr);
    ~CameraPlayerLayerView() override;

    platform::Player& cameraPlayer() const { return *m_camera; }
    CameraPlaybackSync& sync() const { return *m_sync; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::unique_ptr<platform::PlayerView> m_followed;
    std::shared_ptr<platform::Player> m_camera;
    CameraPlaybackSync* m_sync;
};

} // namespace qv::ui
