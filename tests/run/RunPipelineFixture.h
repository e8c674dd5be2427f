#pragma once

// Helpers of the routing, delivery and run-pipeline tests on top of the
// shared view-model fixture.

#include "run/ViewModelFixture.h"
#include "support/Await.h"

namespace qv::test {

class RunPipelineFixture : public ViewModelFixture
{
protected:
    // An action over "{User_Input}" with the given engine, format and destination.
    static AIAction runAction(AIProvider provider, OutputFormat format = OutputFormat::text,
        ActionDestination destination = ActionDestination::output(OutputDestination::showInApp))
    {
        AIAction action = makeAction(QStringLiteral("Test Action"), provider);
        action.systemPrompt = QStringLiteral("Summarize:\n{User_Input}");
        action.outputFormat = format;
        action.destination = destination;
        return action;
    }

    static AppViewModel::InputStrategy given(const QString &text, QList<InputAttachment> attachments = {})
    {
        return AppViewModel::InputStrategy::explicitInput(PreparedRunInput { text, std::move(attachments) });
    }

    void changeSettings(const std::function<void(ProviderSettings &)> &change)
    {
        ProviderSettings settings = vm->providerSettings();
        change(settings);
        vm->setProviderSettings(settings);
    }

    // Starts the run and spins the event loop until its token is gone.
    void runAndWait(const AIAction &action, AppViewModel::InputStrategy strategy)
    {
        vm->run(action, std::move(strategy));
        ASSERT_TRUE(waitFor([this] { return !vm->activeExecutionID().has_value(); }));
    }

    // Every step text shown from now on, in order.
    void recordSteps()
    {
        steps.clear();
        QObject::disconnect(m_stepConnection);
        m_stepConnection = QObject::connect(vm.get(), &AppViewModel::engineStateChanged, vm.get(), [this] {
            if (const auto *processing = vm->engineState().asProcessing())
                steps.append(processing->step);
        });
    }

    QString resultText() const
    {
        const auto *result = vm->engineState().asResult();
        if (!result)
            return QStringLiteral("<no result>");
        if (const auto *text = result->payload.asText())
            return text->text;
        if (const auto *pdf = result->payload.asPDFFile())
            return pdf->previewText;
        return QStringLiteral("<image>");
    }

    static InputAttachment attachment(
        InputAttachmentKind kind, const QString &name, std::optional<QString> text = std::nullopt)
    {
        return InputAttachment { QUuid::createUuid(), kind, name,
            kind == InputAttachmentKind::pdf ? QStringLiteral("application/pdf") : QStringLiteral("image/png"),
            QByteArray("bytes"), std::move(text) };
    }

    QStringList steps;

private:
    QMetaObject::Connection m_stepConnection;
};

} // namespace qv::test
