#pragma once
// The part of a trimmer window under the playback card: the zoom editor row and the inspector,
// in a column with 12 points between them. It asks the window for the height of what it holds;
// where the window is too low to give it, the column scrolls up and down, so that nothing in it
// is squeezed and the preview keeps its size. It never scrolls sideways: its least width is
// that of its column.
// Thread: main.

#include <QScrollArea>

class QVBoxLayout;

namespace qv::ui {

class TrimmerLowerPane : public QScrollArea {
public:
    explicit TrimmerLowerPane(QWidget* parent = nullptr);

    // The column the rows go in, top to bottom.
    QVBoxLayout& column() const { return *m_column; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* m_column;
};

} // namespace qv::ui
