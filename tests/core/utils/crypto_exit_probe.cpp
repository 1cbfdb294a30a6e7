// Starts OpenSSL as the application does, through libzip naming the temporary
// file of an archive it writes on a pool thread, then exits. An exit handler
// registered first runs last, after any of OpenSSL's, and prints whether
// OpenSSL's state was still there then ("kept") or freed ("freed").
//   vorda_crypto_exit_probe <folder> [keep]
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <QtConcurrent>
#include <openssl/crypto.h>
#include <zip.h>

#include "core/utils/crypto_exit.h"

namespace {

void report()
{
    // Refused once OpenSSL has cleaned up.
    const char* said = OPENSSL_init_crypto(0, nullptr) == 1 ? "kept\n" : "freed\n";
    (void)!::write(STDOUT_FILENO, said, std::strlen(said));
}

bool writeArchive(const QByteArray& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    static const char text[] = "isi";
    zip_source_t* source = zip_source_buffer(archive, text, sizeof text - 1, 0);
    if (!source || zip_file_add(archive, "a.txt", source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::atexit(report);
    if (argc > 2 && std::strcmp(argv[2], "keep") == 0)
        vorda::keepCryptoStateUntilExit();
    if (argc < 2)
        return 2;
    const QByteArray path = QByteArray(argv[1]) + "/probe.zip";
    return QtConcurrent::run(writeArchive, path).result() ? 0 : 1;
}
