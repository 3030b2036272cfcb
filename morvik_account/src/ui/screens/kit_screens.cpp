/*
 * Gives the kit's screens one object through which they reach shared services, and wraps small
 * actions on them: messages, clipboard copies, links and exit. The pointers in Parts are borrowed;
 * ui and kit are dereferenced unchecked, so both must be set and outlive their use here.
 */
#include "kit_screens.h"

#include "providers/provider_container.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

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
    // Without a handler, the code goes to Qt's event loop, which returns it from exec().
    if (m_parts.exit) {
        m_parts.exit(code);
    } else {
        QCoreApplication::exit(code);
    }
}

void KitScreens::showSnack(const QString &text, std::chrono::milliseconds duration, const QColor &background) const
{
    SnackBar snackBar;
    snackBar.text = text;
    snackBar.background = background;
    snackBar.duration = duration;
    m_parts.ui->showSnackBar(std::move(snackBar));
}

bool KitScreens::copyContact(const QString &value, const QString &copied) const
{
    // Blanks alone count as empty; " id7 " is copied as "id7".
    if (value.trimmed().isEmpty()) {
        showSnack(QStringLiteral("暂时无法获取，请稍后再试或发邮件联系"), std::chrono::seconds(4), SnackBar::kDanger);
        return false;
    }
    QGuiApplication::clipboard()->setText(value.trimmed());
    showSnack(copied);
    return true;
}

void KitScreens::openLink(const QString &url) const
{
    if (!url.isEmpty()) {
        MorvikBrowser::instance().open(url);
    }
}

} // namespace morvik
