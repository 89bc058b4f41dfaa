#include "app/settings/HotelZone.h"

#include "app/settings/DatabaseSetting.h"
#include "base/Error.h"
#include "base/SettingKeys.h"

namespace wadrin {

std::optional<QTimeZone> hotelTimeZone() {
    const auto setting = programSetting(setting_key::kPosting, setting_key::kTimeZone);
    if (!setting || setting->value.trimmed().isEmpty()) return std::nullopt;
    const QString name = setting->value.trimmed();
    const QTimeZone zone(name.toUtf8());
    if (!zone.isValid())
        throw Error(QStringLiteral("%1 in %2: '%3' is no time zone known on this machine; give "
                                   "an IANA name such as Asia/Riyadh or Europe/Lisbon")
                        .arg(setting_key::named(setting_key::kPosting, setting_key::kTimeZone),
                             setting->file, name));
    return zone;
}

}  // namespace wadrin
