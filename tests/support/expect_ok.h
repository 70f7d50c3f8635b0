// EXPECT_OK / ASSERT_OK: a host-layer call that a test needs to succeed, with the failure's
// own text when it does not.
#pragma once

#include <gtest/gtest.h>

#include "platform/status.h"

#define EXPECT_OK(expr)                                                  \
  do {                                                                   \
    const ::olm::Status expect_ok_status_ = (expr);                      \
    EXPECT_TRUE(expect_ok_status_.ok()) << expect_ok_status_.ToString(); \
  } while (0)

#define ASSERT_OK(expr)                                                  \
  do {                                                                   \
    const ::olm::Status assert_ok_status_ = (expr);                      \
    ASSERT_TRUE(assert_ok_status_.ok()) << assert_ok_status_.ToString(); \
  } while (0)
