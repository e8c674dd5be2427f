/*
 * Keeps the open dialogs in step with the view model, one slot in m_dialogs per sheet. A change
 * signal leads to sync(), which compares isRequested() with each slot and calls open() or close().
 * When the user ends a dialog, QDialog::finished leads to dismissed(), which empties the slot and
 * then writes the flag back. The connect sheet differs in two ways: its request is a provider
 * rather than a flag, and it can stand on the Engine Room dialog, so m_connectProvider must be
 * kept in step with its slot.
 */
#include "ui/home/SheetPresenter.h"

#include "run/AppViewModel.h"
#include "ui/common/Sheet.h"
#include "ui/common/Widgets.h"
#include "ui/home/InputModalView.h"
#include "ui/settings/EngineRoomView.h"
#include "ui/settings/ProviderConnectSheet.h"
#include "ui/settings/UsageView.h"
#include "ui/studio/ActionLibrarySheetView.h"
#include "ui/studio/ActionStudioView.h"
#include "ui/studio/MoreSheetView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The provider counts for the connect sheet alone; open() passes m_connectProvider for the other
// sheets too, where it is ignored.
QString titleOf(SheetPresenter::Sheet sheet, const std::optional<AIProvider> &provider)
{
    using Sheet = SheetPresenter::Sheet;
    switch (sheet) {
    case Sheet::more:
        return QStringLiteral("More");
    case Sheet::studio:
        return QStringLiteral("Action Studio");
    case Sheet::inputModal:
        return QStringLiteral("Quenvara");
    case Sheet::library:
        return QStringLiteral("Manage Actions");
    case Sheet::engineRoom:
        return QStringLiteral("Engine Room");
    case Sheet::usage:
        return QStringLiteral("Usage");
    case Sheet::connect:
        return QStringLiteral("Connect ") + (provider ? title(*provider) : QString());
    }
    // Reached just by a value outside the enum. With no default branch, a compiler can warn when a
    // new sheet has no case here.
    return {};
}

// The dialog's objectName, after its sheet.
QString dialogName(SheetPresenter::Sheet sheet)
{
    using Sheet = SheetPresenter::Sheet;
    switch (sheet) {
    case Sheet::more:
        return QStringLiteral("moreSheetDialog");
    case Sheet::studio:
        return QStringLiteral("studioSheetDialog");
    case Sheet::inputModal:
        return QStringLiteral("inputModalSheetDialog");
    case Sheet::library:
        return QStringLiteral("librarySheetDialog");
    case Sheet::engineRoom:
        return QStringLiteral("engineRoomSheetDialog");
    case Sheet::usage:
        return QStringLiteral("usageSheetDialog");
    case Sheet::connect:
        return QStringLiteral("connectSheetDialog");
    }
    return {};
}

} // namespace

// The window becomes the QObject parent, so the presenter is destroyed with it at the latest.
SheetPresenter::SheetPresenter(AppViewModel &viewModel, QWidget *window)
    : QObject(window)
    , m_viewModel(viewModel)
    , m_window(window)
{
    // One slot serves the whole list because sync() reads the state afresh and doesn't need to
    // know which signal came. The list compiles just as long as the signals share one signature.
    for (auto signal : { &AppViewModel::isMoreSheetPresentedChanged, &AppViewModel::isStudioPresentedChanged,
             &AppViewModel::isInputModalPresentedChanged, &AppViewModel::isActionLibraryPresentedChanged,
             &AppViewModel::isEngineRoomPresentedChanged, &AppViewModel::isUsagePresentedChanged,
             &AppViewModel::providerConnectSheetProviderChanged })
        connect(&m_viewModel, signal, this, &SheetPresenter::sync);
    // Flags that were already on before the connections were made sent no signal here, so their
    // sheets are opened now.
    sync();
}

SheetDialog *SheetPresenter::dialog(Sheet sheet) const { return m_dialogs[size_t(sheet)].data(); }

