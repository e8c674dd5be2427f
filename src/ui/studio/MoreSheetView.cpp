/*
 * Builds a sheet of cards whose rows either open another screen or change a setting in place. A
 * command row clears the sheet's presented flag, then leaves its command to a coroutine that waits
 * and calls it on the view model. Option rows and the switch write straight to the view model,
 * whose change signals lead back to sync(). The option rows therefore show what the view model
 * reports, not what was clicked.
 */
#include "ui/studio/MoreSheetView.h"

#include "run/AppViewModel.h"
#include "run/PauseScheduler.h"
#include "ui/common/ListRow.h"
#include "ui/common/Sheet.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Holds the view model, never the sheet: the sheet is gone when the command runs.
void runLater(AppViewModel &viewModel, std::function<void(AppViewModel &)> command)
{
    // Everything is passed as a parameter and nothing is captured: the lambda object is gone once
    // this statement ends, while parameters are copied into the coroutine's frame and last through
    // the pause. The returned task is dropped, and the coroutine runs on without it.
    [](std::shared_ptr<AppViewModel> hold, QPointer<AppViewModel> self, std::shared_ptr<PauseScheduler> pauses,
        std::function<void(AppViewModel &)> command) -> QCoro::Task<void> {
        QCoro::Task<void> pause = pauses->pause(MoreSheetView::deferredCommandDelay, CancellationToken());
        co_await std::move(pause);
        // If the view model is owned by a shared pointer, hold keeps it alive through the pause.
        // If it is not, lock() gives null and this guarded pointer decides: it turns null when the
        // view model is destroyed, and the command is skipped.
        if (self)
            command(*self);
        // Never read: it is there only to extend the view model's life until the coroutine ends.
        Q_UNUSED(hold);
    }(viewModel.weak_from_this().lock(), QPointer<AppViewModel>(&viewModel), viewModel.pauseScheduler(),
                                                         std::move(command));
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent, Theme::font(Theme::type().footnote, QFont::DemiBold), "secondary");
    label->setContentsMargins(6, 0, 0, 0);
    return label;
}

} // namespace

MoreSheetView::MoreSheetView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("moreSheet"));
    setMinimumSize(520, 560);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 16, 12, 16, 16, 10);

    QPushButton *done = addSheetBar(layout, QStringLiteral("Done"), QStringLiteral("moreDone"), QStringLiteral("More"));

    // Everything fits at the sheet's minimum size, so no scrolling.
    auto *page = new QWidget(this);
    // Installed on the page at once, because addSection() finds the parent for its title and card
    // through this layout.
    auto *pageLayout = new QVBoxLayout(page);
    setLayoutMetrics(pageLayout, 0, 2, 0, 2, 6);

    Card *utilities = addSection(pageLayout, QStringLiteral("Utilities"), QStringLiteral("moreUtilities"));
    // Commands receive the view model as an argument instead of capturing the sheet, since they
    // run after it has closed.
    addCommandRow(utilities, QStringLiteral("Manage Actions"), QStringLiteral("square.grid.2x2"),
        QStringLiteral("moreManageActions"), [](AppViewModel &vm) { vm.presentActionLibrary(); });
    addCommandRow(utilities, QStringLiteral("Engine Room"), QStringLiteral("gearshape.2"),
        QStringLiteral("moreEngineRoom"), [](AppViewModel &vm) { vm.setEngineRoomPresented(true); });
    addCommandRow(utilities, QStringLiteral("Usage"), QStringLiteral("chart.bar.doc.horizontal"),
        QStringLiteral("moreUsage"), [](AppViewModel &vm) { vm.setUsagePresented(true); });

    Card *create = addSection(pageLayout, QStringLiteral("Create"), QStringLiteral("moreCreate"));
    addCommandRow(create, QStringLiteral("New Action"), QStringLiteral("plus"), QStringLiteral("moreNewAction"),
        [](AppViewModel &vm) { vm.beginNewAction(); });

    Card *automation = addSection(pageLayout, QStringLiteral("Automation Defaults"), QStringLiteral("moreAutomation"));
    // The argument picks the option: true flips auto-run, and false, in the row below, flips
    // auto-copy.
    m_autoRun = addOptionRow(automation, QStringLiteral("Auto-run on Paste"),
        QStringLiteral("Run the selected action immediately after Paste."), QStringLiteral("moreAutoRunOnPaste"),
        [this] { flipAutomationOption(true); });
    m_autoCopy = addOptionRow(automation, QStringLiteral("Auto-copy Result"),
        QStringLiteral("Copy the response to clipboard when a run finishes."), QStringLiteral("moreAutoCopyResult"),
        [this] { flipAutomationOption(false); });

    Card *experience = addSection(pageLayout, QStringLiteral("Experience"), QStringLiteral("moreExperience"));
    // A plain widget rather than a ListRow, so moveFocus() does not count it among the rows it
    // steps through.
    auto *experienceRow = new QWidget(experience);
    experienceRow->setObjectName(QStringLiteral("moreNewRunExperienceRow"));
    auto *experienceLayout = new QHBoxLayout(experienceRow);
    setLayoutMetrics(experienceLayout, 10, 8, 10, 8, 12);
    auto *experienceTitle
        = plainLabel(QStringLiteral("New Run Experience"), experienceRow, Theme::font(Theme::type().body));
    m_newRunExperience = new ToggleSwitch(experienceRow);
    m_newRunExperience->setObjectName(QStringLiteral("moreNewRunExperience"));
    m_newRunExperience->setAccessibleName(QStringLiteral("New Run Experience"));
    experienceLayout->addWidget(experienceTitle, 1);
    experienceLayout->addWidget(m_newRunExperience, 0, Qt::AlignVCenter);
    experience->contentLayout()->addWidget(experienceRow);
    pageLayout->addStretch(1);

    layout->addWidget(page, 1);

    // The sheet does not close itself; it clears the flag in the view model.
    connect(done, &QPushButton::clicked, this, [this] { m_viewModel.setMoreSheetPresented(false); });
    // clicked comes from the user and not from setChecked(), so sync() can set the switch without
    // writing the value back.
    connect(m_newRunExperience, &QAbstractButton::clicked, this,
        [this](bool checked) { m_viewModel.setNewRunExperienceEnabled(checked); });
    connect(&m_viewModel, &AppViewModel::homeAutomationOptionsChanged, this, &MoreSheetView::sync);
    connect(&m_viewModel, &AppViewModel::newRunExperienceEnabledChanged, this, &MoreSheetView::sync);
    // The badges and marks are handed fixed colours, so they must be given new ones when the theme
    // changes. Command rows do the same through their own connection.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        showOption(m_autoRun, m_viewModel.homeAutomationOptions().autoRunOnPaste);
        showOption(m_autoCopy, m_viewModel.homeAutomationOptions().autoCopyResult);
    });
    // The badges and marks were made empty; this fills them for the first time.
    sync();
}

