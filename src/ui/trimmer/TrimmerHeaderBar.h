#pragma once
// The top row of a trimmer window: the movie's file name, the dark-mode switch (a moon while
// dark, a sun while light) and the close button.
// Thread: main.

#include <QWidget>

namespace qv::ui {

class SwitchToggle;

class TrimmerHeaderBar : public QWidget {
    Q_OBJECT
public:
    TrimmerHeaderBar(const QString& fileName, QWidget* parent = nullptr);

    void setDarkMode(bool dark);
    SwitchToggle* darkModeSwitch() const { return m_dark; }

signals:
    void darkModeToggled(bool dark);
    void closeRequested();

private:
    SwitchToggle* m_dark;
};

} // namespace qv::ui
