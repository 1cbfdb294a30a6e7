/*
 * Turns short lists of cell texts into worksheet XML and plays desktop drags, so the merge page
 * tests can feed real files to real widgets. Cells written with row() pass through sheetXml() into
 * a workbook, and the saved file's path then goes to dragFilesOnto().
 */
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "support/zip_fixture.h"

namespace vorda::test {

// One worksheet; texts made only of digits become number cells.
inline QByteArray sheetXml(const QList<QStringList>& rows)
{
    QByteArray xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& text = rows[r][c];
            // An empty text writes no cell, yet the column still counts: {"a", "", "b"} gives A1
            // and C1.
            if (text.isEmpty())
                continue;
            // Columns have one letter, so a row holds at most 26 cells; c = 2 with r = 3 gives
            // "C4".
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r + 1);
            bool number = false;
            text.toLongLong(&number);
            if (number)
                xml += "<c r=\"" + ref + "\"><v>" + text.toUtf8() + "</v></c>";
            else
                xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text.toHtmlEscaped().toUtf8() + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

inline QStringList row(std::initializer_list<const char*> cells)
{
    QStringList out;
    for (const char* c : cells)
        out.append(QString::fromUtf8(c));
    return out;
}

// A desktop drag of local files entering `target` and dropped there.
inline void dragFilesOnto(QWidget* target, const QStringList& paths, bool drop = true)
{
    // Both events borrow this stack object, which works because sendEvent() delivers before it
    // returns.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.append(QUrl::fromLocalFile(p));
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!drop)
        return;
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
}

} // namespace vorda::test
