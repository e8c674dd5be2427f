/*
 * Declares a two-button bar that reports clicks by signal and leaves their meaning to its owner.
 */
#pragma once

#include <QWidget>

class QPushButton;

namespace qv::ui {

// "Run" (objectName "runButton") and "Automation" ("automationButton") under the input card.
class PrimaryActionBar final : public QWidget
{
    Q_OBJECT
public:
    explicit PrimaryActionBar(QWidget *parent = nullptr);

    // Affects Run alone.
    void setCanRun(bool canRun);
    // The bar keeps using these buttons itself, so callers must not delete them.
    QPushButton *runButton() const { return m_run; }
    QPushButton *automationButton() const { return m_automation; }

Q_SIGNALS:
    void runRequested();
    void automationRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_run = nullptr;
    QPushButton *m_automation = nullptr;
};

} // namespace qv::ui
