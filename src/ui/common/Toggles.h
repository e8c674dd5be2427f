#pragma once

#include <QAbstractButton>
#include <QCheckBox>

namespace qv::ui {

// An on/off switch. It toggles on click; listen to `clicked(bool)` for the user's change.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 40, 22 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// A checkbox whose box, mark and focus ring come from the theme, so its outline
// stays visible on a dark card.
class CheckBox final : public QCheckBox
{
    Q_OBJECT
public:
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace qv::ui
