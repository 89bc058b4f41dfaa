/*
 * Reads the hotel's time zone from the [Posting] TimeZone setting through programSetting, which
 * searches the same settings files as the database password. zoneSetting treats a missing key and
 * a blank value alike, so hotelTimeZone and hotelTimeZoneOrigin always agree on whether a file
 * sets the zone.
 */
#include "app/settings/HotelZone.h"

#include "app/settings/DatabaseSetting.h"
#include "base/Error.h"
#include "base/SettingKeys.h"

namespace wadrin {

namespace {

// The setting when a file gives it a value.
std::optional<DatabaseSetting> zoneSetting() {
    auto setting = programSetting(setting_key::kPosting, setting_key::kTimeZone);
    if (!setting || setting->value.trimmed().isEmpty()) return std::nullopt;
    return setting;
}

QString settingName() {
    return setting_key::named(setting_key::kPosting, setting_key::kTimeZone);
}

}  // namespace

std::optional<QTimeZone> hotelTimeZone() {
    const auto setting = zoneSetting();
    if (!setting) return std::nullopt;
    const QString name = setting->value.trimmed();
    // The name is trimmed first, so " Asia/Riyadh " still finds its zone; an unknown name raises
    // Error instead of quietly using the machine's zone.
    const QTimeZone zone(name.toUtf8());
    if (!zone.isValid())
        throw Error(QStringLiteral("%1 in %2: '%3' is no time zone known on this machine; give "
                                   "an IANA name such as Asia/Riyadh or Europe/Lisbon")
                        .arg(settingName(), setting->file, name));
    return zone;
}

QString hotelTimeZoneOrigin() {
    const auto setting = zoneSetting();
    return setting ? settingName() + QStringLiteral(" in ") + setting->file
                   : QStringLiteral("the machine's");
}

}  // namespace wadrin
