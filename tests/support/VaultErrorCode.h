#pragma once
// The code of the VaultError a call throws; a test failure when it throws none.

#include <gtest/gtest.h>

#include "crypto/VaultError.h"

namespace quenvar::testing {

template <class F>
VaultError::Code vaultErrorCode(F&& f) {
    try {
        f();
    } catch (const VaultError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no VaultError thrown";
    return VaultError::Code::locked;
}

}  // namespace quenvar::testing
