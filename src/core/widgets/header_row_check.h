#pragma once

#include <optional>

#include <QString>

#include "core/models/header_detection_result.h"

namespace vorda {

class AppStrings;

// What the header-row notice of a page may say about the row in its field:
// it never calls a row valid that is not the one the field holds.
struct HeaderRowCheck {
    enum class Kind {
        none,    // no detection result
        valid,   // the field holds the row detection approves, and that is row 1
        banner,  // row 1 looks like a title; the field holds 1 or the detected row
        differs, // the field holds another row than the one detection approves
    };
    Kind kind = Kind::none;
    int approvedRow = 1; // 1 when row 1 is fine, otherwise the detected row

    static HeaderRowCheck of(const std::optional<HeaderDetectionResult>& result, int fieldRow);
    // The notice's sentence; empty for none.
    QString text(const HeaderDetectionResult& result, int fieldRow, const AppStrings& strings) const;
};

// The row detection approves: row 1 when it is good enough, the detected row otherwise.
int approvedHeaderRow(const HeaderDetectionResult& result);

} // namespace vorda
