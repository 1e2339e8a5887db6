#!/usr/bin/env bash
# Installs the 3DS reader that bench_tds_import compares with; the
# comparison builds only once it is there (configure again afterwards).
set -euo pipefail
"$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh" lib3ds-dev
