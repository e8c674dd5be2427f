/*
 * Flattens two lists of actions into one vector of value rows and answers the view's queries from
 * it. setActions builds a fresh vector, compares it with the held one and swaps it inside a model
 * reset; the other methods only read it. A row's header flag decides which roles answer and
 * whether the row can be selected. The rows are copies, so the action pointers are needed only
 * while setActions runs.
 */
#include "ui/home/ActionSidebarModel.h"

#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QBrush>
#include <QFont>
#include <QSize>

namespace qv::ui {

namespace {

constexpr int kIconSize = 18;
constexpr int kHeaderHeight = 28;
constexpr int kRowHeight = 30;

} // namespace

ActionSidebarModel::ActionSidebarModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

std::vector<ActionSidebarModel::Row> ActionSidebarModel::rowsFor(
    const std::vector<const AIAction *> &pinned, const std::vector<const AIAction *> &all)
{
    std::vector<Row> rows;
    // Two more than the actions, for the headers: 3 pinned and 5 others make 10 rows, with the
    // headers at 0 and 4.
    rows.reserve(size_t(pinned.size() + all.size()) + 2);
    const auto add = [&rows](const QString &header, const std::vector<const AIAction *> &actions) {
        // A header goes in even when its list is empty, so two empty lists still give two rows.
        rows.push_back({ true, QUuid(), header, {}, {} });
        for (const AIAction *action : actions)
            rows.push_back({ false, action->id, action->name, action->icon, action->colorHex });
    };
    add(QStringLiteral("Quick Actions"), pinned);
    add(QStringLiteral("All Actions"), all);
    return rows;
}

bool ActionSidebarModel::setActions(
    const std::vector<const AIAction *> &pinned, const std::vector<const AIAction *> &all)
{
    std::vector<Row> rows = rowsFor(pinned, all);
    // Compares every field of every row in order. A needless reset would make the view drop its
    // selection and current row, so equal rows stop here.
    if (rows == m_rows)
        return false;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

void ActionSidebarModel::themeChanged()
{
    // With no rows, index(int(m_rows.size()) - 1) would be invalid. No roles are named, which
    // tells the view to treat all of them as changed; the rows and the selection stay.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

QModelIndex ActionSidebarModel::rowOf(const QUuid &id) const
{
    if (id.isNull())
        return {};
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // The search runs from the top, so an id in both lists resolves to its pinned row.
        if (!m_rows[i].header && m_rows[i].id == id)
            return index(int(i));
    }
    return {};
}

QUuid ActionSidebarModel::actionIDAt(int row) const
{
    // The range is checked before the cast to size_t: row -1, as an invalid index gives, yields a
    // null id. Headers yield one too.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : QUuid();
}

int ActionSidebarModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ActionSidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    // ActionIDRole falls to the default here, and the empty QVariant converts to a null QUuid.
    if (row.header) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.name;
        case Qt::FontRole:
            return Theme::font(Theme::type().caption, QFont::DemiBold);
        case Qt::ForegroundRole:
            return QBrush(Theme::instance().colors().secondaryText);
        case Qt::SizeHintRole:
            return QSize(0, kHeaderHeight);
        default:
            return {};
        }
    }
    switch (role) {
    // Texts are plain: '&' and markup in names show as typed.
    case Qt::DisplayRole:
        return row.name;
    case Qt::DecorationRole:
        // Shared from the symbol cache: a row paints no icon of its own.
        {
            // Drawn to stand out from the selected row's fill, the darkest (light) or lightest (dark) under it.
            const ThemeColors &c = Theme::instance().colors();
            const QColor under = composite(c.selection, c.surfaceRaised);
            return symbolIcon(row.icon, userMarkColor(colorFromHex(row.colorHex), under), kIconSize);
        }
    case Qt::ToolTipRole:
        return plainToolTip(row.name);
    case Qt::SizeHintRole:
        return QSize(0, kRowHeight);
    case ActionIDRole:
        return row.id;
    default:
        return {};
    }
}

Qt::ItemFlags ActionSidebarModel::flags(const QModelIndex &index) const
{
    // Without flags a header can't be selected or clicked, so the selection stays on rows that
    // have an action.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || m_rows[size_t(index.row())].header)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

} // namespace qv::ui
