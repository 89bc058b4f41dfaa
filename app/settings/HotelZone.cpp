#include "app/settings/HotelZone.h"

#include "app/settings/DatabaseSetting.h"
#include "base/Error.h"

namespace wadrin {

std::optional<QTimeZone> hotelTimeZone() {
    const auto setting = programSetting(QStringLiteral("Posting"), QStringLiteral("TimeZone"));
    if (!setting || setting->value.trimmed().isEmpty()) return std::nullopt;
    const QString name = setting->value.trimmed();
    const QTimeZone zone(name.toUtf8());
    if (!zone.isValid())
        throw Error(QStringLiteral("Posting/TimeZone in %1: '%2' is no time zone known on this "
                                   "machine; give an IANA name such as Asia/Riyadh or "
                                   "Europe/Lisbon")
                        .arg(setting->file, name));
    return zone;
}

}  // namespace wadrin
