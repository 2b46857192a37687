// SPDX-License-Identifier: MIT
// hexorin-cli --if-changed: a target that keeps its bytes and its time when
// a run would write the same, so that what depends on it is not made again.
#ifndef HEXORIN_CLI_IF_CHANGED_H
#define HEXORIN_CLI_IF_CHANGED_H

// The file the run writes instead of `target`, beside it; null where that
// name would be too long.
const char* PathBeside(const char* target);

// After the run wrote `written`: `target` takes its place where their bytes
// differ (or `target` is missing), else `written` is removed. False, with
// errno, where neither could be done.
bool SettleTarget(const char* written, const char* target);

#endif
