#pragma once

// The home canvas alone (or the whole window) over the real view model and the fakes.

#include "run/CanvasFixture.h"
#include "run/io/PdfTestSupport.h"
#include "storage/LocalStore.h"
#include "ui/common/Widgets.h"
#include "ui/home/ActionHubView.h"
#include "ui/home/HomeInputCard.h"
#include "ui/support/GuiFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace qv::test {

class ActionHubFixture : public GuiFixture
{
protected:
    ~ActionHubFixture() override { hub.reset(); }

    // Stores `actions` with the built-ins hidden, so only these are visible; selects `selection` when given.
    void storeOnly(const QList<AIAction> &actions, const std::optional<AIAction> &selection = std::nullopt)
    {
        QList<AIAction> all;
        for (const AIAction &builtIn : mergeMissingBuiltInActions({}))
            all.append(hiddenAction(builtIn.name, builtIn.sortOrder));
        all.append(actions);
        storeActions(all);
        if (selection)
            store->saveSelectedActionID(selection->id);
    }

    ui::ActionHubView &buildHub()
    {
        if (!vm)
            start();
        hub = std::make_unique<ui::ActionHubView>(*vm);
        hub->resize(900, 1100);
        hub->show();
        pump();
        return *hub;
    }

    template <typename T = QWidget> T *part(const char *name) { return find<T>(hub.get(), QString::fromLatin1(name)); }
    ui::QuickInputEditor *editor() { return part<ui::QuickInputEditor>("quickInputEditor"); }

    // A file in the test's HOME.
    QUrl writeFile(const QString &name, const QByteArray &bytes = "x")
    {
        const QString path = QDir::home().filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    QUrl writePDF(const QString &name) { return writeFile(name, pdfWithPages({ QStringLiteral("Invoice 42") })); }

    // A whole drag over `target` ending in a drop; whether the drop was accepted.
    static bool dropOn(QWidget *target, const std::unique_ptr<QMimeData> &data)
    {
        const QMimeData *mime = data.get();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }
    static std::unique_ptr<QMimeData> urls(const QList<QUrl> &list)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setUrls(list);
        return mime;
    }

    std::unique_ptr<ui::ActionHubView> hub;
};

} // namespace qv::test
