#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "features/certificate/models/certificate_template.h"

namespace vorda {

// A built-in design of the preset gallery; its builder makes a fresh
// template (new id and dates) on every call.
struct CertificatePreset {
    QString id;
    QString name;
    QString description;
    QString category;
    std::function<CertificateTemplate()> builder;

    // The three presets, made anew on each call; the first is the design the
    // designer starts with.
    static QList<CertificatePreset> presets();

private:
    static CertificateTemplate _buildModernEmerald();
    static CertificateTemplate _buildClassicGold();
    static CertificateTemplate _buildWorkshop();
};

} // namespace vorda
