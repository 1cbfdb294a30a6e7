#pragma once

#include <QStringList>

// Each command of the benchmark program; arguments without the command name.
int benchGenerate(const QStringList& args); // data sets of generated rows
int benchRead(const QStringList& args);     // readFile timings
int benchDump(const QStringList& args);     // --dump FILE: tables as JSON lines
int benchWrite(const QStringList& args);    // export and append timings
int benchMerge(const QStringList& args);    // merge jobs and the join
int benchSplit(const QStringList& args);    // split jobs

// Peak resident memory of this process in MiB.
double peakMemoryMiB();
