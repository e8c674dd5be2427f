#include "ui/support/GuiFixture.h"

#include "support/PlatformWords.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>

namespace qv::test {

GuiFixture::~GuiFixture() { app.reset(); }

QuenvaraApp &GuiFixture::startApp()
{
    if (!vm)
        start();
    app = std::make_unique<QuenvaraApp>(vm);
    return *app;
}

MainWindow &GuiFixture::showMain()
{
    if (!app)
        startApp();
    app->showMainWindow();
    pump();
    return *app->mainWindow();
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QList<QWidget *> tabChain(QWidget *window)
{
    QList<QWidget *> stops;
    QWidget *widget = window;
    // The chain is a ring; a stop seen twice ends it.
    for (int guard = 0; guard < 10000; ++guard) {
        widget = widget->nextInFocusChain();
        if (!widget || widget == window)
            break;
        if (widget->window() != window || !(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible()
            || !widget->isEnabled() || widget->focusProxy())
            continue;
        if (stops.contains(widget))
            break;
        stops.append(widget);
    }
    return stops;
}

QStringList tabStopFaults(QWidget *window)
{
    QStringList faults;
    for (QWidget *stop : tabChain(window)) {
        const QString what
            = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(stop->metaObject()->className()), stop->objectName());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(stop);
        if (!iface) {
            faults << what + QStringLiteral(": not on the accessibility bus");
            continue;
        }
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::Client || role == QAccessible::Pane || role == QAccessible::Grouping
            || role == QAccessible::Window || role == QAccessible::NoRole || role == QAccessible::Border
            || role == QAccessible::Separator)
            faults << what + QStringLiteral(": a container (role %1)").arg(int(role));
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            faults << what + QStringLiteral(": no accessible name");
        if (iface->text(QAccessible::Description).contains(QLatin1Char('<')))
            faults << what + QStringLiteral(": markup in its description");
        // Its own size: a stop scrolled out of its page has no visible region, yet is fine.
        if (stop->width() < 4 || stop->height() < 4)
            faults << what + QStringLiteral(": no visible size");
    }
    return faults;
}

QString screenshotFolder() { return qEnvironmentVariable("QUENVARA_SCREENSHOTS"); }

QStringList textsShownBy(QWidget *root)
{
    QStringList texts;
    QList<QWidget *> widgets { root };
    widgets += root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
              << widget->windowTitle() << widget->statusTip();
        for (const QAction *action : widget->actions())
            texts << action->text() << action->toolTip();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            texts << line->text() << line->placeholderText();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            texts << plain->toPlainText() << plain->placeholderText();
        if (auto *rich = qobject_cast<QTextEdit *>(widget))
            texts << rich->toPlainText() << rich->placeholderText();
        if (auto *group = qobject_cast<QGroupBox *>(widget))
            texts << group->title();
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            const QAbstractItemModel *model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QModelIndex index = model->index(row, column);
                    texts << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString()
                          << index.data(Qt::AccessibleTextRole).toString();
                }
            }
        }
    }
    texts.removeAll(QString());
    return texts;
}

void expectNoForeignPlatformWords(QWidget *root, const QString &state)
{
    for (const QString &text : textsShownBy(root)) {
        const QStringList words = foreignPlatformWords(text);
        EXPECT_TRUE(words.isEmpty()) << state.toStdString() << " shows \"" << text.toStdString() << "\"";
    }
}

bool saveScreenshot(QWidget *widget, const QString &name)
{
    // Every gallery state is also read for texts that name the other platform.
    expectNoForeignPlatformWords(widget, name);
    const QString folder = screenshotFolder();
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    if (auto *layout = widget->layout())
        layout->activate();
    pump(20);
    // No hover left over from an earlier click: the offscreen pointer never leaves.
    QList<QWidget *> widgets = widget->findChildren<QWidget *>();
    widgets.append(widget);
    for (QWidget *child : widgets) {
        if (child->testAttribute(Qt::WA_UnderMouse)) {
            child->setAttribute(Qt::WA_UnderMouse, false);
            child->update();
        }
    }
    pump(5);
    const QString scheme = ui::Theme::instance().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString path = QDir(folder).filePath(name + QLatin1Char('-') + scheme + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG");
}

void forEachScheme(const std::function<void(ui::ColorScheme)> &body)
{
    for (ui::ColorScheme scheme : { ui::ColorScheme::light, ui::ColorScheme::dark }) {
        ui::Theme::instance().setForcedScheme(scheme);
        pump();
        body(scheme);
    }
    ui::Theme::instance().setForcedScheme(ui::ColorScheme::light);
}

void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    } while (timer.elapsed() < ms);
}

} // namespace qv::test
