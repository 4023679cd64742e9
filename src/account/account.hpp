#pragma once

// The lower layer of the account code: saved accounts, their secrets in the keychain, the
// account lock and the operations under it.

#include "account/account_lock.hpp"
#include "account/accounts_file.hpp"
#include "account/keychain.hpp"
#include "account/operations.hpp"
#include "account/secrets.hpp"