// Six sheets have a flag of their own; the connect sheet counts as requested while the view model
// names a provider for it.
bool SheetPresenter::isRequested(Sheet sheet) const
{
    switch (sheet) {
    case Sheet::more:
        return m_viewModel.isMoreSheetPresented();
    case Sheet::studio:
        return m_viewModel.isStudioPresented();
    case Sheet::inputModal:
        return m_viewModel.isInputModalPresented();
    case Sheet::library:
        return m_viewModel.isActionLibraryPresented();
    case Sheet::engineRoom:
        return m_viewModel.isEngineRoomPresented();
    case Sheet::usage:
        return m_viewModel.isUsagePresented();
    case Sheet::connect:
        return m_viewModel.providerConnectSheetProvider().has_value();
    }
    return false;
}

// Goes over the sheets in enum order until a pass ends with no further change reported. If
// building a sheet sets another flag, the nested call just sets m_syncAgain and returns, and the
// loop makes a second pass that sees the new flag.
void SheetPresenter::sync()
{
    // A flag written while we open or close a sheet is handled once we are done.
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    m_syncing = true;
    do {
        // Cleared before the pass, not after it, so a change reported during the pass isn't lost.
        m_syncAgain = false;
        for (int i = 0; i < kSheetCount; ++i) {
            const auto sheet = Sheet(i);
            const bool requested = isRequested(sheet);
            const bool shown = m_dialogs[size_t(i)] != nullptr;
            if (sheet == Sheet::connect && requested && shown
                && m_connectProvider != m_viewModel.providerConnectSheetProvider())
                close(sheet); // another provider: a new sheet for it
            // Looks at the slot again instead of at shown, which is out of date after the close
            // above. With a sheet open for gemini and openAI now asked for, shown is still true
            // but the slot is empty, so the new sheet opens in the same pass.
            if (requested && !m_dialogs[size_t(i)])
                open(sheet);
            else if (!requested && shown)
                close(sheet);
        }
    } while (m_syncAgain);
    m_syncing = false;
}

// The connect sheet prefers the Engine Room dialog, then the active window, then the main window.
// As engineRoom comes before connect in the enum, its dialog already exists when both are
// requested in one pass.
QWidget *SheetPresenter::parentFor(Sheet sheet) const
{
    if (sheet == Sheet::connect) {
        if (SheetDialog *engineRoom = dialog(Sheet::engineRoom))
            return engineRoom;
        if (QWidget *active = QApplication::activeWindow())
            return active;
        return m_window ? m_window->window() : nullptr;
    }
    // The other sheets belong to the main window, so closing one never takes another with it.
    return m_window ? m_window->window() : nullptr;
}

void SheetPresenter::open(Sheet sheet)
{
    // Must come first: the title below and the content from makeContent() both read
    // m_connectProvider.
    if (sheet == Sheet::connect)
        m_connectProvider = m_viewModel.providerConnectSheetProvider();
    auto *dialog = new SheetDialog(titleOf(sheet, m_connectProvider), parentFor(sheet));
    dialog->setObjectName(dialogName(sheet));
    dialog->setContent(makeContent(sheet, dialog));
    m_dialogs[size_t(sheet)] = dialog;
    // Queued, so that sync() runs from the event loop after the destruction is over and not in the
    // middle of it.
    connect(dialog, &QDialog::finished, this, [this, sheet] { dismissed(sheet); });
    // A connect sheet goes with the Engine Room sheet it stands on; if it is still asked for, it comes back.
    connect(dialog, &QObject::destroyed, this,
        [this] { QMetaObject::invokeMethod(this, &SheetPresenter::sync, Qt::QueuedConnection); });
    // QDialog::open() returns at once, so the loop in sync() can go on to the next sheet.
    dialog->open();
}

