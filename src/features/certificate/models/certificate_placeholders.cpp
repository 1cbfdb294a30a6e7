/*
 * Finds "{name}" marks in a text and fills them from a data row. _interpolate and names share one
 * pattern and both trim the captured name, so they agree on what counts as a mark. _lookupValue
 * resolves a name in up to three passes, from strict to loose.
 */
#include "features/certificate/models/certificate_placeholders.h"

#include <QRegularExpression>

namespace vorda::certificate_placeholders {

namespace {

// Unicode \s: a non-breaking space pasted from an office document counts.
const QRegularExpression& placeholderPattern()
{
    // Letters and digits are ASCII only, so "{Nama Lengkap}" matches while "{a.b}" stays plain
    // text. The static is compiled once, on first use.
    static const QRegularExpression re(QStringLiteral("\\{([a-zA-Z0-9_\\s\\-]+)\\}"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

QString normalizedName(const QString& name)
{
    const QString lower = name.toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower)
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out.append(c);
    return out;
}

std::optional<QString> _lookupValue(const CertificateRowValues& row, const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // An empty cell counts as found, so its mark is replaced by nothing instead of staying
    // visible.
    if (auto exact = row.value(name))
        return exact;
    const QString lower = name.toLower();
    for (const auto& [key, value] : row.entries())
        if (key.toLower() == lower)
            return value;
    const QString normal = normalizedName(lower);
    // "Nomor_Sertifikat" finds a column "Nomor Sertifikat" here, as both reduce to
    // "nomorsertifikat".
    for (const auto& [key, value] : row.entries())
        if (normalizedName(key) == normal)
            return value;
    return std::nullopt;
}

QString _interpolate(const QString& text, const CertificateRowValues& row)
{
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // last is the end of the text already copied. For "A {x} B" with x = "1", the loop appends
        // "A " and "1", and the tail after it adds " B".
        out.append(QStringView(text).mid(last, m.capturedStart() - last));
        if (const auto value = _lookupValue(row, m.captured(1).trimmed()))
            out.append(*value);
        else
            out.append(m.capturedView());
        last = m.capturedEnd();
    }
    out.append(QStringView(text).mid(last));
    return out;
}

QStringList names(const QString& text)
{
    // Repeats are kept; CertificateTemplate::variableNames drops them through its set.
    QStringList out;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1).trimmed();
        // "{ }" fits the pattern but trims to nothing; _interpolate leaves it as written.
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

} // namespace vorda::certificate_placeholders
