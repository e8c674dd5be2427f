#pragma once

// The colour presets of the action studio, painted as chips.

#include "model/BuiltInCatalog.h"
#include "ui/common/Widgets.h"

#include <QAbstractButton>

namespace qv::ui {

// One colour preset: a filled circle and its name. Checked while the
// action's colour is exactly this preset's hex text.
class StudioColorRow final : public QAbstractButton
{
    Q_OBJECT
public:
    StudioColorRow(const ActionColorOption &preset, QWidget *parent = nullptr);
    const QString &hex() const { return m_hex; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    ChipLook look() const;
    // The preset as drawn here, legible on what stands under it.
    QColor shownColor() const;

    QString m_hex;
};

} // namespace qv::ui
