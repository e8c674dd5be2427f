#include "engines/anthropic/AnthropicService.h"
#include "model/PlatformWording.h"
#include "ui/common/Sheet.h"
#include "ui/home/ContentView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/settings/EngineRoomView.h"
#include "ui/settings/ProviderCardPicker.h"
#include "ui/settings/ProviderConnectSheet.h"
#include "ui/support/GuiFixture.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace qv::test {
namespace {

// Every state of the provider screens, light and dark.
class GallerySettings : public GuiFixture
{
protected:
    void shoot(QWidget *widget, const QString &name)
    {
        // The first tab takes the focus on show; its ring is no part of the state shot.
        if (QWidget *focused = widget->focusWidget())
            focused->clearFocus();
        forEachScheme([&](ui::ColorScheme) {
            pump(10);
            EXPECT_TRUE(saveScreenshot(widget, name));
            if (!screenshotFolder().isEmpty()) {
                const QString scheme
                    = ui::Theme::instance().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
                EXPECT_TRUE(QFileInfo::exists(
                    QDir(screenshotFolder()).filePath(name + QLatin1Char('-') + scheme + QStringLiteral(".png"))));
            }
        });
    }
};

TEST_F(GallerySettings, ProviderCards)
{
    start();
    for (const int width : { 370, 530 }) {
        ui::ProviderCardPicker picker;
        picker.setProviders({ AIProvider::useDefault, AIProvider::onDevice, AIProvider::openAI, AIProvider::gemini,
            AIProvider::anthropic, AIProvider::localFallback });
        picker.setSelection(AIProvider::openAI);
        picker.setStatusText([this](AIProvider provider) { return vm->providerStatusText(provider); });
        picker.resize(width, picker.heightForWidth(width));
        picker.show();
        shoot(&picker, QStringLiteral("provider-cards-%1").arg(width));
    }
    ui::ProviderCardPicker plain;
    plain.setProviders({ AIProvider::openAI, AIProvider::gemini, AIProvider::anthropic });
    plain.setIncludeSubtitle(false);
    plain.setSelection(AIProvider::useDefault);
    plain.setStatusText([](AIProvider) {
        return QStringLiteral("A status line long enough that it has to be cut after its second line on a card");
    });
    plain.resize(530, plain.heightForWidth(530));
    plain.show();
    shoot(&plain, QStringLiteral("provider-cards-unselected-no-subtitle"));
}

TEST_F(GallerySettings, ConnectSheet)
{
    showMain();
    for (AIProvider provider : { AIProvider::openAI, AIProvider::gemini }) {
        vm->presentConnectSheet(provider);
        pump();
        ui::SheetDialog *dialog = app->mainWindow()->content()->sheets()->dialog(ui::SheetPresenter::Sheet::connect);
        ASSERT_TRUE(dialog);
        shoot(dialog, QStringLiteral("connect-sheet-") + storedName(provider));
    }
    vm->presentConnectSheet(AIProvider::anthropic);
    pump();
    ui::SheetDialog *dialog = app->mainWindow()->content()->sheets()->dialog(ui::SheetPresenter::Sheet::connect);
    ASSERT_TRUE(dialog);
    anthropic->text.fail(AnthropicServiceError::requestFailed(
        QStringLiteral("Anthropic request failed (401): {\"type\":\"error\",\"error\":{\"type\":"
                       "\"authentication_error\",\"message\":\"invalid x-api-key\"}}")));
    find<QLineEdit>(dialog, QStringLiteral("apiKeyField"))->setText(QStringLiteral("sk-ant-gallery"));
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("verifyAndConnect")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(dialog, QStringLiteral("connectErrorBox"))->isVisible(); }));
    shoot(dialog, QStringLiteral("connect-sheet-error"));

    anthropic->text.hold();
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("verifyAndConnect")), Qt::LeftButton);
    settle();
    shoot(dialog, QStringLiteral("connect-sheet-connecting"));
    anthropic->text.release();
    settle();
}

TEST_F(GallerySettings, EngineRoom)
{
    credentials->setKey(AIProvider::openAI, QStringLiteral("sk-gallery"));
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::openAI;
    storeProviderSettings(settings);
    start();
    auto view = std::make_unique<ui::EngineRoomView>(*vm);
    view->resize(760, 720);
    view->show();
    pump();
    vm->selectEngineRoomSection(EngineRoomSection::connections);
    shoot(view.get(), QStringLiteral("engine-room-connections"));
    vm->selectEngineRoomSection(EngineRoomSection::defaultEngine);
    shoot(view.get(), QStringLiteral("engine-room-default-cloud"));
    vm->setDefaultModel(QStringLiteral("my-custom-model"), AIProvider::openAI);
    settle();
    shoot(view.get(), QStringLiteral("engine-room-default-custom-saved"));
    ProviderSettings local = vm->providerSettings();
    local.defaultProvider = AIProvider::localFallback;
    vm->setProviderSettings(local);
    settle();
    shoot(view.get(), QStringLiteral("engine-room-default-offline"));
    vm->selectEngineRoomSection(EngineRoomSection::advanced);
    shoot(view.get(), QStringLiteral("engine-room-advanced"));
}

TEST_F(GallerySettings, EngineRoomVerifiedAndOnDeviceUnavailable)
{
    credentials->setKey(AIProvider::anthropic, QStringLiteral("sk-ant-gallery"));
    // What a desktop without a local runtime shows.
    onDeviceModel->status = { false, QStringLiteral("Unavailable"),
        wording::runtimeUnreachableStatus(QStringLiteral("127.0.0.1:11434")) };
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::onDevice;
    storeProviderSettings(settings);
    start();
    ASSERT_EQ(QCoro::waitFor(vm->connectProvider(AIProvider::anthropic, QStringLiteral("sk-ant-gallery"), {}, false)),
        std::nullopt);
    clock->advance(5 * 60);
    auto view = std::make_unique<ui::EngineRoomView>(*vm);
    view->resize(760, 720);
    view->show();
    pump();
    vm->selectEngineRoomSection(EngineRoomSection::connections);
    shoot(view.get(), QStringLiteral("engine-room-connections-verified"));
    vm->selectEngineRoomSection(EngineRoomSection::defaultEngine);
    shoot(view.get(), QStringLiteral("engine-room-default-on-device-unavailable"));
}

// The Engine Room sheet and the Settings window are shot once, with the other windows, by GalleryShell.

} // namespace
} // namespace qv::test
