#pragma once

#include <QLocale>
#include <QString>

#include "DateTime.h"

namespace wadrin {

// The workstation's regional settings: how dates, times and amounts are turned into text.
//
// Dates and times follow the locale's own patterns (short date, long time without its time
// zone) but are written with the digits 0 to 9 and without bidirectional marks, under every
// locale: the database's code page has no Arabic-Indic, Persian or Bengali digits (they would be
// stored as '?'), and the suite's other programs write and read plain digits.
class RegionalSettings {
  public:
    explicit RegionalSettings(const QLocale& locale);

    // The settings of the system locale, read once.
    static const RegionalSettings& system();

    QString shortDate(DateTimeValue value) const;
    QString longTime(DateTimeValue value) const;
    QString shortDateFormat() const { return shortDateFormat_; }
    QString longTimeFormat() const { return longTimeFormat_; }
    QChar decimalSeparator() const;

  private:
    QLocale locale_;
    QString shortDateFormat_;
    QString longTimeFormat_;
};

// The text with every decimal digit of any script written as 0 to 9 and the bidirectional
// marks and embeddings (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) left out.
QString withPlainDigits(const QString& text);

}  // namespace wadrin
