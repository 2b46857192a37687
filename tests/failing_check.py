# SPDX-License-Identifier: MIT
"""A host check that always fails: registered with WILL_FAIL, it shows that a
failing check fails its test in this build, whatever runs the build's
programs."""
import sys

print("FAILED: on purpose")
sys.exit(1)
