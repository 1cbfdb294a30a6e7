#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTimer>

#include "core/models/parsed_file_model.h"
#include "core/utils/vorda_error.h"
#include "features/split/providers/split_provider.h"

namespace vorda::test {

// Runs the event loop until the condition holds or the time is up (core
// tests link no QtTest).
inline bool runUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

inline void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    runUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

// Stands in for the workbook reader of the split notifier. Knows the files
// put into `files`, fails on `failing` paths, and while `gated` holds every
// sheet read until the test releases it, so the test picks the order in
// which overlapping loads end.
class FakeSplitSource {
public:
    struct Pending {
        QString path;
        QString sheetName;
        int headerRowIndex = 0;
        bool released = false;
    };

    QHash<QString, ParsedFileModel> files;
    QSet<QString> failing;
    bool gated = false;
    std::vector<std::shared_ptr<Pending>> pending;
    QStringList fileReads;

    SplitSourceReader reader()
    {
        SplitSourceReader r;
        r.readFile = [this](QString path) { return readFile(this, std::move(path)); };
        r.readSheet = [this](QString path, int header, QString sheet) {
            return readSheet(this, std::move(path), header, std::move(sheet));
        };
        return r;
    }

    void release(std::size_t index) { pending.at(index)->released = true; }

private:
    static QCoro::Task<ParsedFileModel> readFile(FakeSplitSource* self, QString path)
    {
        self->fileReads.append(path);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (self->failing.contains(path) || !self->files.contains(path))
            throw VordaError(QStringLiteral("File tidak ditemukan: ") + path);
        co_return self->files.value(path);
    }

    static QCoro::Task<std::optional<TableData>> readSheet(FakeSplitSource* self, QString path, int header, QString sheet)
    {
        auto wait = std::make_shared<Pending>(Pending{path, sheet, header, !self->gated});
        self->pending.push_back(wait);
        while (!wait->released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        if (self->failing.contains(path))
            throw VordaError(QStringLiteral("Berkas rusak: ") + path);
        if (!self->files.contains(path))
            co_return std::nullopt;
        for (const TableData& t : self->files.value(path).sheets) {
            if (t.name != sheet)
                continue;
            // A header row below 1 drops the rows above it, as the reader does.
            if (header <= 0 || t.rows.isEmpty())
                co_return t;
            if (header > t.rows.size())
                co_return std::nullopt;
            QStringList headers;
            for (const CellValue& c : t.rows.at(header - 1))
                headers.append(c.toText());
            co_return TableData(t.name, headers, t.rows.mid(header), t.sourcePath);
        }
        co_return std::nullopt;
    }
};

} // namespace vorda::test
