#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

// Each command of the benchmark program; arguments without the command name.
int benchGenerate(const QStringList& args); // data sets of generated rows
int benchRead(const QStringList& args);     // readFile timings
int benchDump(const QStringList& args);     // --dump FILE: tables as JSON lines
int benchWrite(const QStringList& args);    // export and append timings
int benchMerge(const QStringList& args);    // merge jobs and the join
int benchSplit(const QStringList& args);    // split jobs
int benchHostile(const QStringList& args);  // hostile packages and large CSV, each read in a fresh process
int benchProbe(const QStringList& args);    // probe FILE: one read, its time and peak memory
int benchProbeDocument(const QStringList& args); // probe-document CASE DIR: one hostile document case (GUI application)
int benchHostileHtml();                     // the HTML renderer's hostile bodies, each in a fresh process
int benchHtmlProbe(const QStringList& args); // html-probe CASE: one render and layout (needs a GUI application)
int benchCertificate(const QStringList& args); // certificate PDFs (needs a GUI application)
int benchEditor(const QStringList& args);   // formula evaluation, one edit, one-cell save
int benchEdit(const QStringList& args);     // edit FILE: edits through the editor's notifier, then save or export
int benchMergeNotifier(const QStringList& args); // the merge notifier run headless
int benchEmail(const QStringList& args);    // mail merge: rendering, sending, write-back
int benchCanvas(const QStringList& args);      // one drag step on the design canvas (needs widgets)
int benchGenerator(const QStringList& args);   // an export through the generator page (needs widgets)
int benchWindow(const QStringList& args);      // window FILE: a file from the drop to its card, then the editor's grid
int benchImport(const QString& kind, const QStringList& args); // import-pptx|import-template FILE, as the toolbar does
int benchBound(const QStringList& args);       // bound FILE: one core inflating and scanning the sheet parts

// Peak resident memory of this process in MiB.
double peakMemoryMiB();

// The value after `name` in the arguments, or the fallback.
QString option(const QStringList& args, const QString& name, const QString& fallback = {});
// Seconds since the timer started.
double seconds(const QElapsedTimer& timer);
