// The fakes the later steps stand on, checked against the app's own code
// paths, so a step that fails points at the app and not at its test bench.
#include "acceptance/AcceptanceFixture.h"
#include "acceptance/CalendarFiles.h"
#include "acceptance/ScreenDriver.h"
#include "platform/calendar/IcalCalendarStore.h"
#include "platform/url-opener/UrlOpener.h"
#include "run/io/AttachmentLoader.h"

#include <QTimeZone>

namespace qv::acceptance {
namespace {

// The compose step opens mailto: through GIO's default handler: here, the recorder.
TEST_F(Acceptance, Support_TheFakeMailAppRecordsTheMailtoTheAppOpens)
{
    GioUrlOpener opener;
    ASSERT_TRUE(opener.hasHandler(QStringLiteral("mailto")));
    const QUrl url(
        QStringLiteral("mailto:ana@example.com?subject=Lunch%20on%20Friday&body=Hi%20Ana%2C%0D%0A12%3A30%3F"));
    ASSERT_TRUE(opener.open(url));
    ASSERT_TRUE(mail->waitForUrls(1));
    EXPECT_EQ(mail->openedUrls(), QStringList { QString::fromLatin1(url.toEncoded()) });
}

// The calendar reader sees what the app's store writes, in the test's home.
TEST_F(Acceptance, Support_TheCalendarReaderSeesEventsTheAppsStoreWrote)
{
    const QString folder = IcalCalendarStore::defaultFolder();
    ASSERT_TRUE(folder.startsWith(home->root())) << folder.toStdString();
    IcalCalendarStore store(folder, QTimeZone::utc());
    ASSERT_TRUE(store.requestFullAccess());
    const std::optional<CalendarInfo> calendar = store.defaultCalendarForNewEvents();
    ASSERT_TRUE(calendar);
    CalendarStoreEvent event;
    event.calendarIdentifier = calendar->identifier;
    event.title = QStringLiteral("Dentist");
    event.startDate = QDateTime(QDate(2026, 12, 21), QTime(9, 30), QTimeZone::utc());
    event.endDate = event.startDate.addSecs(1800);
    event.location = QStringLiteral("Main Street 4");
    const CalendarStoreEvent saved = store.saveEvent(event);

    const QList<CalendarFileEvent> events = readCalendarEvents(folder);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].uid, saved.identifier);
    EXPECT_EQ(events[0].summary, QStringLiteral("Dentist"));
    EXPECT_EQ(events[0].start, event.startDate);
    EXPECT_EQ(events[0].end, event.endDate);
    EXPECT_EQ(events[0].location, QStringLiteral("Main Street 4"));
}

// The attachment files the paste and drop steps use load as the app loads them.
TEST_F(Acceptance, Support_TheAttachmentFilesLoadAsImagePDFAndSVG)
{
    const QString folder = home->root() + QStringLiteral("/files");
    const QList<QUrl> urls { writePng(folder, QStringLiteral("photo.png")),
        writePdf(folder, QStringLiteral("report.pdf"), 3, QStringLiteral("Quarterly figures")),
        writeSvg(folder, QStringLiteral("logo.svg")) };
    const AttachmentLoadResult loaded = loadAttachmentsSync(urls);
    ASSERT_EQ(loaded.attachments.size(), 3) << loaded.notices.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(loaded.attachments[0].kind, InputAttachmentKind::image);
    EXPECT_EQ(loaded.attachments[1].kind, InputAttachmentKind::pdf);
    EXPECT_TRUE(loaded.attachments[1].extractedText.value_or(QString()).contains(QStringLiteral("Quarterly figures")));
    EXPECT_EQ(loaded.attachments[2].kind, InputAttachmentKind::svg);
}

} // namespace
} // namespace qv::acceptance
