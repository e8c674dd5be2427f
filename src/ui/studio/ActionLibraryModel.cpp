/*
 * Turns a set of actions into the flat rows of the library list and paints them. setActions()
 * sorts and folds the actions into entries, and rebuild() filters those by the current search and
 * lays out rows that point back to entries by position. Changes to the list, the recent ids or the
 * search all end in rebuild() and a model reset, while a change of selection only repaints rows.
 * The delegate reads everything through the model's roles; its geometry(), sizeHint() and paint()
 * share one set of measures and have to agree on them.
 */
#include "ui/studio/ActionLibraryModel.h"

#include "model/ActionOrdering.h"
#include "model/BidiText.h"
#include "ui/common/HexColor.h"
#include "ui/common/ListRow.h"
#include "ui/common/Symbols.h"
#include "ui/common/Theme.h"
#include "ui/studio/ActionLibrarySections.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>

namespace qv::ui {

namespace {

// Pixel measures shared by the delegate's methods. A change here moves the painted parts and the
// row heights together; a number written into just one of the methods would let them drift apart.
constexpr int kCardPadding = 4;
constexpr int kSectionGap = 14;
constexpr int kHeaderGap = 6;
constexpr int kListMargin = 2;
constexpr int kRowMarginX = 10;
constexpr int kRowMarginY = 8;
constexpr int kTextGap = 3;
constexpr int kSpacing = 12;
constexpr int kIconBox = 24;
constexpr int kIconSize = 20;
constexpr int kCheckSize = 18;
constexpr int kPinSize = 16;
// More characters than any row can show; eliding a huge name costs only this much.
constexpr qsizetype kLongestShownName = 1000;

QFont headerFont() { return Theme::font(Theme::type().footnote, QFont::DemiBold); }
QFont nameFont() { return Theme::font(Theme::type().body); }
QFont providerFont() { return Theme::font(Theme::type().caption); }

} // namespace

ActionLibraryModel::ActionLibraryModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ActionLibraryModel::setActions(
    const QList<AIAction> &visible, const QList<QUuid> &recent, const QCollator &collator)
{
    QList<AIAction> sorted = visible;
    sortActionsInDisplayOrder(sorted, collator);
    // Folding is the costly part: an unchanged action keeps its folded texts.
    // The rows shown now keep reading the old entries until the reset begins,
    // so they are copied (shared, not deep) rather than moved out.
    std::vector<Entry> entries;
    // Positions in this vector are what the id map, the match flags and the rows store, so its
    // order must not change once they are built.
    entries.reserve(size_t(sorted.size()));
    QHash<QUuid, int> entryByID;
    entryByID.reserve(sorted.size());
    for (const AIAction &action : sorted) {
        // The lookup gives the first entry with this id. A second action sharing the id is
        // compared with that one and, if it differs, is folded again.
        const int was = m_entryByID.value(action.id, -1);
        if (was >= 0 && m_entries[size_t(was)].action == action) {
            entries.push_back(m_entries[size_t(was)]);
        } else {
            entries.push_back({ action, foldForLibrarySearch(action.name), foldForLibrarySearch(action.systemPrompt),
                foldForLibrarySearch(action.skills.join(QLatin1Char(' '))) });
        }
        // Two actions sharing an id: the first in display order answers for both.
        if (!entryByID.contains(action.id))
            entryByID.insert(action.id, int(entries.size()) - 1);
    }
    // Set directly rather than through setRecent(), which would rebuild over the old entries
    // first.
    m_recent = recent;
    // The match flags go by position, and positions may now mean other actions. rebuild() compares
    // only the sizes, so a new list of equal length would otherwise be narrowed by stale flags.
    m_matchedNeedle.reset();
    rebuild(&entries, &entryByID);
}

void ActionLibraryModel::setRecent(const QList<QUuid> &recent)
{
    if (recent == m_recent)
        return;
    m_recent = recent;
    // The entries and the search are unchanged, so the flags of the last search still hold and can
    // narrow this pass.
    rebuild();
}

void ActionLibraryModel::setSelected(const std::optional<QUuid> &selected)
{
    if (selected == m_selected)
        return;
    const std::optional<QUuid> before = m_selected;
    // Stored before the signals go out, because a view may read SelectedRole while handling
    // dataChanged.
    m_selected = selected;
    // Only the two rows whose mark changes repaint.
    for (const std::optional<QUuid> &id : { before, selected }) {
        if (!id)
            continue;
        // A selected action that the search filters out has no row, so nothing repaints. The
        // selection itself is kept, and the mark is back when the row is.
        const QModelIndex index = rowOf(*id);
        if (index.isValid())
            Q_EMIT dataChanged(index, index, { SelectedRole, Qt::AccessibleTextRole });
    }
}

void ActionLibraryModel::setQuery(const QString &query)
{
    // Stored even when the normalized search stays the same, so query() returns the latest text as
    // given.
    m_query = query;
    const QString needle = normalizedLibraryQuery(query);
    if (needle == m_needle && !m_rows.empty())
        return;
    m_needle = needle;
    rebuild();
}

bool ActionLibraryModel::matches(const Entry &entry) const
{
    // An empty search matches every entry. Otherwise one hit in the name, the prompt or the skills
    // is enough.
    return m_needle.isEmpty() || libraryTextContains(entry.name, m_needle)
        || libraryTextContains(entry.prompt, m_needle) || libraryTextContains(entry.skills, m_needle);
}

void ActionLibraryModel::rebuild(std::vector<Entry> *replacement, QHash<QUuid, int> *replacementByID)
{
    // Everything is worked out before the reset begins: until then the views
    // still read the rows shown now (a view keeps its current row by id).
    const std::vector<Entry> &entries = replacement ? *replacement : m_entries;
    // Lookups go through these two references up to the reset, so the same code serves the current
    // entries and a replacement.
    const QHash<QUuid, int> &entryByID = replacementByID ? *replacementByID : m_entryByID;
    std::vector<int> pinned, recent, remaining;
    // A text that holds this search on whole characters holds every search this
    // one holds on whole characters, so only the last matches can match now.
    const bool narrowed = m_matchedNeedle && !m_matchedNeedle->isEmpty() && m_matched.size() == entries.size()
        && libraryTextContains(m_needle, *m_matchedNeedle);
    std::vector<char> matched(entries.size(), 0);
    QSet<int> inRecent;
    int matchCount = 0;
    // Going from "ma" to "mail" tests only the entries that matched "ma"; going back from "mail"
    // to "ma" tests them all, since the shorter search can match more.
    for (size_t i = 0; i < entries.size(); ++i) {
        if ((narrowed && !m_matched[i]) || !matches(entries[i]))
            continue;
        matched[i] = 1;
        ++matchCount;
    }
    // Follows the order of the recent ids, not the display order. Ids without an entry, entries
    // that do not match, pinned ones and repeated ids are skipped.
    for (const QUuid &id : m_recent) {
        const int entry = entryByID.value(id, -1);
        if (entry < 0 || !matched[size_t(entry)] || entries[size_t(entry)].action.isPinned || inRecent.contains(entry))
            continue;
        inRecent.insert(entry);
        recent.push_back(entry);
    }
    // Each matching entry lands in exactly one section. With A pinned, B and C unpinned and the
    // recent ids C, A, C, this gives pinned A, recent C and remaining B: six rows with the three
    // headers.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!matched[i])
            continue;
        if (entries[i].action.isPinned)
            pinned.push_back(int(i));
        else if (!inRecent.contains(int(i)))
            remaining.push_back(int(i));
    }

