#!/usr/bin/env bash
# Installs what the game needs, builds the game alone and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" --game
exec "$root/build/murkwane"
