#pragma once
// The small "info.circle" button a settings row shows when it has tips: clicking it opens a
// sheet over the window with the tips in a group and an "OK" button (the default button, so
// Return closes it too).
// Thread: main.

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

namespace qv::ui {

class SInfoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SInfoButton(const QString& tips, QWidget* parent = nullptr);

    QString tips() const { return m_tips; }
    bool isPresented() const;
    // The open sheet, or null.
    QDialog* sheet() const { return m_sheet; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void present();

    QString m_tips;
    QPointer<QDialog> m_sheet;
};

} // namespace qv::ui
