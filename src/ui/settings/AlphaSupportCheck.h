#pragma once
// The alpha check of the Recorder tab and its alpha section: asks `services.alphaSupport` on a
// worker thread, then on the main thread turns a stored "enableAlphaChannel" off when the
// machine can record no alpha channel (also when the asking view has gone meanwhile), and
// hands the answer to `apply` while `receiver` still exists.
// Thread: main.

#include "ui/settings/AlphaSupport.h"

#include <QObject>

#include <functional>

namespace qv::ui {

struct SettingsServices;

class AlphaSupportCheck {
public:
    static void start(const SettingsServices& services, QObject* receiver,
        std::function<void(const AlphaSupport&)> apply);

    // Checks started and not yet answered (each may still write the stored setting).
    static int running();
};

} // namespace qv::ui
