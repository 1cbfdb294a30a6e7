#pragma once

#include <optional>

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include "support/python_peer.h"

namespace vorda::test {

// Reads what we wrote with an independent reader (python3-openpyxl, Python's
// zipfile) and gives it as JSON: for a workbook a list of sheets with their
// values, solid fill colours (six digits) and the header row's boldness; for
// an archive its entry names, and every workbook or CSV entry read the same way.
inline const char* kProbeScript = R"PY(
import sys, json, io, zipfile, csv
def book(src):
    import openpyxl
    wb = openpyxl.load_workbook(src)
    out = []
    for ws in wb.worksheets:
        rows, fills = [], []
        for row in ws.iter_rows():
            rows.append([c.value for c in row])
            fills.append([(str(c.fill.fgColor.rgb)[-6:] if c.fill is not None and c.fill.fill_type == 'solid' else None) for c in row])
        bold = [bool(c.font.b) for c in ws[1]] if ws.max_row >= 1 else []
        out.append({"name": ws.title, "rows": rows, "fills": fills, "bold": bold})
    return out
path = sys.argv[2]
if sys.argv[1] == 'xlsx':
    print(json.dumps(book(path), default=str))
else:
    z = zipfile.ZipFile(path)
    entries = []
    for name in z.namelist():
        data = z.read(name)
        if name.endswith('.xlsx'):
            entries.append({"name": name, "book": book(io.BytesIO(data))})
        else:
            entries.append({"name": name, "csv": list(csv.reader(io.StringIO(data.decode('utf-8'))))})
    print(json.dumps(entries, default=str))
)PY";

inline QString probePython()
{
    return pythonWith(QStringLiteral("openpyxl"));
}

inline bool probeAvailable()
{
    return !probePython().isEmpty();
}

inline nlohmann::json probe(const QString& kind, const QString& path)
{
    QProcess p;
    p.start(probePython(), {QStringLiteral("-c"), QString::fromUtf8(kProbeScript), kind, path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return nlohmann::json{{"error", p.readAllStandardError().toStdString()}};
    return nlohmann::json::parse(p.readAllStandardOutput().toStdString());
}

} // namespace vorda::test
