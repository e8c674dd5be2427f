#pragma once

// Painted controls of the action studio.

#include "model/BuiltInCatalog.h"

#include <QAbstractButton>
#include <QComboBox>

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
    QString m_hex;
};

// A disclosure label: a chevron that turns down when open, a symbol and a
// text. Checked while open.
class StudioDisclosureButton final : public QAbstractButton
{
    Q_OBJECT
public:
    StudioDisclosureButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QString m_symbol;
};

// A pop-up picker whose arrow is the kit's chevron, drawn in the theme's
// colours instead of the style's arrow.
class StudioComboBox final : public QComboBox
{
    Q_OBJECT
public:
    explicit StudioComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qv::ui
