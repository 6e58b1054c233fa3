#pragma once
// A segmented picker: one checkable segment per choice (text, optionally with a symbol), exactly
// one selected; each segment is a tool button named for screen readers by its text. The picker
// draws itself from its palette, whichever style runs: a rounded track in the button colour, the
// selected segment filled with the highlight colour, its text and symbol in the highlighted text
// colour, so that it stands out in a light and in a dark appearance alike (the style's checked
// button differed from the others by a few shades).
// Thread: main.

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace qv::ui {

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    SegmentedControl(
        const QStringList& texts, const QStringList& symbols = {}, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    int count() const;
    QString textAt(int index) const;

signals:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* m_group;
};

} // namespace qv::ui
