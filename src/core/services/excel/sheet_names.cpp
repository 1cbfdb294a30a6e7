/*
 * Turns table names and keys into worksheet names and archive entry names that are legal and
 * distinct. Names are cleaned before they are made unique, because cleaning can make two different
 * names equal. planSheets passes each table name through sanitizeSheetName and then
 * uniqueSheetName, while uniqueEntryName does both steps itself. Nothing is remembered between
 * calls: the list of taken names is the only record of what is in use.
 */
#include "core/services/excel/sheet_names.h"

#include "core/utils/output_names.h"

namespace vorda::xlsx {

namespace {

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Cut to at most `length` UTF-16 units, never leaving half a surrogate pair.
QString cutUnits(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    int end = length;
    // With length 31 and a pair at indexes 30 and 31, the cut would keep only its first half, so
    // end drops to 30.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

} // namespace

QString sanitizeSheetName(const QString& name)
{
    QString cleaned = name;
    for (QChar& c : cleaned) {
        switch (c.unicode()) {
        case '\\': case '/': case '?': case '*': case ':': case '[': case ']':
            c = QLatin1Char('_');
            break;
        default:
            if (isControl(c))
                c = QLatin1Char('_');
        }
    }
    // Cut before the apostrophe checks, as the cut can leave an apostrophe at the new end.
    cleaned = cutUnits(cleaned, kMaxSheetNameLength);
    // Applications refuse a name that begins or ends with an apostrophe.
    if (cleaned.startsWith(QLatin1Char('\'')))
        cleaned[0] = QLatin1Char('_');
    if (cleaned.endsWith(QLatin1Char('\'')))
        cleaned[cleaned.size() - 1] = QLatin1Char('_');
    // Characters are replaced, not removed, so only an empty input gets here.
    if (cleaned.isEmpty())
        return QStringLiteral("Sheet1");
    return cleaned;
}

bool sameSheetName(const QString& a, const QString& b)
{
    return a.toCaseFolded() == b.toCaseFolded();
}

QString uniqueSheetName(const QString& base, const QStringList& taken)
{
    const auto isTaken = [&taken](const QString& candidate) {
        for (const QString& name : taken) {
            if (sameSheetName(name, candidate))
                return true;
        }
        return false;
    };
    // A free base is returned uncut, so it must already fit the length limit.
    if (!isTaken(base))
        return base;
    // Ends because taken is finite and each n gives a new suffix. For a 31-unit base, "_1" leaves
    // 29 units of it and "_10" leaves 28.
    for (int n = 1;; ++n) {
        const QString suffix = QLatin1Char('_') + QString::number(n);
        const QString candidate = cutUnits(base, kMaxSheetNameLength - int(suffix.size())) + suffix;
        if (!isTaken(candidate))
            return candidate;
    }
}

QList<PlannedSheet> planSheets(const QList<TableData>& tables)
{
    const QString initial = QStringLiteral("Sheet1");
    QList<PlannedSheet> planned;
    QStringList taken;
    int initialTable = -1;
    for (int i = 0; i < tables.size(); ++i) {
        const QString& given = tables.at(i).name;
        const QString wanted = sanitizeSheetName(given.isEmpty() ? QStringLiteral("Sheet") + QString::number(i + 1) : given);
        const QString name = uniqueSheetName(wanted, taken);
        taken.append(name);
        if (initialTable < 0 && name == initial)
            initialTable = i;
        planned.append({name, i});
    }
    if (planned.isEmpty())
        return {{initial, -1}};
    // Each table adds one entry, so its index is also its position here. Tables A, Sheet1, B
    // become Sheet1, A, B with tableIndex 1, 0, 2.
    if (initialTable > 0)
        planned.move(initialTable, 0);
    return planned;
}

QString uniqueEntryName(const QString& key, const QString& extension, QStringList& taken)
{
    QString cleaned = key;
    for (QChar& c : cleaned) {
        switch (c.unicode()) {
        case '\\': case '/': case ':': case '*': case '?': case '<': case '>': case '|': case '"':
            c = QLatin1Char('_');
            break;
        default:
            // A NUL would cut the name inside the archive library.
            if (isControl(c))
                c = QLatin1Char('_');
        }
    }
    // Control characters are already "_", so a leading tab survives as "_" while outer spaces go.
    cleaned = cleaned.trimmed();
    // entries are unpacked as files: the names follow the output file rules
    const int maxBytes = kMaxNameBytes - int(extension.toUtf8().size());
    const QString data = QStringLiteral("data");
    cleaned = safeFileComponent(cleaned.isEmpty() ? data : cleaned, data, maxBytes);
    QString candidate = cleaned + extension;
    for (int n = 2; taken.contains(candidate, Qt::CaseInsensitive); ++n) {
        const QString suffix = QLatin1Char('_') + QString::number(n);
        // Built from cleaned each time, so suffixes do not pile up. The suffix is ASCII, so its
        // size is also its byte count.
        candidate = cutToUtf8Bytes(cleaned, maxBytes - int(suffix.size())) + suffix + extension;
    }
    taken.append(candidate);
    return candidate;
}

} // namespace vorda::xlsx
