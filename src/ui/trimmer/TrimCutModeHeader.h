#pragma once
// A one-line bar naming the movie that switches the trimmer's model between trim mode and cut
// mode (scissors and "Trim Mode" in cut mode, a timeline selection and "Cut Mode" otherwise).
// The trimmer window lays out a header of its own and does not place this one.
// Thread: main.

#include <QWidget>

class QLabel;
class QPushButton;

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class TrimCutModeHeader : public QWidget {
public:
    TrimCutModeHeader(
        VideoTrimmerViewModel& model, const QString& fileName, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    QString buttonText() const;

private:
    void refresh();

    VideoTrimmerViewModel& m_model;
    QLabel* m_symbol;
    QPushButton* m_button;
    QString m_symbolName;
};

} // namespace qv::ui
