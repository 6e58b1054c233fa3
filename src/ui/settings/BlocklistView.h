#pragma once
// The Blocklist tab: the hidden-applications list and, below it whatever it holds, when the
// list applies.
// Thread: main.

#include "ui/settings/SettingsServices.h"

#include <QWidget>

namespace qv::ui {

class BundleSelector;

class BlocklistView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kExplanation
        = "These apps will be excluded when recording \"Screen\" or \"Screen Area\"\n"
          "But if the app is launched after the recording starts, it cannot be excluded.";

    explicit BlocklistView(SettingsServices services = {}, QWidget* parent = nullptr);
    BundleSelector* bundleSelector() const { return m_selector; }

private:
    BundleSelector* m_selector;
};

} // namespace qv::ui
