#pragma once
// A segmented picker: one checkable segment per choice (text, optionally with a symbol), exactly
// one selected. Each segment's object name is given by the caller's `names`.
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

private:
    QButtonGroup* m_group;
};

} // namespace qv::ui
