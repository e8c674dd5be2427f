/*
 * Tells assistive technology what custom controls are and makes a set of buttons act as one radio
 * group. The setters keep a role and a checked flag as dynamic properties on the widget, and a
 * factory registered with Qt builds an interface that reads them back when asked. ChoiceGroup
 * builds on both: it takes the checked flags and the single Tab stop from the owner's predicate
 * and handles the arrow keys in an event filter. The owner has to call sync() when the choice
 * changes by other means.
 */
#include "ui/common/Accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QTextDocumentFragment>
#include <QWidget>

namespace qv::ui {

namespace {

// Stored on the widget, the role lives as long as it does; roleFactory leaves widgets without this
// property alone.
constexpr char kRoleProperty[] = "qvAccessibleRole";
constexpr char kCheckedProperty[] = "qvAccessibleChecked";

// A tooltip in markup (runtime text is wrapped so Qt shows it as typed) read as its text.
QString plainText(const QString &text)
{
    // Plain text skips the HTML reader, which would collapse its line breaks and runs of spaces.
    if (!Qt::mightBeRichText(text))
        return text;
    return QTextDocumentFragment::fromHtml(text).toPlainText();
}

// QAccessibleWidget is its own action interface: the press below is what it offers.
class RoleAccessible final : public QAccessibleWidget
{
public:
    RoleAccessible(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            QString name = widget()->accessibleName();
            // Without an explicit name, a button gives its label minus the mnemonic mark ("&Save"
            // reads "Save") and a window gives its title.
            if (name.isEmpty()) {
                if (auto *button = qobject_cast<const QAbstractButton *>(widget()))
                    name = button->text().remove(QLatin1Char('&'));
                else if (widget()->isWindow())
                    name = widget()->windowTitle();
            }
            return name;
        }
        case QAccessible::Description: {
            const QString description = widget()->accessibleDescription();
            return description.isEmpty() ? plainText(widget()->toolTip()) : description;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (role() == QAccessible::RadioButton) {
            s.checkable = true;
            // Comes from setAccessibleChecked, not isChecked(), so a button that isn't checkable
            // can still report being chosen.
            s.checked = widget()->property(kCheckedProperty).toBool();
        }
        if (role() == QAccessible::EditableText) {
            // Text to read and select, not to edit.
            s.readOnly = true;
            s.editable = false;
            s.selectableText = true;
            s.multiLine = true;
        }
        return s;
    }

    QStringList actionNames() const override
    {
        // Replaces the base class's list instead of adding to it.
        return isPressable() ? QStringList { pressAction() } : QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        if (!isPressable() || actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (!widget()->isEnabled())
            return;
        if (auto *button = qobject_cast<QAbstractButton *>(widget())) {
            button->click();
            return;
        }
        // A painted control that clicks on Space as a button does.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        // No release follows, so the control has to act on the press itself. Delivery is
        // synchronous, which lets the event live on the stack.
        QCoreApplication::sendEvent(widget(), &press);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    bool isPressable() const
    {
        // The role decides, not the widget's class.
        return role() == QAccessible::Button || role() == QAccessible::RadioButton || role() == QAccessible::PageTab;
    }
};

// Null passes the question on to other factories and Qt's own interfaces. An interface returned
// here is cached and owned by Qt.
QAccessibleInterface *roleFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    // The static's initializer registers the factory once per process, on the first call.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
    // An interface made earlier (a name set in a constructor announces itself) is cached
    // with the class's role: drop it, so the next question gets this one.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setAccessibleChecked(QWidget *widget, bool checked)
{
    // An unset property also reads as false; the validity test lets a first call with false be
    // stored and announced.
    if (widget->property(kCheckedProperty).toBool() == checked && widget->property(kCheckedProperty).isValid())
        return;
    widget->setProperty(kCheckedProperty, checked);
    QAccessible::State changed;
    // Marks which flag changed, not its new value. Listeners read that from state(), so the
    // property is set first.
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

ChoiceGroup::ChoiceGroup(QObject *parent, IsChosen isChosen)
    : QObject(parent)
    , m_isChosen(std::move(isChosen))
{
}

void ChoiceGroup::setButtons(const QList<QAbstractButton *> &buttons)
{
    // Buttons that leave the group must lose the filter, or their keys would still arrive here.
    // Entries are null for buttons deleted meanwhile.
    for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
        if (button)
            button->removeEventFilter(this);
    }
    m_buttons.clear();
    for (QAbstractButton *button : buttons) {
        setAccessibleRole(button, QAccessible::RadioButton);
        button->installEventFilter(this);
        m_buttons.append(button);
    }
    sync();
}

void ChoiceGroup::addButton(QAbstractButton *button)
{
    setAccessibleRole(button, QAccessible::RadioButton);
    button->installEventFilter(this);
    m_buttons.append(button);
    sync();
}

// With no enabled chosen button, the first enabled one becomes the stop, so Tab can still reach
// the group. If B of A, B and C is chosen but disabled, Tab lands on A while B still reports
// checked.
void ChoiceGroup::sync()
{
    QAbstractButton *stop = nullptr;
    for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
        // A chosen button that is disabled can't be the stop: Tab would pass the whole group by.
        if (button && !stop && button->isEnabled() && m_isChosen(button))
            stop = button;
    }
    for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
        if (!button)
            continue;
        if (!stop && button->isEnabled())
            stop = button;
        setAccessibleChecked(button, m_isChosen(button));
    }
    for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
        // The others still take a click's focus; Tab passes them by.
        if (button)
            button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool ChoiceGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Shift is not in the mask, so Shift with an arrow moves the choice too.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Hidden and disabled buttons are left out, so the arrows step over them.
    QList<QAbstractButton *> live;
    for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
        if (button && button->isVisible() && button->isEnabled())
            live.append(button);
    }
    const qsizetype at = live.indexOf(static_cast<QAbstractButton *>(watched));
    if (at < 0 || live.isEmpty())
        return false;
    qsizetype next = at;
    const bool rightToLeft = static_cast<QWidget *>(watched)->layoutDirection() == Qt::RightToLeft;
    switch (key->key()) {
    case Qt::Key_Left:
        next = rightToLeft ? at + 1 : at - 1;
        break;
    case Qt::Key_Right:
        next = rightToLeft ? at - 1 : at + 1;
        break;
    case Qt::Key_Up:
        next = at - 1;
        break;
    case Qt::Key_Down:
        next = at + 1;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = live.size() - 1;
        break;
    default:
        return false;
    }
    // Round the ends, as a radio group does.
    next = (next % live.size() + live.size()) % live.size();
    // With three buttons, going back from 0 gives -1 % 3 = -1, and adding 3 gives 2, the last.
    // Going on from 2 gives 3 % 3 = 0.
    QAbstractButton *target = live[next];
    if (target != watched) {
        // Focus first: the click may rebuild the owner's state, and the focus keeps to the choice.
        target->setFocusPolicy(Qt::StrongFocus);
        target->setFocus(Qt::TabFocusReason);
        target->click();
        // Moves the Tab stop to the new choice, or back if the owner didn't take the click. The
        // click may have deleted buttons, so `live` must not be used after it.
        sync();
    }
    // Consumed even when there is nowhere to go; otherwise QAbstractButton's own arrow handling
    // would run as well.
    return true;
}

} // namespace qv::ui
