#include "app/settings/MetricsSetting.h"

#include <QDir>

#include "app/settings/DatabaseSetting.h"
#include "base/Error.h"

namespace wadrin {

QString metricsFileSetting() {
    const auto setting = programSetting(QStringLiteral("Records"), QStringLiteral("MetricsFile"));
    if (!setting || setting->value.trimmed().isEmpty()) return QString();
    const QString path = setting->value.trimmed();
    if (!QDir::isAbsolutePath(path))
        throw Error(QStringLiteral("Records/MetricsFile in %1: '%2' is no absolute path; give the "
                                   "whole path, such as /run/wadrin-rate/wadrin-rate.prom")
                        .arg(setting->file, path));
    return QDir::cleanPath(path);
}

}  // namespace wadrin
