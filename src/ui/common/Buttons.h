#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QString>

namespace qv::ui {

// A push button that clicks on Return/Enter while it has the focus, in a dialog
// or not; `variant`: "primary", "destructive", "plain" or empty. The text is taken
// as a label (mnemonics escaped), the symbol drawn before it.
QPushButton *makeButton(
    const QString &text, const char *variant = nullptr, QWidget *parent = nullptr, const QString &symbol = {});
// Return/Enter (keypad too, no other modifier) on the focused button clicks it.
// Outside dialogs a QPushButton ignores Return; in a dialog this keeps the
// focused button, not the default one, as the one pressed.
void clickOnReturn(QAbstractButton *button);
// Sets the style variant and repolishes.
void setVariant(QWidget *widget, const char *variant);

// A disclosure label: a chevron that turns down when open, an optional symbol
// and a text. Checked while open; flat in both states.
class DisclosureButton final : public QAbstractButton
{
    Q_OBJECT
public:
    DisclosureButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QString m_symbol;
};

} // namespace qv::ui
