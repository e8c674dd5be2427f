#pragma once

#include "ui/common/Widgets.h"

#include <QString>
#include <QUrl>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace qv::ui {

class Spinner;

// The connect sheet's guided setup: the steps, the key page's two buttons and
// the model the test call will use.
class ConnectGuideCard final : public Card
{
    Q_OBJECT
public:
    ConnectGuideCard(const QUrl &keyPage, QWidget *parent);

    void setDefaultModel(const QString &model);

Q_SIGNALS:
    void openKeyPageClicked();
    void copyKeyPageClicked();

private:
    QLabel *m_defaultModel = nullptr;
};

// A connection error as it came, with its two buttons; hidden while there is none.
class ConnectErrorBox final : public Card
{
    Q_OBJECT
public:
    explicit ConnectErrorBox(QWidget *parent);

    // Empty hides the box.
    void setErrorText(const QString &text);

Q_SIGNALS:
    void copyClicked();
    void openKeyPageClicked();

private:
    QTextEdit *m_view = nullptr;
};

// The key (masked, only in its field), the default choice, the error and
// "Verify & Connect" with a spinner while the test call runs.
class ConnectKeyCard final : public Card
{
    Q_OBJECT
public:
    ConnectKeyCard(const QString &providerTitle, QWidget *parent);

    QString key() const;
    void clearKey();
    void focusKey();
    bool useForEverything() const;
    void setUseForEverything(bool on);
    void setConnecting(bool connecting);
    // A verify failed: the focus to the key field, the error read with it, and Return retries.
    void focusKeyAfterFailure(const QString &error);
    void clearFailure();
    ConnectErrorBox *errorBox() const { return m_errorBox; }

Q_SIGNALS:
    void connectClicked();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void placeSpinner();

    QLineEdit *m_keyField = nullptr;
    QCheckBox *m_useForEverything = nullptr;
    ConnectErrorBox *m_errorBox = nullptr;
    QPushButton *m_connectButton = nullptr;
    Spinner *m_spinner = nullptr;
    bool m_returnRetries = false;
};

} // namespace qv::ui
