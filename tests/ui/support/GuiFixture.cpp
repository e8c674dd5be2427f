/*
 * Helpers for GUI tests: they start the app and its main window, examine widget trees for
 * keyboard, accessibility and wording faults, save screenshots and run the event loop for a while.
 * The fixture builds what is missing on demand, from view model to app to window. A screenshot
 * first has its texts checked, and is then settled, grabbed, compared with the other recent shots
 * and written. The shots share a folder named by an environment variable and a list kept in it,
 * which carries state from one test process to the next. The forced color scheme is shared too, as
 * it lives in the theme singleton.
 */
#include "ui/support/GuiFixture.h"

#include "support/PlatformWords.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace qv::test {

// The app was built from vm, so it is destroyed here, while the fixture's other members still
// exist.
GuiFixture::~GuiFixture() { app.reset(); }

QuenvaraApp &GuiFixture::startApp()
{
    // A test that needs its own setup can call start first, and the existing vm is then used.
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
    // Showing a window only queues much of its work, so events run before the caller gets the
    // reference.
    pump();
    return *app->mainWindow();
}

// An empty result can mean an empty name or a widget without an accessible interface. Qt's cache
// owns the interface, so it is not deleted here.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Lists the widgets that Tab would reach, in order. The window has to be shown first, because
// hidden widgets are skipped and the list would come back empty.
QList<QWidget *> tabChain(QWidget *window)
{
    QList<QWidget *> stops;
    QWidget *widget = window;
    // The chain is a ring; a stop seen twice ends it.
    for (int guard = 0; guard < 10000; ++guard) {
        widget = widget->nextInFocusChain();
        if (!widget || widget == window)
            break;
        // Skips widgets of other windows, those that take focus only by click or not at all,
        // hidden or disabled ones, and those that pass their focus to a proxy.
        if (widget->window() != window || !(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible()
            || !widget->isEnabled() || widget->focusProxy())
            continue;
        if (stops.contains(widget))
            break;
        stops.append(widget);
    }
    return stops;
}

// Returns one readable line per fault, so an empty list means the window passed. One stop can add
// several lines.
QStringList tabStopFaults(QWidget *window)
{
    QStringList faults;
    for (QWidget *stop : tabChain(window)) {
        const QString what
            = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(stop->metaObject()->className()), stop->objectName());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(stop);
        if (!iface) {
            faults << what + QStringLiteral(": not on the accessibility bus");
            // The remaining checks read from the interface, so this stop is finished.
            continue;
        }
        const QAccessible::Role role = iface->role();
        // Focus on a bare container tells a screen reader user nothing about what can be done
        // there.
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

// Empty when the variable is unset, which makes saveScreenshot check the texts but take no
// picture.
QString screenshotFolder() { return qEnvironmentVariable("QUENVARA_SCREENSHOTS"); }

// Hidden widgets are read as well, so texts on pages not currently open are covered too.
QStringList textsShownBy(QWidget *root)
{
    QStringList texts;
    // findChildren leaves out the widget it is called on, so the root is added by hand.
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
            // Every entry is read, not just the current one, since the others appear once the list
            // is opened.
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            const QAbstractItemModel *model = view->model();
            // Without a parent index these calls cover the top-level rows, so nested rows of a
            // tree are not read.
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
        // A non-fatal check, so one run reports every offending text.
        EXPECT_TRUE(words.isEmpty()) << state.toStdString() << " shows \"" << text.toStdString() << "\"";
    }
}

namespace {

// Qt's line-edit icons (the search field's clear button) fade in on their own timer,
// whatever the app's animation switch says: a shot waits until each has settled.
void waitForIconFades(QWidget *root)
{
    const QList<QToolButton *> buttons = root->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        const QVariant opacity = button->property("opacity");
        // Only buttons placed directly in a line edit and having an opacity property are waited
        // for.
        if (!opacity.isValid() || !qobject_cast<QLineEdit *>(button->parentWidget()))
            continue;
        // The result is dropped on purpose: a fade that does not settle within the default timeout
        // delays the shot but does not fail it.
        static_cast<void>(QTest::qWaitFor([button] {
            const qreal value = button->property("opacity").toReal();
            return value <= 0.0 || value >= 1.0;
        }));
    }
}

// Every gallery shot is one state: two shots with the same pixels are the same state
// shot twice. The gallery's programs run one test per process, so the shots of this
// gallery run are listed in the folder ("<sha1> <file>" per line), and a shot whose
// pixels another recent file of the list already has fails the test that took it.
void expectNoIdenticalShot(const QString &folder, const QString &file, const QImage &image)
{
    // One common format makes equal pictures hash equally. With four bytes per pixel the rows also
    // have no padding whose content could differ.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The size is hashed too, since 2x8 and 4x4 images of one color have the same bytes.
    hash.addData(QByteArray::number(pixels.width()) + 'x' + QByteArray::number(pixels.height()));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(pixels.constBits()), pixels.sizeInBytes()));
    const QByteArray digest = hash.result().toHex();

    QFile list(QDir(folder).filePath(QStringLiteral(".gallery-shots")));
    QHash<QString, QByteArray> latest;
    if (list.open(QIODevice::ReadOnly)) {
        // A later line for the same file replaces the earlier one, so a shot taken again counts
        // with its newest pixels.
        for (const QByteArray &line : list.readAll().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            // A SHA-1 digest is 40 hex digits, so the space must be at index 40. This also skips
            // the empty piece after the last newline.
            if (space == 40)
                latest.insert(QString::fromUtf8(line.mid(space + 1)), line.left(space));
        }
        list.close();
    }
    // Files from an earlier gallery run into the same folder don't count.
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-30 * 60);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        // Taking the same shot again may give the same pixels, so a file is not compared with
        // itself.
        if (it.key() == file || it.value() != digest)
            continue;
        const QFileInfo other(QDir(folder).filePath(it.key()));
        if (other.exists() && other.lastModified().toUTC() >= recent)
            ADD_FAILURE() << file.toStdString() << " has the same pixels as " << it.key().toStdString();
    }
    // Added after the comparison and even when a duplicate was found, so later shots are compared
    // with this one too.
    if (list.open(QIODevice::WriteOnly | QIODevice::Append))
        list.write(digest + ' ' + file.toUtf8() + '\n');
}

} // namespace

