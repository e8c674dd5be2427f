// The steps a user takes on the canvas: a first run on the Local Preview
// Engine with Copy, connecting OpenAI through its sheet and seeing the run's
// usage, and attachments pasted and dropped that reach the cloud request.
#include "acceptance/AcceptanceFixture.h"
#include "acceptance/ScreenDriver.h"
#include "engines/local-preview/LocalPreviewEngine.h"
#include "support/Images.h"
#include "ui/common/Sheet.h"
#include "ui/common/Widgets.h"
#include "ui/home/ContentView.h"
#include "ui/support/GuiFixture.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qv::acceptance {
namespace {

using Sheet = ui::SheetPresenter::Sheet;
using namespace std::chrono_literals;

const QString kOneSentenceSummary = QStringLiteral("One-Sentence Summary");
const QString kArticle = QStringLiteral("The library opens a new reading room on Friday. It has forty seats, "
                                        "long tables and quiet hours every morning before ten.");
// Made up: nothing here is a real credential.
const QString kKey = QStringLiteral("sk-acceptance-run-0123456789abcdef");
// A run goes through the app's fixed pauses and a worker thread; the fakes answer at once.
constexpr auto kRunTimeout = 20s;

QString labelText(QObject *root, const QString &objectName)
{
    auto *label = named<QLabel>(root, objectName);
    return label ? label->text() : QString();
}

// The visible chips of the input card.
QList<QWidget *> visibleChips(MainWindow &window)
{
    QList<QWidget *> chips;
    for (QWidget *chip : window.findChildren<QWidget *>(QStringLiteral("attachmentChip"))) {
        if (chip->isVisible())
            chips.append(chip);
    }
    return chips;
}

// The image parts of an OpenAI request, decoded from their data URLs.
QList<QByteArray> openAIImageBytes(const test::RecordedRequest &request)
{
    QList<QByteArray> images;
    const QJsonArray parts = CloudFakes::body(request)
                                 .value(QLatin1String("input"))
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(QLatin1String("content"))
                                 .toArray();
    for (const QJsonValue &part : parts) {
        const QString url = part.toObject().value(QLatin1String("image_url")).toString();
        const qsizetype comma = url.indexOf(QLatin1Char(','));
        if (url.startsWith(QLatin1String("data:")) && comma > 0)
            images.append(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()));
    }
    return images;
}

// Every message the app logs while it lives (chained to the handler before it).
class LogRecorder
{
public:
    LogRecorder()
    {
        s_messages = &m_messages;
        m_previous = qInstallMessageHandler(&LogRecorder::record);
        s_previous = m_previous;
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_messages = nullptr;
        s_previous = nullptr;
    }
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;
    const QStringList &messages() const { return m_messages; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_messages)
            s_messages->append(message);
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList *s_messages = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};

// Back from the result to the canvas, where the attachments show.
void backToInput(MainWindow &window, AppViewModel &vm)
{
    click(named(&window, QStringLiteral("homeOutput")), QStringLiteral("back"));
    EXPECT_TRUE(waitUntil([&] { return vm.homePhase() == HomePhase::input; }));
    EXPECT_TRUE(waitUntil([&] { return !visibleChips(window).isEmpty(); })) << "no attachment chip shown";
}

// Engine Room from the top bar, Connect on OpenAI, the key typed into the sheet,
// "Verify and Connect" with "Use this provider for everything" left on.
// `atSheet` sees the connect sheet with the key typed.
void connectOpenAIThroughTheSheet(
    MainWindow &window, AppViewModel &vm, const std::function<void(QWidget *)> &atSheet = {})
{
    click(&window, QStringLiteral("topBarEngineRoom"));
    ui::SheetDialog *engineRoom = sheetDialog(window, Sheet::engineRoom);
    ASSERT_NE(engineRoom, nullptr);
    click(engineRoom, QStringLiteral("connect_openAI"));
    ui::SheetDialog *sheet = sheetDialog(window, Sheet::connect);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Connect OpenAI"));

    auto *field = named<QLineEdit>(sheet, QStringLiteral("apiKeyField"));
    ASSERT_NE(field, nullptr);
    // The sheet puts the focus in the key field, so typing goes straight there.
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }, 5s));
    typeText(field, kKey);
    EXPECT_EQ(field->text(), kKey);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    auto *everything = named<QCheckBox>(sheet, QStringLiteral("useForEverything"));
    ASSERT_NE(everything, nullptr);
    EXPECT_TRUE(everything->isChecked());
    if (atSheet)
        atSheet(sheet);

    click(sheet, QStringLiteral("verifyAndConnect"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return vm.providerConnections().openAI.isConnected && !window.content()->sheets()->dialog(Sheet::connect);
        },
        kRunTimeout))
        << "OpenAI did not connect";
    EXPECT_EQ(vm.providerSettings().defaultProvider, AIProvider::openAI);

    click(engineRoom, QStringLiteral("engineRoomClose"));
    EXPECT_TRUE(waitForSheetClosed(window, Sheet::engineRoom));
}

