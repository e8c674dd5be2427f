#pragma once

#include "model/AIAction.h"
#include "ui/common/Widgets.h"

#include <functional>

class QLabel;
class QLineEdit;

namespace qv::ui {

// One titled box of the action studio. A plain widget: each section takes the
// draft through its show() and hands every user edit back through edited() as
// the whole draft with that edit made; it never writes anything itself.
class StudioSection : public Card
{
    Q_OBJECT
public:
    // An empty title leaves the first row to the section.
    StudioSection(const QString &objectName, const QString &title, QWidget *parent = nullptr);

    // The soft fill of every section; a section with styled children adds to it.
    virtual void applyTheme();

Q_SIGNALS:
    void edited(const AIAction &draft);

protected:
    // The draft last shown; an edit starts from it.
    const AIAction &draft() const { return m_draft; }
    void setDraft(const AIAction &draft) { m_draft = draft; }
    // Emits the shown draft with `edit` made to it.
    void editDraft(const std::function<void(AIAction &)> &edit);

private:
    AIAction m_draft;
};

// A section title in the headline style.
QLabel *makeStudioTitle(const QString &text, QWidget *parent);
// A wrapping caption in the secondary colour.
QLabel *makeStudioCaption(QWidget *parent, bool semibold = false);

// Shows `text` without moving the caret the user had (a field the studio
// trims keeps the caret over the same character).
void setFieldText(QLineEdit *field, const QString &text);

} // namespace qv::ui
