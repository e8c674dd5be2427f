#include "platform/AppIdentity.h"
#include "run/io/SVGRasterizer.h"
#include "support/TestEnvironment.h"
#include "ui/common/Theme.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform warns on every raise(); keep test output readable.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qv::test::isolateProcess();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    g_previousHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    qv::identity::apply();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qv::ui::Theme::instance().setForcedScheme(qv::ui::ColorScheme::light);
    qv::ui::Theme::instance().install(app);
    qv::ui::Theme::setAnimationsEnabled(false);
    // The app finds its SVG renderer beside its binary; test programs live elsewhere.
    qv::SVGRasterizer::setRendererProgram(QStringLiteral(QUENVARA_SVG_RENDER));
    testing::UnitTest::GetInstance()->listeners().Append(new qv::test::TempHomeListener(
        // Each test also starts in the light scheme.
        [] { qv::ui::Theme::instance().setForcedScheme(qv::ui::ColorScheme::light); }));
    return RUN_ALL_TESTS();
}
