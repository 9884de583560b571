#!/usr/bin/env bash
# Fails when a file under src/ includes a header from a room above its own,
# or when code outside src/platform/ asks which platform it is built for.
# The rooms, lowest first; a room may include from rooms listed before it.
# app and cli are the two programs: both sit on the core, neither on the other.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}
rank() {
    case $1 in
    platform | language) echo 0 ;;
    serial | clock) echo 1 ;;
    settings | protocol) echo 2 ;;
    history) echo 3 ;;
    timekeeping) echo 4 ;;
    app | cli) echo 5 ;;
    *) echo "" ;;
    esac
}
status=0
while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"${line#*:}")
    room=${file#"$src"/}
    room=${room%%/*}
    from=$(rank "$room") to=$(rank "$target")
    [ -z "$to" ] && continue # a folder inside the same room (app/history_view)
    if [ -z "$from" ]; then
        echo "unknown room: $room ($file)"
        status=1
    elif [ "$to" -gt "$from" ] || { [ "$to" -eq 5 ] && [ "$target" != "$room" ]; }; then
        echo "upward include: $line"
        status=1
    fi
done < <(grep -rnE '^#include "[a-z_]+/' "$src" --include='*.h' --include='*.cpp' | cut -d: -f1,3-)
while IFS= read -r line; do
    echo "platform test outside src/platform: $line"
    status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif).*(Q_OS_|_WIN32|_WIN64|__linux__|__unix__|__APPLE__)' \
    "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/platform/" || true)
exit $status
