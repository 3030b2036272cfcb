#include "kit_screens.h"

#include "providers/provider_container.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"

#include <QCoreApplication>

namespace morvik {

KitScreens::KitScreens(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
}

const MorvikAccountConfig &KitScreens::config() const
{
    return m_parts.kit->accountConfig();
}

void KitScreens::exit(int code) const
{
    if (m_parts.exit) {
        m_parts.exit(code);
    } else {
        QCoreApplication::exit(code);
    }
}

void KitScreens::showSnack(const QString &text, std::chrono::milliseconds duration) const
{
    SnackBar snackBar;
    snackBar.text = text;
    snackBar.duration = duration;
    m_parts.ui->showSnackBar(std::move(snackBar));
}

void KitScreens::openLink(const QString &url) const
{
    if (!url.isEmpty()) {
        MorvikBrowser::instance().open(url);
    }
}

} // namespace morvik