// The first run a new user makes: nothing is connected, so the Local Preview
// Engine answers, and Copy puts its answer on the system clipboard.
TEST_F(Acceptance, Step1_FirstRunShowsTheLocalAnswerAndCopyPutsItOnTheClipboard)
{
    launch();
    selectSidebarAction(window(), kOneSentenceSummary);
    ASSERT_TRUE(vm().selectedAction());
    ASSERT_EQ(vm().selectedAction()->name, kOneSentenceSummary);

    auto *editor = named<QPlainTextEdit>(&window(), QStringLiteral("quickInputEditor"));
    ASSERT_NE(editor, nullptr);
    typeText(editor, kArticle);
    EXPECT_EQ(editor->toPlainText(), kArticle);
    EXPECT_EQ(vm().quickInput(), kArticle);
    screenshot(QStringLiteral("step1-typed"));

    click(&window(), QStringLiteral("runButton"));
    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()); }, kRunTimeout)) << "no result after Run";

    const AIAction summary = *vm().selectedAction();
    const QString expected = LocalPreviewEngine::respond(summary, kArticle);
    ASSERT_FALSE(expected.trimmed().isEmpty());
    EXPECT_EQ(resultText(vm()), expected);
    EXPECT_EQ(vm().activeProviderLabel(), title(AIProvider::localFallback));
    QWidget *panel = named(&window(), QStringLiteral("resultPanel"));
    ASSERT_NE(panel, nullptr);
    auto *shown = named<ui::ClampedLabel>(panel, QStringLiteral("resultText"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(waitUntil([&] { return shown->isVisible(); }));
    EXPECT_EQ(shown->text(), expected);
    EXPECT_EQ(labelText(panel, QStringLiteral("resultProvider")), QStringLiteral("\u2022 Local Preview Engine"));
    // Nothing left the machine.
    for (CloudApi api : { CloudApi::openAI, CloudApi::anthropic, CloudApi::gemini })
        EXPECT_EQ(cloud->server(api).requestCount(), 0);

    QGuiApplication::clipboard()->clear();
    click(panel, QStringLiteral("copy"));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == expected; }))
        << "clipboard holds " << QGuiApplication::clipboard()->text().toStdString();
    screenshot(QStringLiteral("step1-local-result-copied"));
}

