/*
 * Reads the [Records] MetricsFile path from the program's settings files. A missing or blank value
 * gives an empty path, and a relative path raises Error that names the setting and its file.
 */
#include "app/settings/MetricsSetting.h"

#include <QDir>

#include "app/settings/DatabaseSetting.h"
#include "base/Error.h"
#include "base/SettingKeys.h"

namespace wadrin {

QString metricsFileSetting() {
    const auto setting = programSetting(setting_key::kRecords, setting_key::kMetricsFile);
    if (!setting || setting->value.trimmed().isEmpty()) return QString();
    const QString path = setting->value.trimmed();
    if (!QDir::isAbsolutePath(path))
        throw Error(QStringLiteral("%1 in %2: '%3' is no absolute path; give the whole path, "
                                   "such as /run/wadrin-rate/wadrin-rate.prom")
                        .arg(setting_key::named(setting_key::kRecords, setting_key::kMetricsFile),
                             setting->file, path));
    // cleanPath drops doubled slashes and "." or ".." parts, so /run//wadrin-rate/./x.prom becomes
    // /run/wadrin-rate/x.prom.
    return QDir::cleanPath(path);
}

}  // namespace wadrin
