#pragma once
// A group of settings rows: an optional title in the headline font above a rounded panel
// whose rows are stacked 10 points apart, 5 points in from its edges (plus the panel's own
// inset). Holds no state.
// Thread: main.

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace qv::ui {

class SGroupBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowSpacing = 10;

    explicit SGroupBox(std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);

    void add(QWidget* row);
    void addLayout(QLayout* rows);
    QLabel* titleLabel() const { return m_title; }

private:
    QLabel* m_title = nullptr;
    QWidget* m_panel;
    QVBoxLayout* m_rows;
};

} // namespace qv::ui
