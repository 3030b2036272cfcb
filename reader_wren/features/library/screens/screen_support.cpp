/*
 * Small stateless helpers that turn an exception into text, write a behaviour log entry and show a
 * snack bar through the UI host.
 */
#include "screen_support.h"

#include "ui/host/ui_host.h"
#include "ui/screen_services.h"

namespace wren {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

void logBehavior(const QString &name, morvik::OrderedJson input, std::optional<morvik::LogError> error)
{
    morvik::BehaviorDetails details;
    details.input = std::move(input);
    details.error = std::move(error);
    morvik::UnifiedLog::behavior(name, details);
}

void showSnackBar(ScreenServices *services, const QString &text, std::chrono::milliseconds duration)
{
    // A null `services` drops the message without an error, so callers need no check of their own.
    if (services) {
        morvik::SnackBar bar;
        bar.text = text;
        bar.duration = duration;
        services->ui().showSnackBar(std::move(bar));
    }
}

} // namespace wren
