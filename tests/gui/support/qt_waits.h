// Qt's QTRY_* macros report a timeout to QtTest's own result log and return,
// which a GoogleTest run never reads: a wait that timed out passed. This
// header is included into every window test (see tests/CMakeLists.txt) and
// makes them GoogleTest assertions, so a timeout fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                              \
  ASSERT_TRUE(QTest::qWaitFor([&]() { return static_cast<bool>(expr); }, (timeout))) << "timed out waiting " \
                                                                                        "for: " #expr

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)

#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                   \
  do {                                                                                         \
    (void)QTest::qWaitFor([&]() { return (actual) == (expected); }, (timeout));                \
    ASSERT_TRUE((actual) == (expected)) << "timed out waiting for: " #actual " == " #expected; \
  } while (false)

#undef QTRY_COMPARE
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
