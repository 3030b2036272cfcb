#include "private_home.h"
#include "test_registry.h"

#include <QDir>
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace wrenly::testing {

std::map<std::string, TestFactory> &testRegistry()
{
    static std::map<std::string, TestFactory> registry;
    return registry;
}

std::map<std::string, HelperMain> &helperRegistry()
{
    static std::map<std::string, HelperMain> registry;
    return registry;
}

std::vector<PreAppHook> &preAppHooks()
{
    static std::vector<PreAppHook> hooks;
    return hooks;
}

} // namespace wrenly::testing

int main(int argc, char **argv)
{
    using namespace wrenly::testing;
    if (argc >= 2) {
        auto helper = helperRegistry().find(argv[1]);
        if (helper != helperRegistry().end()) {
            return helper->second(argc, argv);
        }
    }
    if (argc < 2 || testRegistry().find(argv[1]) == testRegistry().end()) {
        std::fprintf(stderr, "usage: %s <TestClass> [QtTest options]\nclasses:\n", argv[0]);
        for (const auto &[name, factory] : testRegistry()) {
            std::fprintf(stderr, "  %s\n", name.c_str());
        }
        return 2;
    }
    const std::string name = argv[1];
    // Every standard folder points into a temporary home, so nothing a test
    // forgets to redirect (a default log, a default store) reaches the user's files.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/wrenly-test-XXXXXX"));
    usePrivateHome(home.path());

    // QtTest sees the program name followed by its own options only.
    argv[1] = argv[0];
    for (const auto &hook : preAppHooks()) {
        hook();
    }
    int qtArgc = argc - 1;
    char **qtArgv = argv + 1;
    // A widgets application, as in the program: the desktop's file dialogs are widgets.
    QApplication app(qtArgc, qtArgv);
    QStandardPaths::setTestModeEnabled(true);
    auto test = testRegistry().at(name)();
    const int status = QTest::qExec(test.get(), qtArgc, qtArgv);
    // A view still open when its host went away ends from the event loop: let the tasks that
    // await such views finish before the process exits, rather than leave them suspended.
    test.reset();
    QCoreApplication::sendPostedEvents();
    return status;
}
