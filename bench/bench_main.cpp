/*
 * Runs one benchmark command per process, chosen by the first argument. Commands that paint are
 * looked up in a table before any application object exists, because Qt allows only one and its
 * class has to suit the command. The rest go through dispatch under a plain QCoreApplication,
 * where a thrown standard exception becomes a message and status 1. Either way the command gets
 * the arguments after its name, and its return value becomes the exit status.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QString>

#include "bench.h"
#include "core/utils/crypto_exit.h"
#include "core/utils/heap_pages.h"

// Reads the process's high-water mark of resident memory, which the kernel gives in kB: "VmHWM:
// 204800 kB" becomes 200. It covers the whole life of the process and never drops when memory is
// freed. The result is 0 where the file or the entry is missing.
double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Takes the argument after the first occurrence of the name, whatever it looks like, even another
// option. A name that comes last has no value and gives the fallback.
QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

namespace {

int dispatch(QStringList args)
{
    if (!args.isEmpty() && args.first() == QStringLiteral("--dump")) {
        return benchDump(args.mid(1));
    }
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QStringLiteral("generate"))
        return benchGenerate(args);
    if (command == QStringLiteral("read"))
        return benchRead(args);
    if (command == QStringLiteral("write"))
        return benchWrite(args);
    if (command == QStringLiteral("merge"))
        return benchMerge(args);
    if (command == QStringLiteral("split"))
        return benchSplit(args);
    if (command == QStringLiteral("hostile"))
        return benchHostile(args);
    if (command == QStringLiteral("probe"))
        return benchProbe(args);
    if (command == QStringLiteral("editor"))
        return benchEditor(args);
    if (command == QStringLiteral("edit"))
        return benchEdit(args);
    if (command == QStringLiteral("merge-notifier"))
        return benchMergeNotifier(args);
    if (command == QStringLiteral("email"))
        return benchEmail(args);
    if (command == QStringLiteral("bound"))
        return benchBound(args);
    std::fprintf(stderr,
                 "usage: vorda_bench generate|read|write|merge|split|hostile|probe|editor|edit|merge-notifier|email|certificate|canvas|generator|window|import-pptx|import-template|bound [options]\n"
                 "       vorda_bench --dump FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Timed as the application runs.
    vorda::restartWithHugePageHeap(argv);
    vorda::keepCryptoStateUntilExit();
    // Commands that paint need fonts, and some widgets, hence a GUI
    // application (offscreen unless told otherwise).
    struct PaintingCommand {
        const char* name;
        bool widgets;
        int (*run)(const QStringList& args);
    };
    // The run field is a plain function pointer, so the two import entries use lambdas without
    // captures to supply the kind that benchImport needs.
    static constexpr PaintingCommand painting[] = {
        {"certificate", false, benchCertificate},
        {"html-probe", false, benchHtmlProbe},
        {"probe-document", false, benchProbeDocument},
        {"canvas", true, benchCanvas},
        {"window", true, benchWindow},
        {"generator", true, benchGenerator},
        {"import-pptx", false, [](const QStringList& args) { return benchImport(QStringLiteral("pptx"), args); }},
        {"import-template", false, [](const QStringList& args) { return benchImport(QStringLiteral("template"), args); }},
    };
    for (const PaintingCommand& command : painting) {
        if (argc < 2 || std::strcmp(argv[1], command.name) != 0)
            continue;
        // Qt picks its platform plugin while the application is constructed, so this must be set
        // first; a value already in the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        std::unique_ptr<QGuiApplication> app = command.widgets ? std::make_unique<QApplication>(argc, argv)
                                                               : std::make_unique<QGuiApplication>(argc, argv);
        return command.run(app->arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    // a reader's error ends the command at once, with its sentence and a failing status
    try {
        return dispatch(app.arguments().mid(1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
