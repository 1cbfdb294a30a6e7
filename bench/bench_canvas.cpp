#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "bench.h"
#include "core/providers/provider_scope.h"
#include "features/certificate/presentation/certificate_screen.h"
#include "features/certificate/presentation/widgets/designer/certificate_canvas.h"
#include "features/certificate/providers/certificate_provider.h"

namespace {

using namespace vorda;

QByteArray smallPicture(int seed)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 120, 220));
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 12));
    p.drawEllipse(image.rect().adjusted(40, 30, -40, -30));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 200 elements in a grid over an A4 page: two texts to one picture and one QR code.
CertificateTemplate makeDesign(int count, bool wrap = false)
{
    CertificateTemplate t;
    t.id = QStringLiteral("bench");
    t.name = QStringLiteral("Bench");
    for (int i = 0; i < count; ++i) {
        CertificateElement e;
        e.id = QStringLiteral("e%1").arg(i);
        e.x = 5 + (i % 20) * 14.4;
        e.y = 5 + (wrap ? (i / 20) % 9 : i / 20) * 20;
        e.width = 13;
        e.height = 16;
        switch (i % 4) {
        case 0:
        case 1:
            e.type = CertificateElementType::text;
            e.text = QStringLiteral("Peserta {Nama} nomor %1 dengan teks yang dipendekkan").arg(i);
            e.fontSize = 10;
            break;
        case 2:
            e.type = CertificateElementType::image;
            e.imageBytes = smallPicture(i);
            e.imageFit = QStringLiteral("cover");
            break;
        default:
            e.type = CertificateElementType::qrCode;
            e.qrPattern = QStringLiteral("https://verifikasi.example.org/{Nomor_Sertifikat}/%1").arg(i);
            break;
        }
        t.elements.append(e);
    }
    return t;
}

