#pragma once

#include <memory>

#include <QFile>
#include <QHash>
#include <QTimer>

#include "core/providers/provider_scope.h"
#include "core/utils/vorda_error.h"
#include "features/merge/providers/merge_two_sheets_provider.h"
#include "merge_test_util.h"
#include "support/temp_dir.h"
#include "support/timer_wait.h"
#include "support/wait_until.h"

namespace vorda::test {

// Stands in for the workbook reader: knows the sheets the test put in, and
// either answers on the next turn of the event loop or holds every read
// until the test releases it, so completion orders can be chosen.
class FakeSheets {
public:
    struct Call {
        QString path;
        QList<SheetRequest> requests;
        std::shared_ptr<QTimer> gate;
    };

    explicit FakeSheets(const TempDir& dir) : m_dir(dir) {}

    // Creates the file on disk (the notifier skips missing files) and its sheet.
    QString put(const QString& fileName, const QString& sheet, QStringList headers, QList<Row> rows)
    {
        const QString path = m_dir.file(fileName);
        if (!QFile::exists(path))
            m_dir.write(fileName, "x");
        m_sheets[path].insert(sheet, TableData(sheet, std::move(headers), std::move(rows), path));
        return path;
    }
    void breakFile(const QString& path) { m_broken.insert(path); }

    bool holdReads = false;
    QList<std::shared_ptr<Call>> calls;

    void release(qsizetype index) { calls.at(index)->gate->start(0); }
    void releaseAll()
    {
        holdReads = false;
        for (const auto& call : calls)
            if (!call->gate->isActive())
                call->gate->start(0);
    }

    MergeTwoSheetsNotifier::SourceReader reader()
    {
        return [this](QString path, QList<SheetRequest> requests) { return read(this, path, requests); };
    }

private:
    static QCoro::Task<QList<std::optional<TableData>>> read(FakeSheets* self, QString path, QList<SheetRequest> requests)
    {
        auto call = std::make_shared<Call>(Call{path, requests, std::make_shared<QTimer>()});
        call->gate->setSingleShot(true);
        self->calls.append(call);
        if (!self->holdReads)
            call->gate->start(0);
        std::shared_ptr<QTimer> gate = call->gate;
        // waits for the signal itself: awaiting a stopped timer would not wait at all
        co_await test::nextTimeout(*gate);
        if (self->m_broken.contains(path))
            throw VordaError(QStringLiteral("File ini bukan workbook .xlsx yang valid: rusak"));
        QList<std::optional<TableData>> out;
        const auto sheets = self->m_sheets.value(path);
        for (const SheetRequest& request : requests) {
            if (sheets.contains(request.sheetName))
                out.append(sheets.value(request.sheetName));
            else
                out.append(std::nullopt);
        }
        co_return out;
    }

    const TempDir& m_dir;
    QHash<QString, QHash<QString, TableData>> m_sheets;
    QSet<QString> m_broken;
};

inline QList<Row> numberedRows(int count, const char* prefix)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.append(Row{CellValue::integer(i + 1), CellValue::text(QString::fromUtf8(prefix) + QString::number(i + 1))});
    return rows;
}

constexpr qint64 kFixedNow = 1767225600000; // 2026-01-01T00:00:00Z

inline ScopeOptions scopeIn(const TempDir& dir)
{
    return ScopeOptions{.dataDirectory = dir.path(), .clock = [] { return kFixedNow; }};
}

inline bool settled(const MergeTwoSheetsNotifier& n)
{
    return !n.isRestoring() && !n.state().isLoadingPreview && !n.isPreviewPending();
}

} // namespace vorda::test
