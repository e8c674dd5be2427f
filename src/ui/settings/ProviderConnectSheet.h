#pragma once

#include "model/ActionEnums.h"

#include <QUrl>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class ConnectGuideCard;
class ConnectKeyCard;

// Connects one cloud provider: where to get a key, the key itself (masked, only
// in its field), a test call through the view model, and the default choice.
class ProviderConnectSheet final : public QWidget
{
    Q_OBJECT
public:
    ProviderConnectSheet(AppViewModel &viewModel, AIProvider provider, QWidget *parent = nullptr);
    ~ProviderConnectSheet() override;
    AIProvider provider() const { return m_provider; }

    // The provider's API key page (the documentation page for the others).
    static QUrl keyPageURL(AIProvider provider);
    // "OpenAI • ChatGPT and Codex".
    static QString headerLine(AIProvider provider);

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
    void fitWindow();
    void addHeader(QVBoxLayout *content);

    AppViewModel &m_viewModel;
    AIProvider m_provider;
    bool m_isConnecting = false;
    bool m_dismissed = false;
    bool m_defaultsApplied = false;
    std::optional<QString> m_errorText;

    ConnectGuideCard *m_guide = nullptr;
    ConnectKeyCard *m_keyCard = nullptr;
};

} // namespace qv::ui
