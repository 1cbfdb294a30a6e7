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
int benchCertificate(const QStringList& args); // certificate PDFs (needs a GUI application)
int benchCanvas(const QStringList& args);      // one drag step on the design canvas (needs widgets)

// Peak resident memory of this process in MiB.
double peakMemoryMiB();

// The value after `name` in the arguments, or the fallback.
QString option(const QStringList& args, const QString& name, const QString& fallback = {});
// Seconds since the timer started.
double seconds(const QElapsedTimer& timer);