void send(QWidget* viewport, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Counts the paints of a widget, so a step can wait for its own frame.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets the posted work (layouts, paints, items drawn on later turns) run to its end.
void settle(const CertificateCanvas* canvas = nullptr)
{
    for (int i = 0; i < 5 || (canvas && canvas->hasDeferredDraws()); ++i)
        QApplication::processEvents();
}

// The longest the event loop went without serving a 1 ms timer: what a user
// feels as the window holding still.
class StallMeter final : public QObject {
public:
    StallMeter()
    {
        m_ticker.setInterval(1);
        connect(&m_ticker, &QTimer::timeout, this, [this] {
            m_worst = std::max(m_worst, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_ticker.start();
    }
    // The worst gap since the last call, counting the time since the last tick.
    double take()
    {
        const double worst = std::max(m_worst, double(m_since.nsecsElapsed()) / 1e6);
        m_worst = 0;
        m_since.restart();
        return worst;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_since;
    double m_worst = 0;
};

// The whole designer page (canvas, layers, properties, toolbar) over designs
// of several sizes: each step is timed from the action to its frame.
int benchDesigner(const QStringList& args)
{
    const QStringList sizes = option(args, QStringLiteral("--sizes"), QStringLiteral("100,1000,2000")).split(u',');
    const int steps = option(args, QStringLiteral("--steps"), QStringLiteral("60")).toInt();
    std::printf("designer page, %d drag steps per size (times in ms: action until its frame is painted)\n", steps);
    std::printf("%9s %8s %8s %8s %10s %10s %8s %8s %8s\n", "elements", "load", "select", "same kind", "drag med",
                "drag max", "undo", "redo", "stall");
    for (const QString& size : sizes) {
        const int count = size.toInt();
        QTemporaryDir data;
        ProviderScope scope(ScopeOptions{.dataDirectory = data.path()});
        CertificateNotifier& notifier = certificateProvider(scope);
        QWidget window;
        auto* screen = new CertificateScreen(scope, [](int) {}, &window);
        screen->resize(1280, 800);
        window.resize(1280, 800);
        StallMeter stalls;
        window.show();
        // The page is shown a while before a design is opened; its idle work runs then.
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        const double showStall = stalls.take();
        CertificateCanvas* canvas = screen->canvas();
        const CertificateTemplate design = makeDesign(count, true);

        stalls.take(); // making the design is not the page's work
        QElapsedTimer timer;
        timer.start();
        notifier.loadTemplate(design);
        const double loadState = msSince(timer); // the state change and every panel's refresh
        settle(canvas);
        const double loadSettled = msSince(timer);
        canvas->viewport()->repaint();
        const double load = msSince(timer);
        const double loadStall = stalls.take();
        if (const QString shot = option(args, QStringLiteral("--grab"), QString()); !shot.isEmpty())
            window.grab().save(QFileInfo(shot).path() + u'/' + QFileInfo(shot).completeBaseName() + u'_' + size
                               + QStringLiteral(".png"));
        stalls.take();

        timer.restart();
        notifier.selectElement(design.elements[count / 2].id);
        settle(canvas);
        const double select = msSince(timer);
        const double selectStall = stalls.take();
        // Another element of the same kind (the mix repeats every four), as a
        // user clicking from one text to the next does.
        timer.restart();
        notifier.selectElement(design.elements[count / 2 + 4].id);
        const double reselectState = msSince(timer); // every panel's refresh
        settle(canvas);
        const double reselect = msSince(timer);
        notifier.selectElement(design.elements[count / 2].id);
        settle(canvas);
        const double reselectStall = stalls.take();

        const CertificateElement& middle = design.elements[count / 2];
        QPoint at = canvas->viewportPointForMm(middle.x + middle.width / 2, middle.y + middle.height / 2);
        QWidget* viewport = canvas->viewport();
        // The press lands on the topmost element there (a later one of the
        // same cell), so it selects it as well as starting the drag.
        timer.restart();
        send(viewport, QEvent::MouseButtonPress, at);
        settle(canvas);
        const double press = msSince(timer);
        const double pressStall = stalls.take();
        at += QPoint(12, 0);
        send(viewport, QEvent::MouseMove, at);
        settle();
        QList<double> drag;
        for (int i = 0; i < steps; ++i) {
            at += QPoint((i / 20) % 2 == 0 ? 2 : -2, 1);
            timer.restart();
            send(viewport, QEvent::MouseMove, at);
            settle();
            drag.append(msSince(timer));
        }
        send(viewport, QEvent::MouseButtonRelease, at);
        settle();
        std::sort(drag.begin(), drag.end());
        const double dragStall = stalls.take();

        timer.restart();
        notifier.undo();
        settle(canvas);
        const double undo = msSince(timer);
        timer.restart();
        notifier.redo();
        settle(canvas);
        const double redo = msSince(timer);
        const double undoStall = stalls.take();
        std::printf("%9d %8.1f %8.1f %8.1f %10.1f %10.1f %8.1f %8.1f %8.1f   (load: refresh %.1f, events %.1f, "
                    "repaint %.1f; same kind: refresh %.1f, events %.1f; press %.1f; longest stall: shown %.1f, "
                    "load %.1f, select %.1f, same kind %.1f, press %.1f, drag %.1f, undo and redo %.1f)\n",
                    count, load, select, reselect, drag[drag.size() / 2], drag.last(), undo, redo,
                    std::max({showStall, loadStall, selectStall, reselectStall, pressStall, dragStall, undoStall}),
                    loadState, loadSettled - loadState, load - loadSettled, reselectState, reselect - reselectState,
                    press, showStall, loadStall, selectStall, reselectStall, pressStall, dragStall, undoStall);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int benchCanvas(const QStringList& args)
{
    if (args.contains(QStringLiteral("--designer")))
        return benchDesigner(args);
    const int count = option(args, QStringLiteral("--elements"), QStringLiteral("200")).toInt();
    const int steps = option(args, QStringLiteral("--steps"), QStringLiteral("300")).toInt();
    QTemporaryDir data;
    ProviderScope scope(ScopeOptions{.dataDirectory = data.path()});
    CertificateNotifier& notifier = certificateProvider(scope);
    notifier.loadTemplate(makeDesign(count));
    CertificateCanvas canvas(notifier);
    canvas.resize(1280, 800);
    canvas.show();
    QApplication::processEvents();
    canvas.viewport()->repaint(); // first paint decodes pictures and fills the item caches

    // Drag the element in the middle of the page back and forth.
    const CertificateElement& middle = notifier.state().template_.elements[count / 2];
    QPoint at = canvas.viewportPointForMm(middle.x + middle.width / 2, middle.y + middle.height / 2);
    QWidget* viewport = canvas.viewport();
    send(viewport, QEvent::MouseButtonPress, at);
    at += QPoint(12, 0); // past the drag threshold
    send(viewport, QEvent::MouseMove, at);
    PaintCounter counter;
    viewport->installEventFilter(&counter);
    QList<double> ms;
    QList<double> updateMs;
    ms.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        at += QPoint((i / 40) % 2 == 0 ? 2 : -2, (i / 20) % 2 == 0 ? 1 : -1);
        QElapsedTimer timer;
        timer.start();
        send(viewport, QEvent::MouseMove, at); // state update and item refresh
        updateMs.append(double(timer.nsecsElapsed()) / 1e6);
        // The scene posts its changed region; painting it is what a frame costs.
        const int before = counter.paints;
        for (int spin = 0; spin < 100 && counter.paints == before; ++spin)
            QApplication::processEvents();
        ms.append(double(timer.nsecsElapsed()) / 1e6);
    }
    send(viewport, QEvent::MouseButtonRelease, at);
    std::sort(ms.begin(), ms.end());
    std::sort(updateMs.begin(), updateMs.end());
    double sum = 0;
    for (const double v : ms)
        sum += v;
    std::printf("canvas drag: %d elements, %d steps, %d paints, undo steps %lld\n", count, steps, counter.paints,
                static_cast<long long>(notifier.state().undoStack.size()));
    std::printf("  per step: median %.2f ms, p95 %.2f ms, max %.2f ms, mean %.2f ms\n", ms[ms.size() / 2],
                ms[qsizetype(ms.size() * 0.95)], ms.last(), sum / double(ms.size()));
    std::printf("  of which state update and item refresh: median %.2f ms, p95 %.2f ms\n", updateMs[updateMs.size() / 2],
                updateMs[qsizetype(updateMs.size() * 0.95)]);
    QElapsedTimer full;
    full.start();
    for (int i = 0; i < 20; ++i)
        viewport->repaint();
    std::printf("  whole viewport repaint: %.2f ms\n", double(full.nsecsElapsed()) / 1e6 / 20);
    return 0;
}
