#pragma once

#include <QObject>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Several QtTest classes share one executable; the first argument picks the class.
namespace wrenly::testing {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

std::map<std::string, TestFactory> &testRegistry();

struct TestRegistration {
    TestRegistration(const char *name, TestFactory factory)
    {
        testRegistry().emplace(name, std::move(factory));
    }
};

// Hook for tests that re-run their own executable as a helper process: when the
// first argument equals `name`, `fn` runs instead of a test class.
using HelperMain = std::function<int(int argc, char **argv)>;
std::map<std::string, HelperMain> &helperRegistry();

struct HelperRegistration {
    HelperRegistration(const char *name, HelperMain fn)
    {
        helperRegistry().emplace(name, std::move(fn));
    }
};

// Runs before the application object exists (e.g. QtWebEngineQuick::initialize()).
using PreAppHook = std::function<void()>;
std::vector<PreAppHook> &preAppHooks();

struct PreAppRegistration {
    explicit PreAppRegistration(PreAppHook hook)
    {
        preAppHooks().push_back(std::move(hook));
    }
};

} // namespace wrenly::testing

#define WRENLY_TEST_PRE_APP(fn)                                                                    \
    static const ::wrenly::testing::PreAppRegistration wrenlyPreAppRegistration_##fn(fn);

#define WRENLY_TEST(Class)                                                                         \
    static const ::wrenly::testing::TestRegistration wrenlyTestRegistration_##Class(               \
        #Class, [] { return std::unique_ptr<QObject>(new Class); });

#define WRENLY_TEST_HELPER(name, fn)                                                               \
    static const ::wrenly::testing::HelperRegistration wrenlyHelperRegistration_##fn(name, fn);
