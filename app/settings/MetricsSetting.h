#pragma once

#include <QString>

namespace wadrin {

// The setting [Records] MetricsFile: where the service keeps its figures for a metrics system,
// read from the same files as the password. Empty when no file sets it. Raises Error naming the
// setting's file when the path is not absolute (the service's working folder is no place to
// guess from).
QString metricsFileSetting();

}  // namespace wadrin
