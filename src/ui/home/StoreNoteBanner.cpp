/*
 * Shows the view model's store note as a card and hides itself while there is none. "Dismiss"
 * doesn't hide the banner directly: it clears the note, and storeNoteChanged brings sync() round
 * to take the banner down.
 */
#include "ui/home/StoreNoteBanner.h"

#include "run/AppViewModel.h"
#include "ui/common/Buttons.h"
#include "ui/common/LayoutMetrics.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qv::ui {

StoreNoteBanner::StoreNoteBanner(AppViewModel &viewModel, QWidget *parent)
    : Card(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("storeNoteBanner"));
    setRadius(14);
    setLayoutMetrics(contentLayout(), 12, 8);
    auto *row = new QHBoxLayout();
    setLayoutMetrics(row, 0, 12);
    m_text = plainLabel(QString(), this, Theme::font(Theme::type().subheadline, QFont::DemiBold));
    m_text->setObjectName(QStringLiteral("storeNoteText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setVariant(m_text, "banner");
    m_dismiss = makeButton(QStringLiteral("Dismiss"), "banner", this);
    m_dismiss->setObjectName(QStringLiteral("storeNoteDismiss"));
    row->addWidget(m_text, 1);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);

    connect(m_dismiss, &QPushButton::clicked, this, [this] { m_viewModel.clearStoreNote(); });
    connect(&m_viewModel, &AppViewModel::storeNoteChanged, this, &StoreNoteBanner::sync);
    connect(&Theme::instance(), &Theme::changed, this, &StoreNoteBanner::applyTheme);
    applyTheme();
    sync();
}

QString StoreNoteBanner::text() const { return m_text->text(); }

// The text is written only for a new note; when the note goes, the old text stays in the hidden
// label.
void StoreNoteBanner::sync()
{
    const std::optional<QString> &note = m_viewModel.storeNote();
    if (note && m_text->text() != *note) {
        setLabelText(m_text, *note);
        m_text->setAccessibleName(*note);
    }
    // isVisibleTo() tells whether the banner would show along with its parent. isVisible() would
    // be false in any window not yet on screen, and the comparison would then mislead.
    if (isVisibleTo(parentWidget()) != note.has_value())
        setVisible(note.has_value());
}

void StoreNoteBanner::applyTheme()
{
    const ThemeColors &c = Theme::instance().colors();
    setFill(c.bannerFill);
    setStroke(c.bannerStroke, 1);
}

} // namespace qv::ui