    std::vector<Row> rows;
    QHash<QUuid, int> rowByID;
    // Without a match there are no rows at all, not even headers.
    if (matchCount > 0) {
        rows.reserve(size_t(matchCount) + 3);
        rowByID.reserve(matchCount);
        const auto add = [&](Section section, const std::vector<int> &sectionEntries) {
            rows.push_back({ section, -1 });
            for (size_t i = 0; i < sectionEntries.size(); ++i) {
                const QUuid &id = entries[size_t(sectionEntries[i])].action.id;
                // The row is pushed just after this, so rows.size() is already its position. When
                // two listed actions share an id, the upper row answers for it.
                if (!rowByID.contains(id))
                    rowByID.insert(id, int(rows.size()));
                // The last two values mark the ends of the section's card; a lone row is both
                // first and last.
                rows.push_back({ section, sectionEntries[i], i == 0, i + 1 == sectionEntries.size() });
            }
        };
        if (!pinned.empty())
            add(Section::pinned, pinned);
        if (!recent.empty())
            add(Section::recent, recent);
        // "All Actions" stays, even with no rows left in it.
        add(Section::all, remaining);
    }

    // The members the views read change together between begin and end, so no view sees new rows
    // over old entries.
    beginResetModel();
    // After this swap the reference named entries holds the old list when a replacement was given,
    // so nothing below may look up a row's entry through it.
    if (replacement)
        m_entries.swap(*replacement);
    if (replacementByID)
        m_entryByID.swap(*replacementByID);
    m_matched = std::move(matched);
    m_matchedNeedle = m_needle;
    m_matchCount = matchCount;
    m_rows = std::move(rows);
    m_rowByID = std::move(rowByID);
    // Same order as in isSectionShown(): pinned, recent, all. The last is true for any match, even
    // when its header stands alone.
    m_shows[0] = !pinned.empty();
    m_shows[1] = !recent.empty();
    m_shows[2] = matchCount > 0;
    endResetModel();
}

