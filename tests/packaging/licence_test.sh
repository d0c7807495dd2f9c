#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the project says its licence in an SPDX line near its
# top, and the licence itself stands at the root.
set -euo pipefail
cd "$(dirname "$0")/../.."
grep -q "MIT License" LICENSE || { echo "LICENSE is not the MIT licence" >&2; exit 1; }
missing=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  if ! head -n 3 "$file" | grep -q "SPDX-License-Identifier: MIT"; then
    echo "no SPDX line: $file" >&2
    missing=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.sh' 'CMakeLists.txt' '*/CMakeLists.txt' 'scripts/*' '.ci/run')
exit "$missing"
