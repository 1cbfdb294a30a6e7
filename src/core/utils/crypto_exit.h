#pragma once

namespace vorda {

// Call first in main, before any thread starts. OpenSSL (under libcurl's TLS
// and libzip's temporary names) otherwise frees every thread's state in an
// exit handler, while Qt's pool threads, detached, may still be freeing their
// own: a double free as the process ends. The state is left to the exit.
void keepCryptoStateUntilExit();

} // namespace vorda
