/*
 * Shows an action's skill tags as rows and turns the Remove buttons and the tag field into edits
 * of the draft. An edit changes no row itself: it goes out to the owner, and the rows are rebuilt
 * when show is called with a different tag list. The rebuild also has to repair keyboard order and
 * focus, since it replaces the buttons the user may be standing on.
 */
#include "ui/studio/ActionSkillsSection.h"

#include "ui/common/Keys.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/studio/StudioRules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

ActionSkillsSection::ActionSkillsSection(QWidget *parent)
    : StudioSection(QStringLiteral("studioSkillsSection"), QStringLiteral("Skills"), parent)
{
    QVBoxLayout *layout = contentLayout();

    m_skillsEmpty
        = plainLabel(QStringLiteral("No skills attached yet."), this, Theme::font(Theme::type().callout), "secondary");
    m_skillsEmpty->setObjectName(QStringLiteral("studioSkillsEmpty"));
    layout->addWidget(m_skillsEmpty);
    m_skillRows = new QWidget(this);
    m_skillRows->setObjectName(QStringLiteral("studioSkillRows"));
    m_skillRowsLayout = new QVBoxLayout(m_skillRows);
    setLayoutMetrics(m_skillRowsLayout, 0, 2);
    layout->addWidget(m_skillRows);

    auto *addRow = new QHBoxLayout;
    setLayoutMetrics(addRow, 0, 8);
    m_skillField = new QLineEdit(this);
    m_skillField->setObjectName(QStringLiteral("studioSkillField"));
    m_skillField->setPlaceholderText(QStringLiteral("Add skill tag"));
    m_skillField->setAccessibleName(QStringLiteral("Add skill tag"));
    // Return in the tag field adds the tag instead of saving the action.
    m_skillField->installEventFilter(this);
    addRow->addWidget(m_skillField, 1);
    m_addSkillButton = makeButton(QStringLiteral("Add"), nullptr, this);
    m_addSkillButton->setObjectName(QStringLiteral("studioSkillAdd"));
    connect(m_addSkillButton, &QPushButton::clicked, this, &ActionSkillsSection::addSkill);
    addRow->addWidget(m_addSkillButton);
    layout->addLayout(addRow);
}

void ActionSkillsSection::show(const AIAction &draft)
{
    setDraft(draft);
    m_skillsEmpty->setVisible(draft.skills.isEmpty());
    m_skillRows->setVisible(!draft.skills.isEmpty());
    // m_shownSkills starts without a value, so the first call builds even for an empty list. Later
    // calls with the same tags keep the rows, and with them the focus, while other parts of the
    // draft change.
    if (m_shownSkills == draft.skills)
        return;
    m_shownSkills = draft.skills;
    rebuildRows(draft.skills);
}

void ActionSkillsSection::rebuildRows(const QList<QString> &skills)
{
    // The old rows may hold the button being clicked: they leave the view now
    // and are deleted on the next turn.
    bool hadFocus = false;
    // takeAt hands over the layout item but not its widget, so the item is deleted here and the
    // row separately.
    while (QLayoutItem *item = m_skillRowsLayout->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // Focus must be read before the row is hidden, because hiding a focused widget moves
            // the focus away.
            hadFocus = hadFocus || row->isAncestorOf(QApplication::focusWidget());
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    // Each Remove button is chained after the one before it. With two tags the order is
    // predecessor, Remove 0, Remove 1, then whatever came after the predecessor. Without a
    // predecessor the first button keeps its default place.
    QWidget *previous = m_tabPredecessor;
    for (int i = 0; i < skills.size(); ++i) {
        const QString skill = skills.at(i);
        auto *row = new QWidget(m_skillRows);
        row->setObjectName(QStringLiteral("studioSkillRow_%1").arg(i));
        auto *rowLayout = new QHBoxLayout(row);
        setLayoutMetrics(rowLayout, 0, 8);
        // A long tag wraps and is cut after two lines rather than widening the sheet.
        auto *label = new ClampedLabel(row);
        label->setObjectName(QStringLiteral("studioSkillText_%1").arg(i));
        label->setFont(Theme::font(Theme::type().body));
        label->setMaximumLines(2);
        label->setText(skill);
        rowLayout->addWidget(label, 1);
        QPushButton *remove = makeButton(QStringLiteral("Remove"), "plain", row);
        remove->setObjectName(QStringLiteral("studioSkillRemove_%1").arg(i));
        remove->setAccessibleName(QStringLiteral("Remove ") + skill);
        // Captures the tag's text rather than its row number, so the removal goes by value and
        // doesn't depend on the row's position.
        connect(remove, &QPushButton::clicked, this,
            [this, skill] { editDraft([&](AIAction &changed) { studio::removeSkill(changed.skills, skill); }); });
        rowLayout->addWidget(remove, 0, Qt::AlignVCenter);
        m_skillRowsLayout->addWidget(row);
        // Keyboard order follows the rows: after the control before them, before the tag field.
        if (previous)
            QWidget::setTabOrder(previous, remove);
        previous = remove;
    }
    // The focused button is gone with its row, so the focus goes to the tag field, which survives
    // every rebuild.
    if (hadFocus)
        m_skillField->setFocus();
}

void ActionSkillsSection::addSkill()
{
    QString pending = m_skillField->text();
    AIAction changed = draft();
    // Works on a copy of the draft: a refused tag emits nothing and its text stays in the field
    // for correction.
    if (!studio::addSkill(changed.skills, pending))
        return;
    m_skillField->clear();
    Q_EMIT edited(changed);
}

bool ActionSkillsSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_skillField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out so that Enter on the keypad counts too. Return with Ctrl,
        // Shift or Alt isn't handled here, which leaves Ctrl+Return to the studio's save shortcut.
        if (isReturnKey(key->key()) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            addSkill();
            // The key is consumed even when addSkill refuses the text, so Return in this field
            // never travels on to the sheet.
            return true;
        }
    }
    return StudioSection::eventFilter(watched, event);
}

} // namespace qv::ui
