#pragma once

#include <QString>
#include <QStringList>

namespace wadrin::hotel_tables {

// The service code of a night's room rent, on its invoice line (InvDetails) and its ledger line
// (NewDaily).
inline constexpr int kRoomRentServiceCode = 1;
// The category of a night's room rent on its invoice line.
inline const QString kRoomRentCategory = QStringLiteral("ايجار غرفة");

// The tables that one posting writes: they are rolled back together or not at all.
inline const QStringList kPosted = {QStringLiteral("DailyRate"), QStringLiteral("InvDetails"),
                                    QStringLiteral("NewDaily"), QStringLiteral("Traceop")};

// "DailyRate, InvDetails, NewDaily and Traceop".
inline QString postedText() {
    return kPosted.mid(0, kPosted.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           kPosted.last();
}

}  // namespace wadrin::hotel_tables
