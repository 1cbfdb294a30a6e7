#pragma once

#include <QString>
#include <QStringList>

namespace vorda {

struct HeaderDetectionResult {
    int headerRow = 1; // 1-based
    QStringList headers;
    bool isRow1Valid = true;
    QString reason;
    int confidence = 50; // 0..100

    // For a sheet without any row to examine.
    static HeaderDetectionResult fallback();
};

} // namespace vorda
