#pragma once

#include "utils/ordered_json.h"
#include "log/unified_log.h"

#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace wren {

class ScreenServices;

// What the library's view models share: the text of an error, a behaviour
// entry with its input, and a snack bar when the screen services are there.
QString errorText(const std::exception &error);
void logBehavior(const QString &name, morvik::OrderedJson input, std::optional<morvik::LogError> error = std::nullopt);
void showSnackBar(ScreenServices *services, const QString &text,
                  std::chrono::milliseconds duration = std::chrono::seconds(4));

} // namespace wren
