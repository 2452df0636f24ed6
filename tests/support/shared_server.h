#pragma once
// A test suite whose tests share one application server, started once for the suite.
// Derived suites may hide serverOptions() to start it with other options.
#include "app_server.h"

#include <gtest/gtest.h>
#include <memory>

template <class Suite>
class SharedServerTest : public ::testing::Test {
protected:
    static AppServerProcess::Options serverOptions() { return {}; }
    static void SetUpTestSuite() { server_ = std::make_unique<AppServerProcess>(Suite::serverOptions()); }
    static void TearDownTestSuite() { server_.reset(); }
    static inline std::unique_ptr<AppServerProcess> server_;
};
