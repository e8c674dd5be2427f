/*
 * Gives the studio's boxes their common look and their way of reporting edits. A section stores
 * the shown draft with setDraft, and each user edit goes out as a changed copy through edited(),
 * so the section's own draft moves on only when it is shown a new one. The free functions build
 * titles and captions and refresh a field without disturbing the caret.
 */
#include "ui/studio/StudioSection.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

constexpr int kSectionPadding = 14;
constexpr int kSectionSpacing = 10;

} // namespace

StudioSection::StudioSection(const QString &objectName, const QString &title, QWidget *parent)
    : Card(parent)
{
    // A softly filled rounded box that opens with its title in the headline style.
    setObjectName(objectName);
    setRadius(14);
    setLayoutMetrics(contentLayout(), kSectionPadding, kSectionSpacing);
    if (!title.isEmpty())
        contentLayout()->addWidget(makeStudioTitle(title, this));
}

void StudioSection::applyTheme()
{
    setFill(withAlpha(Theme::instance().colors().secondaryText, 0.08));
    setStroke(QColor(0, 0, 0, 0), 1.0);
}

void StudioSection::editDraft(const std::function<void(AIAction &)> &edit)
{
    // Two edits made before the next setDraft both start from the same draft, so the second signal
    // does not contain the first edit.
    AIAction changed = m_draft;
    edit(changed);
    Q_EMIT edited(changed);
}

QLabel *makeStudioTitle(const QString &text, QWidget *parent)
{
    return plainLabel(text, parent, Theme::font(Theme::type().headline, QFont::DemiBold));
}

QLabel *makeStudioCaption(QWidget *parent, bool semibold)
{
    QLabel *label = plainLabel(
        QString(), parent, Theme::font(Theme::type().caption, semibold ? QFont::DemiBold : QFont::Normal), "secondary");
    label->setWordWrap(true);
    return label;
}

void setFieldText(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    const QString old = field->text();
    int position = field->cursorPosition();
    // The new text is the old one without its outer spaces, so the caret moves left by the leading
    // spaces it had passed. In "  ab" with the caret at 3, leading is 2 and the caret lands at 1,
    // still between a and b.
    if (old.trimmed() == text) {
        int leading = 0;
        while (leading < old.size() && old.at(leading).isSpace())
            ++leading;
        position -= qMin(position, leading);
    }
    // Without the blocker, setText would emit textChanged and a refresh could be taken for typing.
    // setText also moves the caret to the end, so the position is set after it.
    const QSignalBlocker blocker(field);
    field->setText(text);
    field->setCursorPosition(qBound(0, position, int(text.size())));
}

} // namespace qv::ui
