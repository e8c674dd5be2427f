#pragma once

#include "ui/studio/StudioSection.h"

#include <QList>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv::ui {

// The action's skill tags, one row each with its Remove button, and the
// field that adds one.
class ActionSkillsSection final : public StudioSection
{
    Q_OBJECT
public:
    explicit ActionSkillsSection(QWidget *parent = nullptr);

    using QWidget::show;
    void show(const AIAction &draft);
    // The control the rows' Remove buttons follow in keyboard order.
    void setTabPredecessor(QWidget *predecessor) { m_tabPredecessor = predecessor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildRows(const QList<QString> &skills);
    void addSkill();

    QWidget *m_tabPredecessor = nullptr;
    QLabel *m_skillsEmpty = nullptr;
    QWidget *m_skillRows = nullptr;
    QVBoxLayout *m_skillRowsLayout = nullptr;
    std::optional<QList<QString>> m_shownSkills;
    QLineEdit *m_skillField = nullptr;
    QPushButton *m_addSkillButton = nullptr;
};

} // namespace qv::ui
