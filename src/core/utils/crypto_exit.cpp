#include "core/utils/crypto_exit.h"

#include <openssl/crypto.h>

namespace vorda {

void keepCryptoStateUntilExit()
{
    // Only the first initialisation decides on the exit handler; a failure
    // here leaves OpenSSL to initialise itself later, as before.
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace vorda