Card *MoreSheetView::addSection(QVBoxLayout *layout, const QString &title, const QString &objectName)
{
    QWidget *page = layout->parentWidget();
    // The gap goes between sections only. For Utilities the layout is empty and nothing is added;
    // at Create it already holds a title and a card, so 8 is added first.
    if (layout->count() > 0)
        layout->addSpacing(8);
    auto *header = sectionTitle(title, page);
    header->setObjectName(objectName + QStringLiteral("Title"));
    layout->addWidget(header);
    auto *card = new Card(page);
    card->setObjectName(objectName);
    setLayoutMetrics(card->contentLayout(), 4, 0);
    layout->addWidget(card);
    return card;
}

ListRow *MoreSheetView::addCommandRow(Card *card, const QString &title, const QString &symbol,
    const QString &objectName, std::function<void(AppViewModel &)> command)
{
    auto *row = new ListRow(card);
    row->setObjectName(objectName);
    // The visible title is a child label, so the button itself has to be given a name for
    // assistive tools.
    row->setAccessibleName(title);
    auto *icon = new SymbolView(symbol, 18, row);
    icon->setFixedSize(22, 22);
    auto *label = plainLabel(title, row, Theme::font(Theme::type().body));
    // Lets clicks on the text fall through to the row, which is the actual button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *chevron = new SymbolView(QStringLiteral("chevron.right"), 16, row);
    // Captures bare pointers, which is sound because both symbols are children of the row, and the
    // row is the context that ends the connection.
    const auto tint = [icon, chevron] {
        icon->setColor(Theme::instance().colors().accent);
        chevron->setColor(Theme::instance().colors().tertiaryText);
    };
    tint();
    connect(&Theme::instance(), &Theme::changed, row, tint);
    row->rowLayout()->addWidget(icon, 0, Qt::AlignVCenter);
    row->rowLayout()->addWidget(label, 1);
    row->rowLayout()->addWidget(chevron, 0, Qt::AlignVCenter);
    card->contentLayout()->addWidget(row);
    // The lambda keeps its own command and passes on a copy, so the row still works if it is
    // clicked again.
    connect(row, &QAbstractButton::clicked, this, [this, command] { leaveThen(command); });
    connect(row, &ListRow::focusMoveRequested, this, [this, row](int step) { moveFocus(row, step); });
    return row;
}

