/*
 * Checks the error-box helpers when no window system is running. errorBoxText adds a full stop
 * only after a last character that sorts above '.'. showErrorBox, guarded and showMessageBox then
 * fall back to one line on standard error, prefixed "Wadrin Rate: ". The tests without windows
 * assert that no QApplication exists, so this binary must not create one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

#include "ui/ErrorBox.h"

namespace wadrin {
namespace {

TEST(ErrorBoxText, AppendsAFullStopOnlyAfterCharactersAboveIt) {
    struct Case {
        QString message;
        QString expected;
    };
    // '!' and '-' sort below '.' and space is lower still, so those texts stay as they are. '/'
    // sorts just above '.' and gets one. Letters, digits and the Arabic text do too, while the
    // empty string stays empty.
    const Case cases[] = {
        {QStringLiteral("Table gone"), QStringLiteral("Table gone.")},
        {QStringLiteral("Already ends."), QStringLiteral("Already ends.")},
        {QStringLiteral("Stop!"), QStringLiteral("Stop!")},   // '!' is below '.'
        {QStringLiteral("dash-"), QStringLiteral("dash-")},   // '-' is just below '.'
        {QStringLiteral("path/"), QStringLiteral("path/.")},  // '/' is just above '.'
        {QStringLiteral("code 9"), QStringLiteral("code 9.")},
        {QStringLiteral("trailing "), QStringLiteral("trailing ")},
        {QStringLiteral("'' is not a valid integer value"),
         QStringLiteral("'' is not a valid integer value.")},
        {QStringLiteral("خطأ في القاعدة"), QStringLiteral("خطأ في القاعدة.")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorBoxText(c.message), c.expected) << c.message.toStdString();
}

// Without a window system (logic run alone) the error still reaches standard error, and
// showing it neither crashes nor blocks.
TEST(ErrorBoxWithoutWindows, WritesTheBoxTextToStandardError) {
    // With no application instance, showErrorBox cannot reach a window and must take the
    // standard-error path.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    testing::internal::CaptureStderr();
    showErrorBox(QStringLiteral("Field 'XDate' not found"));
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Wadrin Rate: Field 'XDate' not found.\n");
}

TEST(ErrorBoxWithoutWindows, GuardShowsTheErrorAndLetsTheProgramGoOn) {
    testing::internal::CaptureStderr();
    // The exception must not escape guarded; its what() text comes out with the same full stop
    // errorBoxText adds.
    EXPECT_NO_THROW(guarded([] { throw std::runtime_error("Lost connection to server"); }));
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Wadrin Rate: Lost connection to server.\n");

    // A callable that does not throw is still run, and nothing is written.
    bool ran = false;
    testing::internal::CaptureStderr();
    guarded([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ErrorBoxWithoutWindows, MessageBoxFallsBackToStandardError) {
    testing::internal::CaptureStderr();
    // Unlike the error box, the plain message box adds no full stop, as the expected line shows.
    showMessageBox(QStringLiteral("wadrinIP File does not exist"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Wadrin Rate: wadrinIP File does not exist\n");
}

}  // namespace
}  // namespace wadrin
