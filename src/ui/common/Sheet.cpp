#include "ui/common/Sheet.h"

#include "ui/common/Buttons.h"
#include "ui/common/Keys.h"
#include "ui/common/LayoutMetrics.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace qv::ui {

QList<QKeySequence> closeKeys()
{
    QList<QKeySequence> keys { QKeySequence(Qt::CTRL | Qt::Key_W) };
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}

SheetDialog::SheetDialog(const QString &title, QWidget *parent)
    // Customized hints, or the platform adds its own (minimise and maximise on X11).
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 0);
    // Ctrl+W as GNOME and KDE close a window, whatever the platform theme lists.
    auto *closeShortcut = new QShortcut(this);
    closeShortcut->setKeys(closeKeys());
    closeShortcut->setContext(Qt::WindowShortcut);
    connect(closeShortcut, &QShortcut::activated, this, &QDialog::reject);
}

void SheetDialog::setContent(QWidget *content)
{
    m_content = content;
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->addWidget(content);
    // The content marked its Return button before it had a dialog; without telling the dialog
    // again, showing it would make the first button in the focus chain the default instead.
    for (QPushButton *button : content->findChildren<QPushButton *>()) {
        if (button->isDefault()) {
            m_defaultButton = button;
            button->setDefault(false); // setDefault(true) alone is a no-op on a default button
            button->setDefault(true);
            break;
        }
    }
    // Its content's size, not Qt's default cap of two thirds of the screen, which cut
    // the usage sheet to a couple of rows; only the screen itself bounds it.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    QSize size = box->totalSizeHint().expandedTo(box->totalMinimumSize());
    if (screen)
        size = size.boundedTo(screen->availableSize());
    resize(size);
}

QPushButton *SheetDialog::defaultButton() const { return m_defaultButton.data(); }

void SheetDialog::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = isReturnKey(event->key());
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A focused button of any kind is the one Return presses; from a field only the marked button runs.
        event->accept();
        if (auto *focused = qobject_cast<QAbstractButton *>(focusWidget()); focused && focused->isEnabled())
            focused->click();
        else if (m_defaultButton && m_defaultButton->isVisible() && m_defaultButton->isEnabled())
            m_defaultButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

SheetHeader::SheetHeader(const QString &buttonText, const QString &buttonName, const QString &title,
    const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sheetHeader"));
    auto *bar = new QHBoxLayout(this);
    setLayoutMetrics(bar, 0, 8);
    m_button = makeButton(buttonText, nullptr, this);
    m_button->setObjectName(buttonName);
    auto *titles = new QVBoxLayout;
    setLayoutMetrics(titles, 0, 2);
    m_title = plainLabel(title, this, Theme::font(Theme::type().title3, QFont::DemiBold));
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    titles->addWidget(m_title);
    m_subtitle = plainLabel(subtitle, this, Theme::font(Theme::type().footnote), "secondary");
    m_subtitle->setObjectName(QStringLiteral("sheetSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setVisible(!subtitle.isEmpty());
    titles->addWidget(m_subtitle);
    // As wide as the button, so the titles sit in the middle.
    auto *balance = new QWidget(this);
    balance->setFixedWidth(m_button->sizeHint().width());
    bar->addWidget(m_button, 0, Qt::AlignVCenter);
    bar->addLayout(titles, 1);
    bar->addWidget(balance);
}

SheetHeader *addSheetHeader(QVBoxLayout *layout, const QString &buttonText, const QString &buttonName,
    const QString &title, const QString &subtitle)
{
    auto *header = new SheetHeader(buttonText, buttonName, title, subtitle, layout->parentWidget());
    layout->addWidget(header);
    return header;
}

QPushButton *addSheetBar(
    QVBoxLayout *layout, const QString &buttonText, const QString &buttonName, const QString &title)
{
    return addSheetHeader(layout, buttonText, buttonName, title)->closeButton();
}

void fitSheetHeight(QWidget *content)
{
    QWidget *top = content->window();
    QLayout *layout = top->layout();
    if (!layout)
        return;
    // Nested cards cache their height for a width, and so does each widget's
    // item in its parent's layout (until that widget's own layout runs, later):
    // a box that just hid must not count.
    const auto layouts = top->findChildren<QLayout *>();
    for (QLayout *nested : layouts)
        nested->invalidate();
    const auto widgets = top->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        widget->updateGeometry();
    layout->invalidate();
    layout->activate();
    const int needed
        = layout->hasHeightForWidth() ? layout->totalHeightForWidth(top->width()) : layout->totalSizeHint().height();
    const int height = std::max(needed, top->minimumHeight());
    if (height != top->height())
        top->resize(top->width(), height);
}

} // namespace qv::ui
