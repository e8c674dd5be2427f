#pragma once

#include "model/ActionEnums.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class Card;
class Spinner;

// Connects one cloud provider: where to get a key, the key itself (masked, only
// in its field), a test call through the view model, and the default choice.
class ProviderConnectSheet final : public QWidget
{
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    ProviderConnectSheet(AppViewModel &viewModel, AIProvider provider, QWidget *parent = nullptr);
    ~ProviderConnectSheet() override;
    AIProvider provider() const { return m_provider; }

    // The provider's API key page (the documentation page for the others).
    static QUrl keyPageURL(AIProvider provider);
    // "OpenAI • ChatGPT and Codex".
    static QString headerLine(AIProvider provider);
    // Where "Open Key Page" goes; the desktop's browser unless replaced (tests).
    static void setUrlOpener(UrlOpener opener);

    bool isConnecting() const { return m_isConnecting; }
    // The error shown, if any (with any echoed key masked).
    std::optional<QString> errorText() const { return m_errorText; }

    // Button actions.
    void verifyAndConnect();
    void closeSheet();
    void copyKeyPageURL();
    void openKeyPage();
    void copyError();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyProviderDefaults();
    void setConnecting(bool connecting);
    void setError(const std::optional<QString> &text);
    void syncDefaultModel();
    // The sheet was closed: the key goes, and a late answer changes nothing here.
    void dismissed();
    void placeSpinner();
    void fitWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;

    AppViewModel &m_viewModel;
    AIProvider m_provider;
    bool m_isConnecting = false;
    bool m_dismissed = false;
    bool m_defaultsApplied = false;
    std::optional<QString> m_errorText;

    QLabel *m_defaultModelLabel = nullptr;
    QLineEdit *m_keyField = nullptr;
    QCheckBox *m_useForEverything = nullptr;
    Card *m_errorBox = nullptr;
    QTextEdit *m_errorView = nullptr;
    QPushButton *m_connectButton = nullptr;
    Spinner *m_spinner = nullptr;
};

} // namespace qv::ui
