#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "support/CsvText.h"

namespace wadrin::test {

// A number of the read commands' CSV and table as text: a whole number, or an amount with its
// three decimals; never an exponent or another count of decimals.
inline const QRegularExpression kNumberText(QStringLiteral("^-?\\d+(\\.\\d{3})?$"));

// The rooms of one read command in its three formats hold the same values under the same names,
// compared as text: each CSV field is the JSON value written out (a number as a whole number or
// with three decimals), and the table's line of the room, which starts with its number, holds
// each of the amounts as the CSV writes them.
inline void expectFormatsAgree(const QString& table, const QString& csv, const QString& json,
                               const QStringList& amountFields) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    const QJsonArray rooms = document.object().value(QStringLiteral("rooms")).toArray();
    ASSERT_FALSE(rooms.isEmpty()) << json.toStdString();
    const std::vector<QStringList> rows = parseCsv(csv);
    ASSERT_EQ(rows.size(), std::size_t(rooms.size()) + 1) << csv.toStdString();
    const QStringList header = rows.front();
    const QStringList tableLines = table.split(u'\n');
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        const QJsonObject room = rooms[i].toObject();
        const QStringList& row = rows[std::size_t(i) + 1];
        SCOPED_TRACE(row.join(u',').toStdString());
        ASSERT_EQ(row.size(), header.size()) << csv.toStdString();
        EXPECT_EQ(room.keys().size(), header.size());
        for (qsizetype f = 0; f < header.size(); ++f) {
            SCOPED_TRACE(header[f].toStdString());
            const QJsonValue v = room.value(header[f]);
            if (v.isDouble()) {
                EXPECT_TRUE(kNumberText.match(row[f]).hasMatch()) << row[f].toStdString();
                const bool amount = row[f].contains(u'.');
                EXPECT_EQ(row[f], QString::number(v.toDouble(), 'f', amount ? 3 : 0));
            } else {
                const QString text =
                    v.isBool()   ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                    : v.isNull() ? QString()
                                 : v.toString();
                EXPECT_EQ(row[f], text);
            }
        }
        const QStringList line = tableLines.filter(
            QRegularExpression(QStringLiteral("^\\s*%1 ").arg(row[header.indexOf(u"room"_qs)])));
        ASSERT_EQ(line.size(), 1) << table.toStdString();
        for (const QString& amount : amountFields) {
            const qsizetype f = header.indexOf(amount);
            ASSERT_GE(f, 0) << amount.toStdString();
            EXPECT_TRUE(row[f].contains(u'.'))
                << amount.toStdString() << ": " << row[f].toStdString();
            EXPECT_TRUE(line[0].contains(row[f])) << amount.toStdString() << "\n"
                                                  << table.toStdString();
        }
    }
}

}  // namespace wadrin::test