// These names are also what isSectionShown() and rows() compare with, so a renamed section has to
// change in all of them.
QString ActionLibraryModel::sectionName(Section section)
{
    switch (section) {
    case Section::pinned:
        return QStringLiteral("pinned");
    case Section::recent:
        return QStringLiteral("recent");
    case Section::all:
        return QStringLiteral("all");
    }
    return {};
}

// A flat list: a valid parent is a row, and rows have no children.
int ActionLibraryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

bool ActionLibraryModel::isHeader(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].entry < 0;
}

const AIAction *ActionLibraryModel::actionAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].entry < 0)
        return nullptr;
    // Points into the model's own entries. setActions() replaces those, so the pointer must not be
    // kept across it.
    return &m_entries[size_t(m_rows[size_t(row)].entry)].action;
}

QVariant ActionLibraryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    // Section and header state are answered first because headers and action rows both have them.
    if (role == SectionRole)
        return sectionName(row.section);
    if (role == IsHeaderRole)
        return row.entry < 0;
    if (row.entry < 0) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            switch (row.section) {
            case Section::pinned:
                return QStringLiteral("Pinned");
            case Section::recent:
                return QStringLiteral("Recent");
            case Section::all:
                return QStringLiteral("All Actions");
            }
        }
        // A header has no value for the remaining roles; toBool() on the result reads as false, so
        // a header is never first, last, pinned or selected.
        return {};
    }
    const AIAction &action = m_entries[size_t(row.entry)].action;
    const bool selected = m_selected && *m_selected == action.id;
    switch (role) {
    case Qt::DisplayRole:
        return action.name;
    case Qt::AccessibleTextRole: {
        // Screen readers get the marks as words, for example "Translate, <engine label>, selected,
        // pinned".
        QStringList spoken { action.name, providerShortLabel(action.provider) };
        if (selected)
            spoken << QStringLiteral("selected");
        if (action.isPinned)
            spoken << QStringLiteral("pinned");
        return spoken.join(QStringLiteral(", "));
    }
    case ActionIDRole:
        return action.id;
    case SelectedRole:
        return selected;
    case PinnedRole:
        return action.isPinned;
    case ProviderRole:
        return providerShortLabel(action.provider);
    case SymbolRole:
        return action.icon;
    case ColorRole:
        return action.colorHex;
    case FirstInSectionRole:
        return row.first;
    case LastInSectionRole:
        return row.last;
    default:
        return {};
    }
}

