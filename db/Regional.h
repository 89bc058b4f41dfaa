#pragma once

#include <QLocale>
#include <QString>

#include "DateTime.h"

namespace wadrin {

// The workstation's regional settings: how dates, times and amounts are turned into text.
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

}  // namespace wadrin
