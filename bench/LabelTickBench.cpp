// What one second's clock update costs: Qt Widgets alone (a label's text set and the window
// repainted, the way the tick shows the time), and the program's own window ticking beside it,
// measured the same way in the same process.
//
//   QT_QPA_PLATFORM=offscreen wadrin_bench_label SERVER_ENV SCHEMA [TICKS] [ROUNDS]
//   QT_QPA_PLATFORM=offscreen wadrin_bench_label --only KIND SERVER_ENV SCHEMA [TICKS]
//
// The window ticks from its own one-second timer, run at a 16 ms interval, with the system clock
// moved on by a second at every tick, so every tick shows a new time as on the real clock. It is
// connected to a database of its own on the benchmark's server, so its activation reads as in the
// program; outside the posting window and the first minute of an hour a tick reads nothing.
// --only runs one kind of timer tick alone, for a profiler: label, empty, window or hidden.

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStaticText>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Measure.h"
#include "base/Clock.h"
#include "db/Session.h"
#include "ui/PosterWindow.h"

using namespace wadrin::bench;

namespace {

const std::string kDatabase = "bench_tick";
constexpr int kTimerInterval = 16;
constexpr int kWarmTicks = 30;

class StaticClock final : public QWidget {
  public:
    explicit StaticClock(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        text_.setPerformanceHint(QStaticText::AggressiveCaching);
    }
    void setText(const QString& text) {
        if (text == text_.text()) return;
        text_.setText(text);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setFont(font());
        const QSizeF size = text_.size();
        p.drawStaticText(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                         text_);
    }

  private:
    QStaticText text_;
};

QFont clockFont() {
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(19);
    f.setBold(true);
    return f;
}

// A window of the main window's size with a few fixed labels beside the clock.
struct Window {
    QWidget window;
    Window() {
        window.resize(370, 110);
        for (int i = 0; i < 3; ++i) {
            auto* l = new QLabel(QStringLiteral("Label %1").arg(i), &window);
            l->setGeometry(10, 40 + i * 20, 200, 18);
        }
    }
};

template <typename Update>
double cpuPerTick(int ticks, Update update) {
    for (int i = 0; i < 50; ++i) {  // warm the font caches
        update(i);
        QCoreApplication::processEvents();
    }
    const double before = ownCpuSeconds();
    for (int i = 0; i < ticks; ++i) {
        update(i + 50);
        QCoreApplication::processEvents();
    }
    return (ownCpuSeconds() - before) * 1e6 / ticks;
}

QString timeText(int i) {
    return QTime(8, 0).addSecs(i).toString(QStringLiteral("HH:mm:ss"));
}

// CPU per timeout of a running timer over `ticks` timeouts after a few unmeasured ones, the event
// loop sleeping between them as in the program. `timer` is started here and stopped after.
double timerCpuPerTick(QTimer& timer, int ticks) {
    int count = 0;
    double before = 0;
    const auto connection = QObject::connect(&timer, &QTimer::timeout, [&] {
        ++count;
        if (count == kWarmTicks) before = ownCpuSeconds();
        if (count == kWarmTicks + ticks) QCoreApplication::quit();
    });
    timer.setInterval(kTimerInterval);
    timer.start();
    QCoreApplication::exec();
    const double cpu = ownCpuSeconds() - before;
    timer.stop();
    QObject::disconnect(connection);
    return cpu * 1e6 / ticks;
}

// The program's clock for the benchmark: the system clock, as the program reads it, moved to
// 08:01:00 and on by a second at every tick.
class BenchClock final : public wadrin::Clock {
  public:
    BenchClock() { rewind(); }
    wadrin::DateTimeValue now() const override { return system_.now() + offset_; }
    void nextSecond() { offset_ += 1.0 / 86400; }
    void rewind() {
        const wadrin::DateTimeValue start =
            wadrin::datetime::encodeDate(2023, 3, 14) + wadrin::datetime::encodeTime(8, 1, 0);
        offset_ = start - system_.now();
    }

  private:
    wadrin::SystemClock system_;
    wadrin::DateTimeValue offset_ = 0;
};

// The program's window on the benchmark's database, ticking from its own timer.
struct ProgramWindow {
    BenchClock clock;
    wadrin::PostingSystem posting{clock};
    wadrin::PosterWindow form{posting};

