// A read command that cannot tell says UNKNOWN in the format it was asked for, with the same
// fields in each: the status and the error. Two ways to get there: a server that cannot be
// reached, and settings refused before the command starts.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "support/ClosedPort.h"
#include "support/CsvText.h"
#include "support/ProgramRunner.h"

namespace wadrin::test {
namespace {

// For each of two workstations, one on a port where no server listens and one whose stored
// settings add a Timezone entry under [Posting], runs three read commands in table, CSV and JSON
// format and expects exit code 3 with the station's error text in standard error. The table form
// must open with the plugin name and UNKNOWN, with the error on that first line. The CSV form must
// be one header row and one status/error row. The JSON form must parse, with the status at the top
// and the error under summary, matching the CSV error exactly.
TEST(UnknownInEveryFormat, TableCsvAndJsonSayUnknownWithTheError) {
    const ClosedPort closed;
    // Nothing answers on the ClosedPort port, so every command fails to connect and reports the
    // "Can't connect" error.
    const DatabaseAddress nowhere{"127.0.0.1", closed.port(), "wadrin", "x", "hotel"};
    Workstation unreachable(nowhere);
    Workstation misspelt(nowhere);
    // Same address as the unreachable station; the refused setting is expected to end the command
    // before it connects.
    misspelt.setPassword("x", "[Posting]\nTimezone=Asia/Riyadh\n");

    struct Command {
        QStringList arguments;
        QString plugin;
    };
    const Command commands[] = {
        {{QStringLiteral("--check"), QStringLiteral("2023-03-13")},
         QStringLiteral("WADRIN POSTING")},
        {{QStringLiteral("--preview")}, QStringLiteral("WADRIN PREVIEW")},
        {{QStringLiteral("--report"), QStringLiteral("2023-03-13")},
         QStringLiteral("WADRIN REPORT")},
    };
    struct Station {
        Workstation* workstation;
        // Only a substring is kept, so the checks below use contains rather than equality.
        QString error;  // a part of it
    };
    const Station stations[] = {
        {&unreachable, QStringLiteral("Can't connect")},
        {&misspelt, QStringLiteral("'Timezone' is no setting of [Posting]")},
    };
    for (const Station& s : stations) {
        for (const Command& c : commands) {
            // Six combinations share this loop; the trace names the command and the expected error
            // of a failure.
            SCOPED_TRACE((c.arguments.join(u' ') + u' ' + s.error).toStdString());
            // All three formats run at the same moment, so only the format differs between them.
            const auto table = s.workstation->run(c.arguments + QStringList{"--format=table"},
                                                  QStringLiteral("2023-03-14 15:00:00"));
            const auto csv = s.workstation->run(c.arguments + QStringList{"--format=csv"},
                                                QStringLiteral("2023-03-14 15:00:00"));
            const auto json = s.workstation->run(c.arguments + QStringList{"--format=json"},
                                                 QStringLiteral("2023-03-14 15:00:00"));
            for (const auto* r : {&table, &csv, &json}) {
                // Exit code 3 is UNKNOWN to monitoring plugins, whatever the format.
                EXPECT_EQ(r->exitCode, 3) << r->describe();
                EXPECT_TRUE(r->err.contains(s.error)) << r->describe();
            }

            EXPECT_TRUE(table.out.startsWith(c.plugin + QStringLiteral(" UNKNOWN - ")))
                << table.describe();
            EXPECT_TRUE(table.out.section(u'\n', 0, 0).contains(s.error)) << table.describe();

            const std::vector<QStringList> rows = parseCsv(csv.out);
            // ASSERT ends this combination before rows[1] is read when the count is wrong.
            ASSERT_EQ(rows.size(), 2u) << csv.describe();
            EXPECT_EQ(rows[0], (QStringList{QStringLiteral("status"), QStringLiteral("error")}))
                << csv.describe();
            ASSERT_EQ(rows[1].size(), 2) << csv.describe();
            EXPECT_EQ(rows[1][0], QStringLiteral("UNKNOWN"));
            EXPECT_TRUE(rows[1][1].contains(s.error)) << csv.describe();

            QJsonParseError error{};
            const QJsonObject document =
                QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << json.describe();
            EXPECT_EQ(document.value(QStringLiteral("status")).toString(),
                      QStringLiteral("UNKNOWN"));
            // A missing summary or error key yields an empty string, which then fails the contains
            // check.
            const QString jsonError = document.value(QStringLiteral("summary"))
                                          .toObject()
                                          .value(QStringLiteral("error"))
                                          .toString();
            EXPECT_TRUE(jsonError.contains(s.error)) << json.describe();
            // The same error in each.
            EXPECT_EQ(rows[1][1], jsonError);
        }
    }
}

}  // namespace
}  // namespace wadrin::test
