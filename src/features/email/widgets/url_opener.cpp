/*
 * Routes addresses through one replaceable process-wide function, falling back to the desktop's
 * handler while that function is empty.
 */
#include "features/email/widgets/url_opener.h"

#include <QDesktopServices>

namespace vorda {

namespace {
UrlOpenFunction& opener()
{
    static UrlOpenFunction instance;
    return instance;
}
} // namespace

void setUrlOpener(UrlOpenFunction function)
{
    opener() = std::move(function);
}

bool openUrlInBrowser(const QUrl& url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace vorda