// The slot is emptied before the dialog closes, so dialog() no longer reports a sheet that is on
// its way out.
void SheetPresenter::close(Sheet sheet)
{
    SheetDialog *dialog = m_dialogs[size_t(sheet)];
    m_dialogs[size_t(sheet)] = nullptr;
    if (sheet == Sheet::connect)
        m_connectProvider.reset();
    if (!dialog)
        return;
    // The view model closed it: nothing to write back.
    disconnect(dialog, &QDialog::finished, this, nullptr);
    dialog->close();
}

// The slot is emptied before a flag is written: the setters can lead back to sync(), which would
// otherwise find a filled slot with its flag off and close a dialog that has already finished.
void SheetPresenter::dismissed(Sheet sheet)
{
    m_dialogs[size_t(sheet)] = nullptr;
    switch (sheet) {
    case Sheet::more:
        m_viewModel.setMoreSheetPresented(false);
        break;
    case Sheet::studio:
        cancelStudio();
        break;
    case Sheet::inputModal:
        m_viewModel.setInputModalPresented(false);
        break;
    case Sheet::library:
        m_viewModel.setActionLibraryPresented(false);
        break;
    case Sheet::engineRoom:
        m_viewModel.setEngineRoomPresented(false);
        break;
    case Sheet::usage:
        m_viewModel.setUsagePresented(false);
        break;
    case Sheet::connect:
        // Only the sheet of the provider still asked for clears it.
        if (m_viewModel.providerConnectSheetProvider() == m_connectProvider)
            m_viewModel.setProviderConnectSheetProvider(std::nullopt);
        m_connectProvider.reset();
        break;
    }
}

// Serves both the studio's cancel callback, where the dialog is still open and sync() closes it,
// and dismissed(), where the slot is already empty.
void SheetPresenter::cancelStudio()
{
    m_viewModel.setStudioPresented(false);
    m_viewModel.setEditingActionID(std::nullopt);
}

QWidget *SheetPresenter::makeContent(Sheet sheet, QWidget *parent)
{
    AppViewModel &vm = m_viewModel;
    switch (sheet) {
    case Sheet::more:
        return new MoreSheetView(vm, parent);
    case Sheet::studio:
        // Capturing vm by reference outlives this call, because vm is itself a reference to the
        // view model and not a local object.
        return new ActionStudioView(
            vm, [&vm] { vm.saveStudioDraft(); }, [this] { cancelStudio(); }, parent);
    case Sheet::inputModal:
        return new InputModalView(vm, parent);
    case Sheet::library:
        return new ActionLibrarySheetView(vm, parent);
    case Sheet::engineRoom: {
        auto *page = new QWidget(parent);
        page->setObjectName(QStringLiteral("engineRoomSheet"));
        auto *layout = new QVBoxLayout(page);
        setLayoutMetrics(layout, 0, 0);
        auto *bar = new QVBoxLayout;
        setLayoutMetrics(bar, 16, 12, 16, 4, 0);
        layout->addLayout(bar);
        // The sheet's header carries the titles; the view's own heading is for the Settings window.
        QPushButton *closeButton = addSheetHeader(bar, QStringLiteral("Close"), QStringLiteral("engineRoomClose"),
            QStringLiteral("Engine Room"), EngineRoomView::subtitle())
                                       ->closeButton();
        // The button turns the flag off instead of closing the dialog, so this path runs through
        // sync() and close(). With page as context, the connection ends when the page does.
        connect(closeButton, &QPushButton::clicked, page, [&vm] { vm.setEngineRoomPresented(false); });
        auto *view = new EngineRoomView(vm, page);
        view->setTitlesShown(false);
        layout->addWidget(view, 1);
        // At least the Settings window's size, and tall enough for every connection card.
        page->setMinimumSize(760, 660);
        return page;
    }
    case Sheet::usage:
        return new UsageView(vm, parent);
    case Sheet::connect:
        // open() has just set m_connectProvider; the fallback value applies only if it is empty.
        return new ProviderConnectSheet(vm, m_connectProvider.value_or(AIProvider::openAI), parent);
    }
    return new QWidget(parent);
}

} // namespace qv::ui
