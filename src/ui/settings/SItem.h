#pragma once
// A settings row 16 points high: an optional caption at the leading edge, then the content
// pushed to the trailing edge, `spacing` points between them. Holds no state.
// Thread: main.

#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace qv::ui {

class SItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 16;

    explicit SItem(
        std::optional<QString> label = std::nullopt, int spacing = 8, QWidget* parent = nullptr);

    void add(QWidget* content);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label = nullptr;
    QHBoxLayout* m_layout;
};

} // namespace qv::ui
