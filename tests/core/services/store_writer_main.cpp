// Writes one store and exits; the kill test ends it at a random moment.
//   vorda_store_writer settings <data folder> <tag>
//   vorda_store_writer templates <data folder> <tag>
// Prints "go" just before the write starts.
#include <cstdio>

#include <QCoreApplication>

#include <QCoroTask>

#include "core/services/storage_service.h"
#include "features/certificate/services/certificate_storage_service.h"
#include "store_kill_payload.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString tag = QString::fromLocal8Bit(argv[3]);
    if (mode == QStringLiteral("settings")) {
        vorda::StorageService storage(folder);
        (void)storage.getDataDirectory();
        const vorda::Json value = vorda::test::settingsPayload(tag.toStdString());
        std::puts("go");
        std::fflush(stdout);
        storage.writeJsonNow(vorda::test::kSettingsStore, value);
        return 0;
    }
    if (mode == QStringLiteral("templates")) {
        vorda::CertificateStorageService service(folder, [] { return vorda::test::kKillClock; });
        const vorda::CertificateTemplate tmpl = vorda::test::templatePayload(tag);
        std::puts("go");
        std::fflush(stdout);
        return QCoro::waitFor(service.saveTemplate(tmpl)) ? 0 : 1;
    }
    return 2;
}
