// The bare clock without a window: a QCoreApplication whose one-second timer formats the time and
// nothing else. The service's idle tick is measured against it (wadrin_bench_app).
#include <QCoreApplication>
#include <QTime>
#include <QTimer>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString shown;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout,
                     [&] { shown = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); });
    timer.start(1000);
    return QCoreApplication::exec();
}
