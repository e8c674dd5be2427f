#pragma once

#include "model/RunRecords.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {
class Clipboard;
}

namespace qv::ui {

class ChoiceGroup;
class LongTextEdit;

// The tabs of the debug section, in the order they are offered.
enum class DebugTab { request, response, info };

// "Request", "Response", "Info".
QString rawValue(DebugTab tab);
// The tab whose raw value is exactly `text`.
std::optional<DebugTab> debugTabFromRawValue(const QString &text);
// What a tab shows and copies: the request or response text unchanged, or the
// info rows as "key: value" lines joined by line feeds.
QString debugText(DebugTab tab, const GenerationDebugInfo &info);
// What a text tab shows of a text: all of it up to kMaxShownDebugCharacters,
// else its start and a line saying how much more the copy carries.
inline constexpr qsizetype kMaxShownDebugCharacters = 100000;
QString shownDebugText(const QString &text);

// The debug section of a result: a header with the copy button, the tab picker
// and the selected tab's content. The result panel owns the selected tab.
class ResultDebugTabs final : public QWidget
{
    Q_OBJECT
public:
    ResultDebugTabs(Clipboard &clipboard, QWidget *parent = nullptr);

    void setInfo(const GenerationDebugInfo &info);
    // Lets go of the texts while hidden; the next setInfo shows again.
    void clear();
    void setTab(DebugTab tab);
    DebugTab tab() const { return m_tab; }
    // Expanded results let the text tabs grow taller.
    void setExpanded(bool expanded);

    // Text areas are 120 to 220 high, 300 while expanded.
    static constexpr int minimumTextHeight = 120;
    static constexpr int maximumTextHeight = 220;
    static constexpr int maximumExpandedTextHeight = 300;

Q_SIGNALS:
    // The user picked a tab.
    void tabPicked(qv::ui::DebugTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void rebuildInfoRows();
    void fitTextArea();
    void copySelectedTab();

    Clipboard &m_clipboard;
    GenerationDebugInfo m_info;
    DebugTab m_tab = DebugTab::response;
    bool m_expanded = false;
    bool m_cleared = false;

    QPushButton *m_copyButton = nullptr;
    QPushButton *m_tabButtons[3] = {};
    ChoiceGroup *m_tabChoice = nullptr;
    LongTextEdit *m_text = nullptr;
    QWidget *m_infoList = nullptr;
    QVBoxLayout *m_infoLayout = nullptr;
    QLabel *m_noMetadata = nullptr;
};

} // namespace qv::ui
