#pragma once

#include <QLocale>
#include <QString>
#include <memory>
#include <vector>

#include "DateTime.h"

namespace wadrin {

// The workstation's regional settings: how dates, times and amounts are turned into text.
//
// Dates and times follow the locale's own patterns (short date, long time without its time
// zone) but are written with the digits 0 to 9 and without bidirectional marks, under every
// locale: the database's code page has no Arabic-Indic, Persian or Bengali digits (they would be
// stored as '?'), and the suite's other programs write and read plain digits.
// A time format taken apart once into texts and fields, with the locale's morning and afternoon
// texts: it gives what QLocale::toString(QTime, format) gives, in plain digits. It knows hours
// (h, hh, H, HH), minutes (m, mm), seconds (s, ss), the designators (AP, ap, A, a, Ap, aP) and
// quoted texts; compile() gives nothing for a format with any other letter, which is left to Qt.
class TimePattern {
  public:
    static std::unique_ptr<const TimePattern> compile(const QString& format, const QLocale& locale);
    QString format(long long millisecondsOfDay) const;

  private:
    enum class Field { Text, Hour, Hour24, Minute, Second, AmPm };
    struct Piece {
        Field field;
        bool padded;
        QString text;
    };
    std::vector<Piece> pieces_;
    bool twelveHour_ = false;
    QString am_;
    QString pm_;
};

class RegionalSettings {
  public:
    explicit RegionalSettings(const QLocale& locale);
    ~RegionalSettings();
    RegionalSettings(const RegionalSettings&) = delete;
    RegionalSettings& operator=(const RegionalSettings&) = delete;

    // The settings of the system locale, read once.
    static const RegionalSettings& system();

    QString shortDate(DateTimeValue value) const;
    // The clock's text, written every second: the long time format is taken apart once, not
    // parsed again on every call.
    QString longTime(DateTimeValue value) const;
    QString shortDateFormat() const { return shortDateFormat_; }
    QString longTimeFormat() const { return longTimeFormat_; }
    QChar decimalSeparator() const;

  private:
    QLocale locale_;
    QString shortDateFormat_;
    QString longTimeFormat_;
    // Empty when the format holds something that only Qt's own formatting knows.
    std::unique_ptr<const TimePattern> timePattern_;
};

// The text with every decimal digit of any script written as 0 to 9 and the bidirectional
// marks and embeddings (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) left out.
QString withPlainDigits(const QString& text);

}  // namespace wadrin
