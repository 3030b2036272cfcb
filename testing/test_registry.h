#pragma once

#include <QObject>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <string>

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

} // namespace wrenly::testing

#define WRENLY_TEST(Class)                                                                         \
    static const ::wrenly::testing::TestRegistration wrenlyTestRegistration_##Class(               \
        #Class, [] { return std::unique_ptr<QObject>(new Class); });

#define WRENLY_TEST_HELPER(name, fn)                                                               \
    static const ::wrenly::testing::HelperRegistration wrenlyHelperRegistration_##fn(name, fn);