Qt::ItemFlags ActionLibraryModel::flags(const QModelIndex &index) const
{
    // Without flags a header can be neither selected nor made the current row by the keyboard.
    if (!index.isValid() || isHeader(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool ActionLibraryModel::isSectionShown(const QString &section) const
{
    if (section == QLatin1String("pinned"))
        return m_shows[0];
    if (section == QLatin1String("recent"))
        return m_shows[1];
    if (section == QLatin1String("all"))
        return m_shows[2];
    return false;
}

QList<QModelIndex> ActionLibraryModel::rows(const QString &section) const
{
    QList<QModelIndex> out;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].entry >= 0 && sectionName(m_rows[i].section) == section)
            out.append(index(int(i)));
    }
    return out;
}

QModelIndex ActionLibraryModel::rowOf(const QUuid &id) const
{
    const int row = m_rowByID.value(id, -1);
    // An id that is unknown or filtered out gives an invalid index, which callers have to test
    // for.
    return row < 0 ? QModelIndex() : index(row);
}

// ActionLibraryDelegate

ActionLibraryDelegate::Geometry ActionLibraryDelegate::geometry(const QRect &rowRect, const QModelIndex &index)
{
    Geometry g;
    const bool first = index.data(ActionLibraryModel::FirstInSectionRole).toBool();
    const bool last = index.data(ActionLibraryModel::LastInSectionRole).toBool();
    // Only the ends of a section are inset vertically, so neighbouring rows' boxes touch inside
    // the card.
    g.box = rowRect.adjusted(kCardPadding, first ? kCardPadding : 0, -kCardPadding, last ? -kCardPadding : 0);
    const QRect inner = g.box.adjusted(kRowMarginX, kRowMarginY, -kRowMarginX, -kRowMarginY);
    // QRect::center() rounds down for even sizes, hence the + 1: in a 24 pixel high area starting
    // at 0 the centre is 11, and 11 - 12 + 1 puts the box at 0.
    g.icon = QRect(inner.left(), inner.center().y() - kIconBox / 2 + 1, kIconBox, kIconBox);
    // An exclusive edge that moves left with each mark. With inner from 0 to 300, the pin starts
    // at 284 and the edge becomes 272; the check starts at 254 and the edge becomes 242. The text
    // starts at 36, leaving it 206 pixels, or 264 without marks.
    int right = inner.right() + 1;
    if (index.data(ActionLibraryModel::PinnedRole).toBool()) {
        g.pin = QRect(right - kPinSize, inner.center().y() - kPinSize / 2 + 1, kPinSize, kPinSize);
        right = g.pin.left() - kSpacing;
    }
    // The check mark stands before the pin.
    if (index.data(ActionLibraryModel::SelectedRole).toBool()) {
        g.check = QRect(right - kCheckSize, inner.center().y() - kCheckSize / 2 + 1, kCheckSize, kCheckSize);
        right = g.check.left() - kSpacing;
    }
    // The text column starts after the symbol's box whether or not a symbol is drawn.
    const int textLeft = g.icon.right() + 1 + kSpacing;
    // A row too narrow for its marks gets an empty text column, not a negative width.
    const int textWidth = qMax(0, right - textLeft);
    const int nameHeight = QFontMetrics(nameFont()).height();
    const int providerHeight = QFontMetrics(providerFont()).height();
    const int textTop = inner.center().y() - (nameHeight + kTextGap + providerHeight) / 2 + 1;
    g.name = QRect(textLeft, textTop, textWidth, nameHeight);
    g.provider = QRect(textLeft, textTop + nameHeight + kTextGap, textWidth, providerHeight);
    return g;
}

QSize ActionLibraryDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Asked for every row on each search: the fonts are measured once.
    static const int headerText = QFontMetrics(headerFont()).height();
    static const int rowText
        = qMax(QFontMetrics(nameFont()).height() + kTextGap + QFontMetrics(providerFont()).height(), kIconBox);
    // Width 1: a long name never widens the list; it is elided instead.
    if (index.data(ActionLibraryModel::IsHeaderRole).toBool()) {
        // The first header needs only the list's margin above it; later ones keep a larger gap
        // from the card before.
        const int gap = index.row() == 0 ? kListMargin : kSectionGap;
        return { 1, gap + headerText + kHeaderGap };
    }
    const bool first = index.data(ActionLibraryModel::FirstInSectionRole).toBool();
    const bool last = index.data(ActionLibraryModel::LastInSectionRole).toBool();
    // Has to allow for what geometry() takes off. With a text block of 30 pixels a middle row is
    // 46 high, a first or last one 50 and a lone one 54.
    return { 1, (first ? kCardPadding : 0) + (last ? kCardPadding : 0) + 2 * kRowMarginY + rowText };
}

void ActionLibraryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ThemeColors &c = Theme::instance().colors();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(ActionLibraryModel::IsHeaderRole).toBool()) {
        // Drawn at the bottom, less the gap that sizeHint() added, so the extra space above a
        // later header stays empty.
        const QRect text = option.rect.adjusted(6, 0, 0, -kHeaderGap);
        painter->setFont(headerFont());
        painter->setPen(c.secondaryText);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, index.data().toString());
        painter->restore();
        return;
    }

    // The section's card: each row paints its own slice of one rounded box.
    const bool first = index.data(ActionLibraryModel::FirstInSectionRole).toBool();
    const bool last = index.data(ActionLibraryModel::LastInSectionRole).toBool();
    // Away from the section's ends the box reaches 40 pixels past the row, more than its corner
    // radius of 14, and the clip cuts that off. A middle row thus shows just the two straight
    // sides. The half pixel insets put the 1 pixel border on whole pixels.
    painter->setClipRect(option.rect);
    const QRectF card = QRectF(option.rect).adjusted(0.5, first ? 0.5 : -40, -0.5, last ? -0.5 : 40);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 14, 14);
    painter->fillPath(cardPath, c.surface);
    painter->setPen(QPen(c.border, 1.0));
    painter->drawPath(cardPath);

    const Geometry g = geometry(option.rect, index);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    // A widget without this property reads as 0, which matches no action row, because row 0 is a
    // header and has returned above.
    const bool pressed = option.widget && option.widget->property("pressedRow").toInt() == index.row();
    paintListRowState(*painter, g.box, pressed, option.state.testFlag(QStyle::State_MouseOver), focused);

    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto drawSymbol = [&](const QString &symbol, const QColor &color, int size, const QRect &where) {
        // Asked for at the device's pixel ratio but drawn into a rectangle of logical size, so it
        // stays sharp on scaled screens. A null pixmap draws nothing, and the text stays where it
        // is.
        const QPixmap pixmap = symbolPixmap(symbol, color, size, ratio);
        if (pixmap.isNull())
            return;
        painter->drawPixmap(
            QRect(where.center().x() - size / 2 + 1, where.center().y() - size / 2 + 1, size, size), pixmap);
    };
    drawSymbol(index.data(ActionLibraryModel::SymbolRole).toString(),
        // Against the hovered row's fill, the closest to the icon of what is under it.
        userMarkColor(colorFromHex(index.data(ActionLibraryModel::ColorRole).toString()), c.surfaceRaised), kIconSize,
        g.icon);
    // geometry() leaves the rectangle null for a mark the row does not have.
    if (!g.check.isNull())
        drawSymbol(QStringLiteral("checkmark.circle.fill"), Theme::instance().colors().systemBlue, kCheckSize, g.check);
    if (!g.pin.isNull())
        drawSymbol(QStringLiteral("pin.fill"), Theme::instance().colors().systemOrange, kPinSize, g.pin);

    // Names are drawn as typed (never markup) and cut at the text column.
    const QFont name = nameFont();
    painter->setFont(name);
    painter->setPen(c.text);
    // The name is cut to the length limit before it is measured and isolated only after eliding,
    // so the ellipsis cannot remove anything that the isolation adds.
    painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        bidi::isolated(QFontMetrics(name).elidedText(
            index.data().toString().left(kLongestShownName), Qt::ElideRight, g.name.width())));
    const QFont provider = providerFont();
    painter->setFont(provider);
    painter->setPen(c.secondaryText);
    painter->drawText(g.provider, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(provider).elidedText(
            index.data(ActionLibraryModel::ProviderRole).toString(), Qt::ElideRight, g.provider.width()));
    painter->restore();
}

} // namespace qv::ui
