#pragma once
// Makes the stand-alone studio editor's window for a recording package. The coordinator keeps
// every window it opened until the window tells it that it closes. The windows install an
// implementation (RecordingWindows); without one no editor opens.
// Thread: main.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class StudioEditorWindows {
public:
    // One open editor window; the coordinator holds it while it is open.
    class Window {
    public:
        virtual ~Window() = default;
    };

    virtual ~StudioEditorWindows() = default;
    // A window titled `title`, 1000 by 700, centred and in front, on the package. `willClose`
    // runs on the main thread when the user closes it; the coordinator drops its handle there,
    // so releasing the handle must not delete the window synchronously.
    virtual std::shared_ptr<Window> open(const std::filesystem::path& packageURL,
        const std::string& title, std::function<void(Window*)> willClose)
        = 0;
};

} // namespace qv
