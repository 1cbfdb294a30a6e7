#pragma once

#include <chrono>
#include <optional>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

namespace vorda {

// Outcome of a merge or split run.
struct ProcessResult {
    bool success = false;
    QString message;
    std::optional<QString> outputDirectory; // absent on failure
    QStringList outputFiles;
    qint64 rowsCount = 0;
    std::chrono::microseconds duration{0};

    // A failed run: the message, nothing written, the time it took.
    static ProcessResult failure(QString message, std::chrono::microseconds duration);
};

// Time since the timer started, at the resolution results keep.
std::chrono::microseconds elapsedMicros(const QElapsedTimer& timer);

} // namespace vorda