MoreSheetView::OptionRow MoreSheetView::addOptionRow(Card *card, const QString &title, const QString &subtitle,
    const QString &objectName, std::function<void()> onActivate)
{
    OptionRow option;
    option.row = new ListRow(card);
    option.row->setObjectName(objectName);
    option.row->rowLayout()->setSpacing(10);
    auto *texts = new QVBoxLayout;
    setLayoutMetrics(texts, 0, 3);
    auto *titleLabel = plainLabel(title, option.row, Theme::font(Theme::type().body));
    auto *subtitleLabel = plainLabel(subtitle, option.row, Theme::font(Theme::type().caption), "secondary");
    subtitleLabel->setWordWrap(true);
    for (QLabel *label : { titleLabel, subtitleLabel })
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // Badge and mark start without content, since the state is not known here; showOption() must
    // run before the row is complete.
    option.badge = new Badge(QString(), option.row);
    option.badge->setObjectName(objectName + QStringLiteral("Badge"));
    option.mark = new SymbolView(QString(), 18, option.row);
    option.mark->setObjectName(objectName + QStringLiteral("Mark"));
    option.row->rowLayout()->addLayout(texts, 1);
    option.row->rowLayout()->addSpacing(8);
    option.row->rowLayout()->addWidget(option.badge, 0, Qt::AlignTop);
    option.row->rowLayout()->addWidget(option.mark, 0, Qt::AlignTop);
    // Kept apart from the accessible name, which showOption() rebuilds from it each time. Adding
    // to the old name instead would pile up states.
    option.row->setProperty("title", title);
    card->contentLayout()->addWidget(option.row);
    connect(option.row, &QAbstractButton::clicked, this, [onActivate] { onActivate(); });
    connect(
        option.row, &ListRow::focusMoveRequested, this, [this, row = option.row](int step) { moveFocus(row, step); });
    // Only pointers are copied out; the widgets belong to the card and its row.
    return option;
}

void MoreSheetView::sync()
{
    const HomeAutomationOptions &options = m_viewModel.homeAutomationOptions();
    showOption(m_autoRun, options.autoRunOnPaste);
    showOption(m_autoCopy, options.autoCopyResult);
    // After the user's own click the switch already matches, so this acts on a change made
    // elsewhere. Signals are blocked so that following the view model is not announced as a new
    // toggle.
    if (m_newRunExperience->isChecked() != m_viewModel.newRunExperienceEnabled()) {
        const QSignalBlocker blocker(m_newRunExperience);
        m_newRunExperience->setChecked(m_viewModel.newRunExperienceEnabled());
    }
}

void MoreSheetView::showOption(OptionRow &option, bool on)
{
    // The state is told by word and symbol as well as colour, so it can be read without telling
    // the colours apart.
    const ThemeColors &c = Theme::instance().colors();
    const QString text = on ? QStringLiteral("On") : QStringLiteral("Off");
    setLabelText(option.badge, text);
    option.badge->setTint(on ? c.success : c.secondaryText);
    // "On" and "Off" differ in width, so the layout has to ask for the badge's size again.
    option.badge->updateGeometry();
    option.mark->setSymbol(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    option.mark->setColor(on ? c.success : c.secondaryText);
    option.row->setProperty("isOn", on);
    // Gives, for example, "Auto-copy Result, On", so the state is part of the name that is read
    // out.
    option.row->setAccessibleName(option.row->property("title").toString() + QStringLiteral(", ") + text);
}

void MoreSheetView::moveFocus(ListRow *from, int step)
{
    // Rows are made in the order shown.
    const QList<ListRow *> rows = findChildren<ListRow *>();
    // indexOf() gives -1 for an unknown row, and a step of 1 would turn that into 0, a valid
    // index; hence the contains() test below. The focus does not wrap: from the last of six rows,
    // 5 + 1 = 6 is out of range and nothing happens.
    const qsizetype next = rows.indexOf(from) + step;
    if (rows.contains(from) && next >= 0 && next < rows.size())
        rows[next]->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void MoreSheetView::leaveThen(std::function<void(AppViewModel &)> command)
{
    // Closing comes first, so the pause is counted from that moment. The command is held by value
    // and moved on, so it does not depend on the row it came from.
    m_viewModel.setMoreSheetPresented(false);
    runLater(m_viewModel, std::move(command));
}

void MoreSheetView::flipAutomationOption(bool autoRun)
{
    // Nothing is redrawn here; the badge and mark follow when the view model signals the changed
    // options.
    m_viewModel.toggleHomeAutomationOption(
        autoRun ? HomeAutomationOption::autoRunOnPaste : HomeAutomationOption::autoCopyResult);
}

} // namespace qv::ui
