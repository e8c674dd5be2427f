/*
 * Shows two switches that mirror the view model's automation options. A click goes through toggle
 * to the view model, and sync then copies the options back to the switches. The view model's
 * change signal runs the same sync, so the state lives in the view model and the switches only
 * display it.
 */
#include "ui/home/AutomationSheetView.h"

#include "run/AppViewModel.h"
#include "ui/common/Sheet.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <utility>

namespace qv::ui {

AutomationSheetView::AutomationSheetView(AppViewModel &viewModel, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("automationSheet"));
    setMinimumWidth(460);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 20, 16, 20, 20, 14);

    QPushButton *done
        = addSheetBar(layout, QStringLiteral("Done"), QStringLiteral("automationDone"), QStringLiteral("Automation"));

    auto *section = new Card(this);
    section->setObjectName(QStringLiteral("automationSection"));
    setLayoutMetrics(section->contentLayout(), 14, 10, 14, 10, 10);
    const auto addRow = [this, section](const QString &title, const QString &name) {
        auto *row = new QHBoxLayout;
        setLayoutMetrics(row, 0, 12);
        auto *label = plainLabel(title, section, Theme::font(Theme::type().body));
        auto *toggle = new ToggleSwitch(section);
        toggle->setObjectName(name);
        toggle->setAccessibleName(title);
        label->setBuddy(toggle);
        row->addWidget(label, 1);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        section->contentLayout()->addLayout(row);
        return toggle;
    };
    m_autoRun = addRow(QStringLiteral("Auto-run on Paste"), QStringLiteral("autoRunOnPasteSwitch"));
    m_autoCopy = addRow(QStringLiteral("Auto-copy Result"), QStringLiteral("autoCopyResultSwitch"));
    layout->addWidget(section);

    connect(done, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so the sheet can be built without a callback.
        if (m_onDone)
            m_onDone();
    });
    // clicked, not toggled: setChecked in sync doesn't emit clicked, so mirroring a value can't
    // flip the option again.
    connect(m_autoRun, &QAbstractButton::clicked, this, [this] { toggle(true); });
    connect(m_autoCopy, &QAbstractButton::clicked, this, [this] { toggle(false); });
    connect(&m_viewModel, &AppViewModel::homeAutomationOptionsChanged, this, &AutomationSheetView::sync);
    sync();
}

void AutomationSheetView::sync()
{
    const HomeAutomationOptions &options = m_viewModel.homeAutomationOptions();
    for (auto [toggle, value] :
        { std::pair { m_autoRun, options.autoRunOnPaste }, std::pair { m_autoCopy, options.autoCopyResult } }) {
        if (toggle->isChecked() != value) {
            // Keeps toggled from going out, so a mirrored value isn't taken for a user's change.
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(value);
        }
    }
}

void AutomationSheetView::toggle(bool autoRun)
{
    m_viewModel.toggleHomeAutomationOption(
        autoRun ? HomeAutomationOption::autoRunOnPaste : HomeAutomationOption::autoCopyResult);
    // The button flipped itself before clicked arrived. If it now shows on while the option is
    // still false, this sets it back to off; if both agree, nothing happens.
    sync();
}

} // namespace qv::ui
