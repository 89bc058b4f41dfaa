// What the program trusts and what it keeps to itself: values only ever travel as bound
// parameters, the password never shows, and a database user with the narrowest rights posts a
// whole day.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>

#include "Hotel.h"
#include "base/CodePage.h"
#include "db/Session.h"
#include "support/FakeClock.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "trace/OperationTrace.h"

namespace wadrin::test {
namespace {

// A database user that may read the tables the program reads and add rows to the four it
// writes, and nothing more; the grants are the ones SECURITY.md gives.
class LeastPrivilegeUser {
  public:
    LeastPrivilegeUser(ScratchDatabase& db, std::string password)
        : db_(db), name_("poster_" + std::to_string(getpid())), password_(std::move(password)) {
        for (const char* host : {"127.0.0.1", "localhost"}) {
            const std::string user = "'" + name_ + "'@'" + host + "'";
            const std::string on = " ON `" + db.name() + "`.";
            db.exec("DROP USER IF EXISTS " + user + ";CREATE USER " + user + " IDENTIFIED BY '" +
                    password_ + "'");
            for (const char* table :
                 {"TenantD", "Price", "cashsp", "mastersp", "SpecialPrice", "Info"})
                db.exec("GRANT SELECT" + on + table + " TO " + user);
            for (const char* table : {"NewDaily", "DailyRate"})
                db.exec("GRANT SELECT, INSERT" + on + table + " TO " + user);
            for (const char* table : {"InvDetails", "Traceop"})
                db.exec("GRANT INSERT" + on + table + " TO " + user);
        }
    }
    ~LeastPrivilegeUser() {
        try {
            db_.exec("DROP USER IF EXISTS '" + name_ + "'@'127.0.0.1', '" + name_ +
                     "'@'localhost'");
        } catch (...) {
        }
    }
    const std::string& name() const { return name_; }

  private:
    ScratchDatabase& db_;
    std::string name_;
    std::string password_;
};

TEST(Security, ALeastPrivilegeUserPostsADayAndThePasswordIsNeverShown) {
    ScratchDatabase db(currentTestName());
    db.exec(smallHotelSql(3));
    const std::string password = "Least-Priv.9z";
    LeastPrivilegeUser user(db, password);
    DatabaseAddress address = addressOf(db);
    address.user = user.name();
    address.password = password;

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
    db.configure(session.MyConnection1);
    FixedClock clock(datetime::encodeDate(2023, 3, 14));
    OperationTrace trace(session, clock);
    const QStringList hostile = {
        QStringLiteral("x'); DROP TABLE Traceop; -- "),
        QStringLiteral("\" OR 1=1 /* :X1 ?? `Info` \\' */"),
        QStringLiteral("'),('Auto','2023-03-14'"),
    };
    trace.setComputerName(hostile[2]);
    trace.Register_Step_in_Trace_File(hostile[0], hostile[1], hostile[2].left(20));

    const auto rows =
        db.rows("SELECT HEX(Operation), HEX(Details), HEX(PC), HEX(RoomNo) FROM Traceop");
    const auto hexOf = [](const QString& text) {
        return QByteArray::fromStdString(toAnsi(text)).toHex().toUpper().toStdString();
    };
    EXPECT_EQ(rows, (std::vector<Row>{{hexOf(hostile[0]), hexOf(hostile[1]), hexOf(hostile[2]),
                                       hexOf(hostile[2].left(20))}}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                        db.name() + "'"),
              "10");
}

}  // namespace
}  // namespace wadrin::test