    explicit ProgramWindow(const ServerEnv& env) {
        form.clockTimer.stop();
        wadrin::ConnectionSettings settings = form.posting().connectionSettings();
        settings.server = QString::fromStdString(env.host);
        settings.port = env.port;
        settings.userName = QString::fromStdString(env.user);
        settings.password = QString::fromStdString(env.password);
        settings.database = QString::fromStdString(kDatabase);
        // Unencrypted, as the figures of earlier runs on a server without TLS.
        settings.tls.mode = wadrin::SslMode::Disabled;
        form.posting().configure(settings);
        // After the window's own tick: the next tick shows the next second. An hour of ticks
        // starts again at 08:01:00, so no tick falls into the first minute of an hour.
        int ticks = 0;
        QObject::connect(&form.clockTimer, &QTimer::timeout, [this, ticks]() mutable {
            clock.nextSecond();
            if (++ticks % 3000 == 0) clock.rewind();
        });
    }
    double shownCpuPerTick(int ticks) {
        if (!form.isVisible()) {
            form.show();
            QCoreApplication::processEvents();
        }
        return timerCpuPerTick(form.clockTimer, ticks);
    }
    double hiddenCpuPerTick(int ticks) {
        if (form.isVisible()) {
            form.close();  // hides it, as every close request does
            QCoreApplication::processEvents();
        }
        return timerCpuPerTick(form.clockTimer, ticks);
    }
};

void prepareDatabase(const ServerEnv& env, const std::string& schemaPath) {
    {
        BareConnection admin(env, "", true);
        admin.exec("DROP DATABASE IF EXISTS " + kDatabase + "; CREATE DATABASE " + kDatabase +
                   " CHARACTER SET latin1");
    }
    BareConnection db(env, kDatabase, true);
    std::ifstream in(schemaPath);
    if (!in) fail("cannot read " + schemaPath);
    const std::string schema((std::istreambuf_iterator<char>(in)), {});
    db.exec(schema);
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-13', '14:00:00')");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One kind of tick alone, for a profiler: "label", "empty", "window" or "hidden".
int only(const ServerEnv& env, const std::string& kind, int ticks) {
    Window w;
    auto* label = new QLabel(&w.window);
    label->setGeometry(85, 8, 201, 22);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(clockFont());
    int count = 0;
    QTimer timer;
    if (kind == "label") {
        QObject::connect(&timer, &QTimer::timeout, [&] { label->setText(timeText(count++)); });
        w.window.show();
        QCoreApplication::processEvents();
        printFigure("qt_qlabel_timer_tick_cpu_us", timerCpuPerTick(timer, ticks), "us", 1);
    } else if (kind == "empty") {
        QObject::connect(&timer, &QTimer::timeout, [] {});
        printFigure("qt_empty_timer_tick_cpu_us", timerCpuPerTick(timer, ticks), "us", 1);
    } else if (kind == "window") {
        ProgramWindow program(env);
        printFigure("program_window_tick_cpu_us", program.shownCpuPerTick(ticks), "us", 1);
    } else if (kind == "hidden") {
        ProgramWindow program(env);
        printFigure("program_hidden_tick_cpu_us", program.hiddenCpuPerTick(ticks), "us", 1);
    } else {
        fail("unknown kind of tick " + kind);
    }
    return 0;
}

}  // namespace

// A bare clock program: a window with a QLabel set from the current time by a one-second
// timer, as the program's clock is, until it is ended from outside. For the whole-program
// benchmark, which measures it as it measures the program.
int serveClock() {
    Window w;
    auto* label = new QLabel(&w.window);
    label->setGeometry(85, 8, 201, 22);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(clockFont());
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        label->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    });
    timer.start(1000);
    w.window.show();
    return QCoreApplication::exec();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--serve-clock") == 0) return serveClock();
    const bool alone = argc > 1 && std::strcmp(argv[1], "--only") == 0;
    const int first = alone ? 3 : 1;
    if (argc < first + 2) {
        std::fprintf(stderr,
                     "usage: %s [--only label|empty|window|hidden] SERVER_ENV SCHEMA [TICKS] "
                     "[ROUNDS]\n",
                     argv[0]);
        return 2;
    }
    try {
        const ServerEnv env = ServerEnv::load(argv[first]);
        prepareDatabase(env, argv[first + 1]);
        const int ticks = argc > first + 2 ? std::atoi(argv[first + 2]) : 300;
        if (alone) return only(env, argv[2], ticks);
        const int rounds = argc > first + 3 ? std::atoi(argv[first + 3]) : 5;

        // Qt alone: a label's text set and repainted in a loop, shown and hidden, and a
        // QStaticText widget.
        {
            Window w;
            auto* label = new QLabel(&w.window);
            label->setGeometry(85, 8, 201, 22);
            label->setAlignment(Qt::AlignCenter);
            label->setFont(clockFont());
            w.window.show();
            QCoreApplication::processEvents();
            printFigure("qt_qlabel_tick_cpu_us",
                        cpuPerTick(3000, [&](int i) { label->setText(timeText(i)); }), "us", 1);
            w.window.hide();
            QCoreApplication::processEvents();
            printFigure("qt_qlabel_hidden_tick_cpu_us",
                        cpuPerTick(3000, [&](int i) { label->setText(timeText(i)); }), "us", 1);
        }
        {
            Window w;
            auto* clock = new StaticClock(&w.window);
            clock->setGeometry(85, 8, 201, 22);
            clock->setFont(clockFont());
            w.window.show();
            QCoreApplication::processEvents();
            printFigure("qt_static_text_tick_cpu_us",
                        cpuPerTick(3000, [&](int i) { clock->setText(timeText(i)); }), "us", 1);
        }
        printFigure("qt_event_loop_pass_cpu_us", cpuPerTick(3000, [](int) {}), "us", 1);
        printFigure("qt_format_time_cpu_us",
                    cpuPerTick(3000,
                               [](int i) {
                                   volatile auto n = timeText(i).size();
                                   (void)n;
                               }),
                    "us", 1);

        // Timer ticks, each waking the event loop from its sleep: the bare floors and the
        // program's window, in alternating rounds so that a change in the machine's load meets
        // both sides of each ratio.
        Window w;
        auto* label = new QLabel(&w.window);
        label->setGeometry(85, 8, 201, 22);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(clockFont());
        int labelCount = 0;
        QTimer labelTimer;
        QObject::connect(&labelTimer, &QTimer::timeout,
                         [&] { label->setText(timeText(labelCount++)); });
        QTimer emptyTimer;
        QObject::connect(&emptyTimer, &QTimer::timeout, [] {});
        ProgramWindow program(env);

        std::vector<double> labelTicks, shownTicks, emptyTicks, hiddenTicks;
        std::vector<double> shownRatios, hiddenRatios;
        for (int r = 0; r < rounds; ++r) {
            w.window.show();
            QCoreApplication::processEvents();
            labelTicks.push_back(timerCpuPerTick(labelTimer, ticks));
            w.window.hide();
            shownTicks.push_back(program.shownCpuPerTick(ticks));
            shownRatios.push_back(shownTicks.back() / labelTicks.back());
        }
        for (int r = 0; r < rounds; ++r) {
            emptyTicks.push_back(timerCpuPerTick(emptyTimer, ticks));
            hiddenTicks.push_back(program.hiddenCpuPerTick(ticks));
            hiddenRatios.push_back(hiddenTicks.back() / emptyTicks.back());
        }
        printFigure("qt_qlabel_timer_tick_cpu_us", median(labelTicks), "us", 1);
        printFigure("program_window_tick_cpu_us", median(shownTicks), "us", 1);
        printFigure("qt_empty_timer_tick_cpu_us", median(emptyTicks), "us", 1);
        printFigure("program_hidden_tick_cpu_us", median(hiddenTicks), "us", 1);
        printFigure("idle_tick_ratio_shown", median(shownRatios), "x (target <= 1.5)", 2);
        printFigure("idle_tick_ratio_hidden", median(hiddenRatios), "x (target <= 1.2)", 2);
        const auto [minShown, maxShown] =
            std::minmax_element(shownRatios.begin(), shownRatios.end());
        const auto [minHidden, maxHidden] =
            std::minmax_element(hiddenRatios.begin(), hiddenRatios.end());
        std::printf("# ratios over %d rounds of %d ticks: shown %.2f-%.2f, hidden %.2f-%.2f\n",
                    rounds, ticks, *minShown, *maxShown, *minHidden, *maxHidden);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadrin_bench_label: %s\n", e.what());
        return 1;
    }
    return 0;
}
