// The night auditor's windows in the desk's language, and a report that cannot be read: said in
// the window, in the command's words, without a message box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include "app/desktop/AuditWindow.h"
#include "app/desktop/AuditWindows.h"
#include "base/Regional.h"
#include "support/ClosedPort.h"
#include "support/FakeClock.h"
#include "support/PostingInternals.h"
#include "support/TemporaryHome.h"
#include "ui/PosterWindow.h"

// Texts in a failed expectation as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace wadrin {
namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

TEST(AuditWindowLanguage, SpeaksTheLocalesLanguageAndSaysInTheWindowWhyItCannotRead) {
    const bool arabic = QLocale().language() == QLocale::Arabic;
    EXPECT_EQ(installDeskTranslation(*qApp), arabic);

    test::ClosedPort closed;
    test::FixedClock clock(datetime::encodeDate(2023, 3, 14) + datetime::encodeTime(10, 30, 0));
    PostingSystem posting(clock);
    PosterWindow form(posting);
    form.clockTimer.stop();
    ConnectionSettings nowhere;
    nowhere.server = QStringLiteral("127.0.0.1");
    nowhere.port = closed.port();
    nowhere.userName = QStringLiteral("nobody");
    test::PostingInternals::connection(form.posting()).configure(nowhere);
    AuditWindows windows(form, clock);

    // The existing entries keep their captions; the new ones follow in the desk's language.
    const QList<QAction*> entries = form.popupMenu->actions();
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[entries.size() - 2], form.tonightsChargesAction);
    EXPECT_EQ(entries.back(), form.postingReportAction);
    EXPECT_EQ(form.tonightsChargesAction->text(),
              arabic ? QStringLiteral("إيجار الليلة") : QStringLiteral("Tonight's charges"));
    EXPECT_EQ(form.postingReportAction->text(),
              arabic ? QStringLiteral("تقرير الترحيل") : QStringLiteral("Posting report"));

    for (QAction* entry : {form.tonightsChargesAction, form.postingReportAction}) {
        const AuditKind kind = entry == form.tonightsChargesAction ? AuditKind::TonightsCharges
                                                                   : AuditKind::PostingReport;
        entry->trigger();
        AuditWindow* w = windows.window(kind);
        ASSERT_NE(w, nullptr);
        QSignalSpy shown(w, &AuditWindow::readingShown);
        ASSERT_TRUE(shown.wait(30000));
        EXPECT_EQ(w->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(w->refreshButton->text(), arabic ? QStringLiteral("تحديث") : "Refresh");
        EXPECT_EQ(w->windowTitle().startsWith(entry->text()), true)
            << w->windowTitle().toStdString();
        // Tonight's date as the main window shows dates: the locale's pattern, ASCII digits.
        if (kind == AuditKind::TonightsCharges) {
            const QString date = RegionalSettings::system().shortDate(w->reading().date);
            EXPECT_EQ(w->windowTitle(), entry->text() + QStringLiteral(" - ") + date);
            EXPECT_TRUE(date.contains(QStringLiteral("14")) && date.contains(QStringLiteral("3")));
            for (const QChar c : date) EXPECT_LT(c.unicode(), 128) << date.toStdString();
        }
        EXPECT_FALSE(w->reading().readable);
        ASSERT_EQ(w->findingsList->topLevelItemCount(), 1);
        const QString said = w->findingsList->topLevelItem(0)->text(1);
        EXPECT_TRUE(said.startsWith(
            kind == AuditKind::TonightsCharges
                ? "WADRIN PREVIEW UNKNOWN - could not tell 2023-03-14: Can't connect to server"
                : "WADRIN REPORT UNKNOWN - could not tell the latest posted date: Can't connect "
                  "to server"))
            << said.toStdString();
        // A date that could not be read is not put in the date's field.
        if (w->dateEdit) {
            EXPECT_EQ(w->dateEdit->date(), QDate(2023, 3, 14));
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<QMessageBox*>(top), nullptr);
    }
}

}  // namespace
}  // namespace wadrin
