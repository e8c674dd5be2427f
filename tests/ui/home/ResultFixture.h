/*
 * Sets up stored actions, provider answers and an output view so that a test can bring a run to
 * its end in one call. A test calls startApp() first, since the view and the runs use the view
 * model it starts, then showOutput() if it needs the panel. The run helpers script the provider's
 * answer, start the matching action and wait for the output phase. The lookups by name search the
 * panel of the moment, so widgets should be fetched again after a step that may replace it.
 */
#pragma once

// Screens of a run's states over the real view model: an OpenAI action whose
// answers the test scripts, a Gemini action that is never connected, and
// helpers that run them to their result or error.

#include "model/ActionOrdering.h"
#include "platform/files/PrivateFiles.h"
#include "storage/LocalStore.h"
#include "ui/home/HomeOutputView.h"
#include "ui/home/ResultPanelView.h"
#include "ui/support/GuiFixture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace qv::test {

// Encodes a single-colour image in memory; the size is a parameter so that tests can try wide and
// tall shapes.
inline QByteArray pngBytes(int width = 64, int height = 32)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(0x63, 0x66, 0xF1));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QString lines(int count, const QString &stem = QStringLiteral("Line"))
{
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all.append(stem + QLatin1Char(' ') + QString::number(i));
    return all.join(QLatin1Char('\n'));
}

class ResultFixture : public GuiFixture
{
protected:
    // Only the first provider gets a key, so the Gemini action ends in the "not connected" error.
    // Writer, painter and printer share that provider and differ in output format, which decides
    // the kind of result a run gives.
    ResultFixture()
    {
        credentials->setKey(AIProvider::openAI, QStringLiteral("sk"));
        writer = makeAction(QStringLiteral("Writer"), AIProvider::openAI, 1);
        writer.icon = QStringLiteral("sparkles");
        painter = makeAction(QStringLiteral("Painter"), AIProvider::openAI, 2);
        painter.outputFormat = OutputFormat::image;
        printer = makeAction(QStringLiteral("Printer"), AIProvider::openAI, 3);
        printer.outputFormat = OutputFormat::pdf;
        offline = makeAction(QStringLiteral("Gemini Writer"), AIProvider::gemini, 4);
    }
    // The view is built over the view model of the base fixture, so it has to go before the base
    // is torn down.
    ~ResultFixture() override { output.reset(); }

    AppViewModel &startApp(const AIAction &selection)
    {
        // The actions and the selected ID are stored before start(), so the app finds them when it
        // comes up.
        storeActions(mergeMissingBuiltInActions({ writer, painter, printer, offline }));
        store->saveSelectedActionID(selection.id);
        return start();
    }
    AppViewModel &startApp() { return startApp(writer); }

    // The output view, shown at a readable size.
    ui::HomeOutputView &showOutput(int width = 640)
    {
        // Needs a started app, as it dereferences the view model. A second call replaces the view,
        // which invalidates widgets taken from the first.
        output = std::make_unique<ui::HomeOutputView>(*vm);
        output->setStyleSheet(ui::Theme::instance().styleSheet());
        output->resize(width, 900);
        output->show();
        pump();
        return *output;
    }
    // Null before showOutput() and whenever the view has no result panel, such as after a restart.
    ui::ResultPanelView *panel() const { return output ? output->resultPanel() : nullptr; }

    template <typename T> T *widget(const char *name) const { return find<T>(panel(), QString::fromLatin1(name)); }
    QPushButton *button(const char *name) const { return widget<QPushButton>(name); }
    // A missing panel or an unknown name also gives false, so a misspelled name passes a check
    // that something is hidden.
    bool shown(const char *name) const
    {
        QWidget *found = panel() ? panel()->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
        return found && found->isVisibleTo(panel());
    }

    void waitForOutput()
    {
        // An error also ends in the output phase, so this waits for failures as well. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitFor([&] { return !vm->activeExecutionID() && vm->homePhase() == HomePhase::output; }));
        pump();
    }

    void runAction(const AIAction &action, const QString &input = QStringLiteral("Input text"))
    {
        vm->run(action, input, QList<InputAttachment> {});
        waitForOutput();
    }

    // A text answer; with `debug` the run keeps debug information.
    void runText(const QString &text, bool debug = true)
    {
        // Debug information is set or cleared explicitly, so the choice does not depend on what
        // cloudTextResult() fills in.
        GenerationResult result = cloudTextResult(AIProvider::openAI, text, QStringLiteral("gpt-5"));
        if (debug)
            result.debugInfo
                = GenerationDebugInfo { QStringLiteral("POST /v1/responses"), QStringLiteral("{\"ok\":true}"),
                      { { QStringLiteral("Provider"), QStringLiteral("OpenAI") },
                          { QStringLiteral("Model"), QStringLiteral("gpt-5") } } };
        else
            result.debugInfo.reset();
        openAI->text.answer(result);
        runAction(writer);
    }

    void runImage(const QByteArray &bytes)
    {
        // The bytes are not checked here, which lets a test pass some that are no image.
        GenerationResult result;
        result.payload = ResultPayload::imagePNG(bytes);
        result.provider = AIProvider::openAI;
        result.modelID = QStringLiteral("gpt-image-1");
        openAI->image.answer(result);
        runAction(painter);
    }

    void runPDF(const QString &text)
    {
        // The provider answers with plain text; the PDF comes from the output format of the
        // printer action.
        openAI->text.answer(cloudTextResult(AIProvider::openAI, text, QStringLiteral("gpt-5")));
        runAction(printer);
    }

    // Files the result exports have written so far.
    static QStringList exportedFiles(const QString &prefix)
    {
        // Without a private folder the list is empty, the same as when nothing has been exported.
        const std::optional<QString> folder = files::privateFolder();
        return folder ? QDir(*folder).entryList({ prefix + QLatin1Char('*') }, QDir::Files) : QStringList();
    }

    // Shows the share result the extension left, as a finished text result.
    void showSharedResult(const QString &output)
    {
        // The parameter hides the member of the same name, so "output" is the shared text here,
        // not the view. The result is stored before the URL is handled, because the URL itself
        // carries no text.
        ShareResult shared { writer.id, writer.name, output, QDateTime::currentDateTimeUtc() };
        defaults->setData(QString::fromLatin1(StoreKeys::latestShareResult), *encode(shared));
        vm->handleIncomingURL(QUrl(QStringLiteral("quenvara://share-result")));
        pump();
    }

    // The view model's opener: what the share menu hands to the desktop.
    std::shared_ptr<RecordingUrlOpener> &launcher = urlOpener;
    std::unique_ptr<ui::HomeOutputView> output;
    AIAction writer;
    AIAction painter;
    AIAction printer;
    AIAction offline;
};

} // namespace qv::test
