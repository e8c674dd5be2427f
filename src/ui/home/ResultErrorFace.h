#pragma once

#include "model/ActionEnums.h"
#include "model/RunRecords.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace qv::ui {

class DisclosureButton;

// The result panel's error face: "Error", the message, the technical details
// (folded for each new error) and "Retry", "Connect <provider>", "Restart".
// A plain widget: values in through the setters, clicks out through the signals.
class ResultErrorFace final : public QWidget
{
    Q_OBJECT
public:
    explicit ResultErrorFace(QWidget *parent = nullptr);

    void setError(const EngineState::Error &error);
    // The provider "Connect" offers; none hides the button.
    void setSuggestedProvider(const std::optional<AIProvider> &provider);
    // Folds the technical details, as each new error shows them.
    void foldTechnicalDetails();

Q_SIGNALS:
    void retryRequested();
    void connectRequested();
    void restartRequested();
    void copyDetailsRequested();

private:
    void showTechnicalDetails();

    QLabel *m_message = nullptr;
    DisclosureButton *m_technicalToggle = nullptr;
    QWidget *m_technicalContent = nullptr;
    QLabel *m_technicalText = nullptr;
    QPushButton *m_connectButton = nullptr;
    bool m_hasTechnical = false;
};

} // namespace qv::ui
