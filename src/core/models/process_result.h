#pragma once

#include <chrono>
#include <optional>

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
};

} // namespace vorda
