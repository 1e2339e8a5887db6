#!/usr/bin/env bash
# Installs the OBJ reader that bench_obj_import compares with; the
# comparison builds only once it is there (configure again afterwards).
set -euo pipefail
"$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh" libtinyobjloader-dev
