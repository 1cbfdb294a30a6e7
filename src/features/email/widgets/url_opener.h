#pragma once

#include <functional>

#include <QUrl>

namespace vorda {

// Hands an address to the system's default browser. Tests install a recorder;
// an empty function restores QDesktopServices.
using UrlOpenFunction = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpenFunction opener);
// True when the opener says it opened the address.
bool openUrlInBrowser(const QUrl& url);

} // namespace vorda
