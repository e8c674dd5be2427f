#pragma once

#include <QComboBox>

class QLineEdit;

namespace qv::ui {

// A pop-up picker whose arrow is the kit's chevron in the theme's colours
// (the style sheet removes the style's arrow box).
class ComboBox final : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A search field: the search symbol before the text and a clear button drawn in
// the theme's secondary colour (the style's own clear icon is dark on dark).
void setUpSearchField(QLineEdit *field);

} // namespace qv::ui
