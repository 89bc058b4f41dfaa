// What the program trusts and what it keeps to itself: values only ever travel as bound
// parameters, the password never shows, and a database user with the narrowest rights posts a
// whole day.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>

#include "Hotel.h"
#include "db/Session.h"
#include "support/FakeClock.h"
#include "support/ProgramRunner.h"
#include "support/RestrictedUser.h"
#include "support/TestDatabase.h"
#include "trace/OperationTrace.h"

namespace wadrin::test {
namespace {

TEST(Security, ALeastPrivilegeUserPostsADayAndThePasswordIsNeverShown) {
    ScratchDatabase db(currentTestName());
    db.exec(smallHotelSql(3));
    // A database user that may read the tables the program reads and add rows to the four it
    // writes, and nothing more.
    RestrictedUser user(db, documentedGrants("wadrin_poster"));
    const DatabaseAddress address = user.address();
    const std::string password = address.password;

    // A wrong password: the refusal is shown, the password given is not.
    Workstation wrongStation(address);
    const std::string wrong = password + "-typo";
    wrongStation.setPassword(wrong);
    QProcess* refused = wrongStation.start(QStringLiteral("2023-03-14 09:59:58"));
    ASSERT_TRUE(waitFor([&] { return wrongStation.errorBoxLines(refused).size() >= 2; }, 60000));
    EXPECT_TRUE(wrongStation.errorBoxLines(refused).first().contains(u"Access denied"));
    EXPECT_TRUE(Workstation::terminate(refused));
    EXPECT_FALSE(wrongStation.standardError(refused).contains(QString::fromStdString(wrong)));

    // The right password: a whole day posted with no more rights than the grants.
    Workstation station(address);
    QProcess* program = station.start(QStringLiteral("2023-03-14 13:59:58"));
    ASSERT_TRUE(waitFor([&] { return db.scalar(summariesOnSql("2023-03-14")) == "1"; }, 60000))
        << station.errorBoxLines(program).join(u'|').toStdString();
    EXPECT_EQ(db.count("InvDetails"), 3);
    EXPECT_EQ(db.count("NewDaily"), 3);
    EXPECT_EQ(station.errorBoxLines(program), QStringList());
    EXPECT_TRUE(Workstation::terminate(program));

    EXPECT_FALSE(station.standardError(program).contains(QString::fromStdString(password)));
    EXPECT_EQ(db.count("Traceop"), 6);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Traceop WHERE LOCATE('" + password +
                        "', CONCAT_WS('|', Operator, Operation, Details, PC, RoomNo)) > 0"),
              "0");
}

// Texts that would change a statement if they were spliced into its text are stored as they
// are, and every table stays.
TEST(Security, ValuesNeverBecomeStatementText) {
    ScratchDatabase db(currentTestName());
    Session session;
    db.configure(session.connection);
    FixedClock clock(datetime::encodeDate(2023, 3, 14));
    OperationTrace trace(session, clock);
    // Plain ASCII, stored byte for byte.
    const std::string hostile[] = {
        "x'); DROP TABLE Traceop; -- ",
        "\" OR 1=1 /* :X1 ?? `Info` \\' */",
        "'),('Auto','2023-03-14'",
    };
    trace.setComputerName(QString::fromStdString(hostile[2]));
    trace.recordStep(QString::fromStdString(hostile[0]), QString::fromStdString(hostile[1]),
                     QString::fromStdString(hostile[2]).left(20));

    EXPECT_EQ(db.rows("SELECT Operation, Details, PC, RoomNo FROM Traceop"),
              (std::vector<Row>{{hostile[0], hostile[1], hostile[2], hostile[2].substr(0, 20)}}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                        db.name() + "'"),
              "10");
}

}  // namespace
}  // namespace wadrin::test