// Returns true when no folder is set, so tests can expect success whether or not pictures are
// wanted.
bool saveScreenshot(QWidget *widget, const QString &name)
{
    // Every gallery state is also read for texts that name the other platform.
    expectNoForeignPlatformWords(widget, name);
    const QString folder = screenshotFolder();
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    // Applies pending layout changes now, so the picture does not show old positions.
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
    // Lets the repaints requested above happen before the picture is taken.
    pump(5);
    waitForIconFades(widget);
    const QString scheme = ui::Theme::instance().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString file = name + QLatin1Char('-') + scheme + QStringLiteral(".png");
    const QImage image = widget->grab().toImage();
    // The file name includes the scheme, so light and dark shots that look the same are reported
    // as well.
    expectNoIdenticalShot(folder, file, image);
    return image.save(QDir(folder).filePath(file), "PNG");
}

// Ends in the light scheme, whatever was forced before. A fatal assertion inside body returns only
// from body, so the other scheme and this reset still run.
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
    // Runs at least once, so pump(0) still handles what is waiting. The given time is a minimum,
    // as a slow handler can exceed it.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    } while (timer.elapsed() < ms);
}

bool waitPastTimersDueWithin(int ms)
{
    QTimer after;
    after.setSingleShot(true);
    // A coarse timer may fire slightly early, which could be before the timers this one has to
    // outlast.
    after.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&after, &QTimer::timeout);
    after.start(ms);
    // The extra 30 seconds are slack for a slow machine. With ms at 200 the wait normally ends
    // after about 200 ms, and false comes back only after 30200.
    return fired.wait(ms + 30000);
}

// A zero timer fires once control is back in the event loop, so true means the loop has turned
// since the call.
bool waitOneTurn()
{
    bool turned = false;
    QTimer::singleShot(0, qApp, [&turned] { turned = true; });
    return QTest::qWaitFor([&turned] { return turned; }, 30000);
}

} // namespace qv::test
