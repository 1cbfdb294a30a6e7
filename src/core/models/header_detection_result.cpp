/*
 * Supplies a fixed detection answer: row 1, valid, without headers, confidence 50.
 */
#include "core/models/header_detection_result.h"

namespace vorda {

HeaderDetectionResult HeaderDetectionResult::fallback()
{
    return HeaderDetectionResult{1, {}, true, QStringLiteral("Default Baris 1"), 50};
}

} // namespace vorda
