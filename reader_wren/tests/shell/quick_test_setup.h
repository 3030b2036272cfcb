#pragma once

#include "shell_test_services.h"

#include <QObject>

#include <functional>
#include <memory>

// Runs the Qt Quick test files given on the command line against the real
// QML modules: test-mode folders, the Material style, the app's fonts, the
// shell's test services and a `testSupport` object, made by `makeSupport`,
// that the QML tests drive. The executable imports its QML plugins itself.
using QuickTestSupportFactory = std::function<std::unique_ptr<QObject>(ShellTestServices &)>;
int runQuickTests(int argc, char **argv, const char *name, QuickTestSupportFactory makeSupport);