// Connecting OpenAI through its sheet against the fake keeps the key in the
// keyring only; a run then goes to OpenAI and its tokens show in Usage.
TEST_F(Acceptance, Step2_ConnectOpenAIRunOnItAndSeeTodaysUsage)
{
    if (!keyringAvailable())
        GTEST_SKIP() << kNeedsSession;
    const LogRecorder log;
    launch();
    ASSERT_FALSE(storedKey(AIProvider::openAI));

    connectOpenAIThroughTheSheet(
        window(), vm(), [&](QWidget *sheet) { screenshot(QStringLiteral("step2-connect-sheet"), sheet); });
    // Only the sheet's test call has reached the fake, with the typed key.
    ASSERT_EQ(cloud->server(CloudApi::openAI).requestCount(), 1);
    EXPECT_EQ(CloudFakes::apiKey(CloudApi::openAI, cloud->requests(CloudApi::openAI).at(0)), kKey);
    EXPECT_EQ(storedKey(AIProvider::openAI), std::optional<QString>(kKey));
    const QByteArray file = settingsFileBytes();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains(kKey.toUtf8()));
    EXPECT_FALSE(file.contains(QByteArray(reinterpret_cast<const char *>(kKey.utf16()), kKey.size() * 2)));
    // A test call is not usage.
    EXPECT_TRUE(vm().dailyUsageLedger().entries.isEmpty());

    // "Use this provider for everything": the summary now runs on OpenAI.
    selectSidebarAction(window(), kOneSentenceSummary);
    typeText(&window(), QStringLiteral("quickInputEditor"), kArticle);
    click(&window(), QStringLiteral("runButton"));
    ASSERT_TRUE(waitUntil([&] { return showsResult(vm()); }, kRunTimeout)) << "no result after Run";
    EXPECT_EQ(resultText(vm()), QString::fromLatin1(CloudFakes::kAnswer));
    EXPECT_EQ(vm().activeProviderLabel(), title(AIProvider::openAI));
    ASSERT_EQ(cloud->server(CloudApi::openAI).requestCount(), 2);
    const test::RecordedRequest run = cloud->requests(CloudApi::openAI).at(1);
    EXPECT_EQ(run.target, "/v1/responses");
    EXPECT_EQ(CloudFakes::apiKey(CloudApi::openAI, run), kKey);
    EXPECT_TRUE(CloudFakes::promptText(CloudApi::openAI, run).contains(kArticle));
    auto *shown
        = named<ui::ClampedLabel>(named(&window(), QStringLiteral("resultPanel")), QStringLiteral("resultText"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QString::fromLatin1(CloudFakes::kAnswer));
    screenshot(QStringLiteral("step2-openai-result"));

    // More, then Usage.
    click(&window(), QStringLiteral("topBarMore"));
    ui::SheetDialog *more = sheetDialog(window(), Sheet::more);
    ASSERT_NE(more, nullptr);
    click(more, QStringLiteral("moreUsage"));
    EXPECT_TRUE(waitForSheetClosed(window(), Sheet::more));
    ui::SheetDialog *usage = sheetDialog(window(), Sheet::usage);
    ASSERT_NE(usage, nullptr);
    const int total = CloudFakes::kInputTokens + CloudFakes::kOutputTokens;
    EXPECT_EQ(labelText(usage, QStringLiteral("usageInputValue")), QString::number(CloudFakes::kInputTokens));
    EXPECT_EQ(labelText(usage, QStringLiteral("usageOutputValue")), QString::number(CloudFakes::kOutputTokens));
    EXPECT_EQ(labelText(usage, QStringLiteral("usageTotalValue")), QString::number(total));
    const QList<QWidget *> rows = usage->findChildren<QWidget *>(QStringLiteral("usageEntryRow"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.at(0)->isVisible());
    EXPECT_EQ(
        labelText(rows.at(0), QStringLiteral("usageEntryTokens")), QString::number(total) + QStringLiteral(" tokens"));
    EXPECT_EQ(labelText(rows.at(0), QStringLiteral("usageEntryInOut")),
        QStringLiteral("In %1 \u2022 Out %2").arg(CloudFakes::kInputTokens).arg(CloudFakes::kOutputTokens));
    EXPECT_EQ(labelText(rows.at(0), QStringLiteral("usageEntryProvider")), title(AIProvider::openAI));
    screenshot(QStringLiteral("step2-usage"), usage);

    click(usage, QStringLiteral("usageClose"));
    EXPECT_TRUE(waitForSheetClosed(window(), Sheet::usage));
    EXPECT_FALSE(vm().isUsagePresented());
    // Nothing the app logged carries the key.
    for (const QString &message : log.messages())
        EXPECT_FALSE(message.contains(kKey)) << message.toStdString();
}

// An image and a PDF pasted from the clipboard ("Paste + Run", on by default)
// and an SVG dropped on the page each show as a chip and reach OpenAI.
TEST_F(Acceptance, Step3_PastedAndDroppedAttachmentsReachTheRequest)
{
    if (!keyringAvailable())
        GTEST_SKIP() << kNeedsSession;
    launch();
    connectOpenAIThroughTheSheet(window(), vm());
    selectSidebarAction(window(), kOneSentenceSummary);
    test::LoopbackServer &openAI = cloud->server(CloudApi::openAI);
    int requests = openAI.requestCount();

    // The one request of the run that follows, once its result shows (empty when none came).
    const auto runsOnce = [&]() -> test::RecordedRequest {
        const bool ran = waitUntil([&] { return showsResult(vm()) && openAI.requestCount() > requests; }, kRunTimeout);
        EXPECT_TRUE(ran) << "no run on OpenAI";
        EXPECT_EQ(openAI.requestCount(), requests + 1);
        EXPECT_EQ(resultText(vm()), QString::fromLatin1(CloudFakes::kAnswer));
        requests = openAI.requestCount();
        return ran ? openAI.requests().last() : test::RecordedRequest {};
    };

    // An image copied in another app.
    const QByteArray png = test::pngBytes(64, 48, QColor(0x22, 0xC5, 0x5E));
    QGuiApplication::clipboard()->setMimeData(imageMimeData(png));
    auto *paste = named<QAbstractButton>(&window(), QStringLiteral("pasteButton"));
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->accessibleName(), QStringLiteral("Paste + Run"));
    click(paste);
    const test::RecordedRequest imageRun = runsOnce();
    EXPECT_EQ(CloudFakes::imageTypes(CloudApi::openAI, imageRun), QStringList { QStringLiteral("image/png") });
    EXPECT_EQ(openAIImageBytes(imageRun), QList<QByteArray> { png }) << "the pasted PNG is sent as it was copied";
    backToInput(window(), vm());
    QList<QWidget *> chips = visibleChips(window());
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips.at(0)->property("symbol").toString(), QStringLiteral("photo"));
    EXPECT_EQ(chips.at(0)->property("attachmentID").toUuid(), vm().quickAttachments().at(0).id);
    screenshot(QStringLiteral("step3-pasted-image"));

    // A PDF copied in another app: its text goes into the prompt.
    const QString pdfFolder = home->root() + QStringLiteral("/files");
    const QUrl pdf = writePdf(pdfFolder, QStringLiteral("figures.pdf"), 1, QStringLiteral("Quarterly figures"));
    QGuiApplication::clipboard()->setMimeData(pdfMimeData(fileBytes(pdf)));
    click(&window(), QStringLiteral("pasteButton"));
    const test::RecordedRequest pdfRun = runsOnce();
    EXPECT_TRUE(CloudFakes::imageTypes(CloudApi::openAI, pdfRun).isEmpty());
    const QString pdfPrompt = CloudFakes::promptText(CloudApi::openAI, pdfRun);
    EXPECT_TRUE(pdfPrompt.contains(QStringLiteral("Quarterly figures"))) << pdfPrompt.toStdString();
    EXPECT_TRUE(pdfPrompt.contains(QStringLiteral("The figures rose in every region we track")));
    backToInput(window(), vm());
    chips = visibleChips(window());
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips.at(0)->property("symbol").toString(), QStringLiteral("doc.richtext"));
    screenshot(QStringLiteral("step3-pasted-pdf"));

    // An SVG dragged from the file manager onto the page: a drop always runs, as a PNG.
    const QUrl svg = writeSvg(pdfFolder, QStringLiteral("diagram.svg"));
    ASSERT_TRUE(dropUrls(named(&window(), QStringLiteral("actionHub")), { svg })) << "the page refused the drop";
    const test::RecordedRequest svgRun = runsOnce();
    EXPECT_EQ(CloudFakes::imageTypes(CloudApi::openAI, svgRun), QStringList { QStringLiteral("image/png") });
    const QList<QByteArray> sent = openAIImageBytes(svgRun);
    ASSERT_EQ(sent.size(), 1);
    // The drawing itself, fitted into a square on white: the circle in the middle, the rectangle at the side.
    const QImage drawn = QImage::fromData(sent.at(0), "PNG");
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.width(), drawn.height());
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 20, drawn.height() / 2), QColor(0x63, 0x66, 0xF1));
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 2), QColor(Qt::white));
    backToInput(window(), vm());
    chips = visibleChips(window());
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips.at(0)->property("symbol").toString(), QStringLiteral("photo"));
    EXPECT_EQ(chips.at(0)->accessibleName(), QStringLiteral("diagram.svg"));
    screenshot(QStringLiteral("step3-dropped-svg"));
}

} // namespace
} // namespace qv::acceptance
