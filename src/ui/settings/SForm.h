#pragma once
// A settings page: its groups stacked at the top, `spacing` apart, inside the default page
// margins, taking the whole width; unless `noSpacer` is set, the room left below them stays
// empty. Holds no state.
// Thread: main.

#include <QWidget>

class QVBoxLayout;

namespace qv::ui {

class SForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultSpacing = 30;
    static constexpr int kPadding = 16;

    explicit SForm(int spacing = kDefaultSpacing, bool noSpacer = false, QWidget* parent = nullptr);

    void add(QWidget* child);
    int spacing() const { return m_spacing; }
    bool hasSpacer() const { return !m_noSpacer; }

private:
    int m_spacing;
    bool m_noSpacer;
    QVBoxLayout* m_content;
};

} // namespace qv::ui
