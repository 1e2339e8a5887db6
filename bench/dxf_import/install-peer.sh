#!/usr/bin/env bash
# Installs the DXF reader that bench_dxf_import compares with; the
# comparison builds only once it is there (configure again afterwards).
set -euo pipefail
"$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh" libdxflib-dev
