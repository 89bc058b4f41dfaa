// What one second's clock update costs in Qt Widgets, apart from the program: a label's text set
// and the window repainted, the way the tick shows the time. Compares a QLabel with a small
// widget that paints a QStaticText over its own opaque background, and a hidden window.
//
//   QT_QPA_PLATFORM=offscreen wadrin_bench_label [TICKS]

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStaticText>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "Measure.h"

using namespace wadrin::bench;

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 3000;

    {
        Window w;
        auto* label = new QLabel(&w.window);
        label->setGeometry(85, 8, 201, 22);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(clockFont());
        w.window.show();
        QCoreApplication::processEvents();
        printFigure("qt_qlabel_tick_cpu_us",
                    cpuPerTick(ticks, [&](int i) { label->setText(timeText(i)); }), "us", 1);
        w.window.hide();
        QCoreApplication::processEvents();
        printFigure("qt_qlabel_hidden_tick_cpu_us",
                    cpuPerTick(ticks, [&](int i) { label->setText(timeText(i)); }), "us", 1);
    }
    {
        Window w;
        auto* clock = new StaticClock(&w.window);
        clock->setGeometry(85, 8, 201, 22);
        clock->setFont(clockFont());
        w.window.show();
        QCoreApplication::processEvents();
        printFigure("qt_static_text_tick_cpu_us",
                    cpuPerTick(ticks, [&](int i) { clock->setText(timeText(i)); }), "us", 1);
    }
    {
        // Ticks from a timer, as in the program: each one wakes the event loop from its sleep.
        Window w;
        auto* label = new QLabel(&w.window);
        label->setGeometry(85, 8, 201, 22);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(clockFont());
        w.window.show();
        QCoreApplication::processEvents();
        for (const bool setText : {false, true}) {
            const int interval = 16, timerTicks = 600;
            int count = 0;
            QTimer timer;
            timer.setInterval(interval);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                if (setText) label->setText(timeText(count));
                if (++count == timerTicks) QCoreApplication::quit();
            });
            const double before = ownCpuSeconds();
            timer.start();
            QCoreApplication::exec();
            printFigure(setText ? "qt_qlabel_timer_tick_cpu_us" : "qt_empty_timer_tick_cpu_us",
                        (ownCpuSeconds() - before) * 1e6 / timerTicks, "us", 1);
        }
    }
    {
        printFigure("qt_event_loop_pass_cpu_us", cpuPerTick(ticks, [](int) {}), "us", 1);
        printFigure("qt_format_time_cpu_us",
                    cpuPerTick(ticks,
                               [](int i) {
                                   volatile auto n = timeText(i).size();
                                   (void)n;
                               }),
                    "us", 1);
    }
    return 0;
}
